// SPDX-License-Identifier: Apache-2.0
#define GL_GLEXT_PROTOTYPES
#include "Renderer.h"

#include "BoxGrid.h"
#include "Cores.h"
#include "DensityLayer.h"
#include "EdgeDrawing.h"
#include "LabelLayer.h"
#include "Legend.h"
#include "LineDashes.h"
#include "LineLayer.h"
#include "NodePlacement.h"
#include "Progress.h"
#include "WorkerPool.h"

#include <quorvel/ColorProperty.h>
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qvl::render {

namespace {

// A node drawn smaller than this many pixels is a point (its border would
// cover it whole); in a density picture, ink.
constexpr double POINT_SIDE = 2;

PlaneBox pointBox(const std::array<double, 3>& p) {
  return {{p[0], p[1]}, {p[0], p[1]}};
}
void include(PlaneBox& box, const std::array<double, 3>& p) {
  box.include({p[0], p[1]});
}

// What one tile draws, found once for the whole picture: the box of every
// cluster and node (its unit square turned any way, and its border), edge and
// arrowhead, for culling.
struct SceneBoxes {
  std::vector<PlaneBox> clusters; // in the order of Scene::clusters
  std::vector<PlaneBox> nodes;    // in the order of the graph's nodes
  std::vector<PlaneBox> lines;
  std::vector<PlaneBox> arrowheads;
};

// A cluster's box in scene units.
PlaneBox clusterBox(const ClusterRecord& cluster) {
  const std::array<double, 4>& box = *cluster.box;
  return {{box[0], box[1]}, {box[2], box[3]}};
}

SceneBoxes boxesOf(const Scene& scene, GlGraphInputData& input, const EdgeDrawing& edges,
                   double pixelsPerUnit) {
  SceneBoxes boxes;
  const Graph& graph = *scene.graph;
  for (const ClusterRecord& cluster : scene.clusters) {
    PlaneBox box = clusterBox(cluster);
    box.grow((cluster.borderWidth / 2 + 1) / pixelsPerUnit);
    boxes.clusters.push_back(box);
  }
  LayoutProperty& layout = *input.getElementLayout();
  SizeProperty& size = *input.getElementSize();
  DoubleProperty& rotation = *input.getElementRotation();
  auto* borderWidth = dynamic_cast<DoubleProperty*>(graph.findProperty("viewBorderWidth"));
  const std::vector<node>& nodes = graph.nodeList();
  boxes.nodes.resize(nodes.size());
  inParts(
      nodes.size(), partsFor(nodes.size()), [&](std::size_t begin, std::size_t end, std::size_t) {
        // The strokes come in the order of their nodes.
        auto stroke =
            std::lower_bound(scene.nodeStrokes.begin(), scene.nodeStrokes.end(), begin,
                             [](const NodeStroke& s, std::size_t index) { return s.node < index; });
        for (std::size_t i = begin; i < end; ++i) {
          const node n = nodes[i];
          double border = borderWidth != nullptr ? std::fabs(borderWidth->getNodeValue(n)) : 1;
          double reach = 0; // of the outlines beyond its border
          if (stroke != scene.nodeStrokes.end() && stroke->node == i) {
            border = std::max(border, double(stroke->width));
            reach = 2 * OUTLINE_GAP * stroke->extraOutlines;
            ++stroke;
          }
          PlaneBox& box = boxes.nodes[i];
          box =
              NodePlacement(layout.getNodeValue(n), size.getNodeValue(n), rotation.getNodeValue(n))
                  .squareBounds();
          box.grow((border / 2 + 1) / pixelsPerUnit + reach);
        }
      });
  const std::vector<EdgeLine>& lines = edges.lines;
  boxes.lines.resize(lines.size());
  inParts(lines.size(), partsFor(lines.size()),
          [&](std::size_t begin, std::size_t end, std::size_t) {
            for (std::size_t k = begin; k < end; ++k) {
              const EdgeLine& line = lines[k];
              PlaneBox& box = boxes.lines[k];
              box = pointBox(line.segment.from);
              include(box, line.segment.to);
              for (std::uint32_t i = 0; i < line.bendCount; ++i)
                include(box, edges.bends[line.firstBend + i]);
              box.grow((line.width / 2 + 1) / pixelsPerUnit);
            }
          });
  for (const EdgeArrowhead& head : edges.arrowheads) {
    PlaneBox box = pointBox(head.triangle.tip);
    include(box, head.triangle.left);
    include(box, head.triangle.right);
    box.grow(1 / pixelsPerUnit);
    boxes.arrowheads.push_back(box);
  }
  return boxes;
}

Coord asCoord(const std::array<double, 3>& p) {
  return Coord(float(p[0]), float(p[1]), float(p[2]));
}

// Indices of the boxes that meet window, in order, taken from candidates.
void select(const std::vector<PlaneBox>& boxes, const std::vector<uint32_t>& candidates,
            const PlaneBox& window, std::vector<uint32_t>& chosen) {
  chosen.clear();
  for (const uint32_t i : candidates)
    if (boxes[i].meets(window))
      chosen.push_back(i);
}

void everyIndex(size_t count, std::vector<uint32_t>& indices) {
  indices.resize(count);
  for (size_t i = 0; i < count; ++i)
    indices[i] = uint32_t(i);
}

// The elements one window draws: indices into the clusters, the graph's
// nodes, the edge lines and the arrowheads.
struct Selection {
  std::vector<uint32_t> clusters, nodes, lines, arrowheads;

  void narrow(const SceneBoxes& boxes, const Selection& from, const PlaneBox& window) {
    select(boxes.clusters, from.clusters, window, clusters);
    select(boxes.nodes, from.nodes, window, nodes);
    select(boxes.lines, from.lines, window, lines);
    select(boxes.arrowheads, from.arrowheads, window, arrowheads);
  }
};

// The dashes of the line through points (closed: back to the first) in
// pattern, those within window (grown by the line's width), width pixels
// wide, under the batch's model-view (scene units).
void drawDashes(std::span<const PlanePoint> points, bool closed, DashPattern pattern, Color color,
                float width, double pixelsPerUnit, PlaneBox window) {
  GlDrawBatch& batch = GlDrawBatch::current();
  window.grow((width + 1) / pixelsPerUnit);
  forEachDash(points, closed, pattern, pixelsPerUnit, window, [&](PlanePoint a, PlanePoint b) {
    const Coord ends[2] = {{float(a.x), float(a.y), 0}, {float(b.x), float(b.y), 0}};
    batch.addPolyline(&ends[0][0], 2, false, color, width);
  });
}

// The clusters beneath everything else, enclosing ones first: each box
// filled, its border (dashed or dotted as it asks) centred on its sides.
void drawClusters(const std::vector<ClusterRecord>& clusters, const Selection& chosen,
                  double pixelsPerUnit, const PlaneBox& window) {
  GlDrawBatch& batch = GlDrawBatch::current();
  glLoadIdentity();
  batch.loadModelView();
  for (const uint32_t i : chosen.clusters) {
    const ClusterRecord& cluster = clusters[i];
    const PlaneBox box = clusterBox(cluster);
    const Coord corners[4] = {{float(box.min.x), float(box.min.y), 0},
                              {float(box.max.x), float(box.min.y), 0},
                              {float(box.max.x), float(box.max.y), 0},
                              {float(box.min.x), float(box.max.y), 0}};
    const Color fill = cluster.fill.value_or(Color(0, 0, 0, 0));
    const std::optional<DashPattern> dashes = dashPatternOf(cluster.borderStyle);
    const float border = dashes ? 0.f : float(cluster.borderWidth);
    // A box flat in one direction (one node in a line) is only its border.
    if (!batch.addConvexPolygon(&corners[0][0], 4, fill, cluster.border, border))
      batch.addPolyline(&corners[0][0], 4, true, cluster.border, border);
    if (dashes) {
      const PlanePoint outline[4] = {
          box.min, {box.max.x, box.min.y}, box.max, {box.min.x, box.max.y}};
      drawDashes(outline, true, *dashes, cluster.border, float(cluster.borderWidth), pixelsPerUnit,
                 window);
    }
  }
}

// The edges beneath the nodes: each line (unless the CPU draws them,
// withLines false), then the arrowheads over them.
void drawEdges(const EdgeDrawing& edges, const Selection& chosen, bool withLines,
               const std::vector<LineStyle>& styles, double pixelsPerUnit, const PlaneBox& window) {
  GlDrawBatch& batch = GlDrawBatch::current();
  glLoadIdentity();
  batch.loadModelView();
  std::vector<ScenePoint> curve;
  std::vector<Coord> points;
  std::vector<PlanePoint> plane;
  for (const uint32_t i : withLines ? chosen.lines : std::vector<uint32_t>()) {
    const EdgeLine& line = edges.lines[i];
    if (const std::optional<DashPattern> dashes =
            i < styles.size() ? dashPatternOf(styles[i]) : std::nullopt) {
      edges.pointsOf(line, curve);
      plane.resize(curve.size());
      std::transform(curve.begin(), curve.end(), plane.begin(), [](const ScenePoint& p) {
        return PlanePoint{p[0], p[1]};
      });
      drawDashes(plane, false, *dashes, line.color, line.width, pixelsPerUnit, window);
      continue;
    }
    if (line.bendCount == 0) {
      const Coord ends[2] = {asCoord(line.segment.from), asCoord(line.segment.to)};
      batch.addPolyline(&ends[0][0], 2, false, line.color, line.width);
      continue;
    }
    edges.pointsOf(line, curve);
    points.resize(curve.size());
    std::transform(curve.begin(), curve.end(), points.begin(), asCoord);
    batch.addPolyline(&points[0][0], points.size(), false, line.color, line.width);
  }
  for (const uint32_t i : chosen.arrowheads) {
    const EdgeArrowhead& head = edges.arrowheads[i];
    const Coord corners[3] = {asCoord(head.triangle.tip), asCoord(head.triangle.left),
                              asCoord(head.triangle.right)};
    batch.addTriangles(&corners[0][0], 3, nullptr, 0, head.color);
  }
}

// The side in pixels of node n's box, the larger one: its level of detail.
double pixelSide(const SizeProperty& size, node n, double pixelsPerUnit) {
  const Coord& scale = size.getNodeValue(n);
  return std::max(std::fabs(scale.x()), std::fabs(scale.y())) * pixelsPerUnit;
}

// Node n, smaller than POINT_SIDE, as a square point of its colour, its
// side its own (one pixel at least), under the identity model-view.
void drawPoint(GlGraphInputData& input, node n, double side, double pixelsPerUnit) {
  const Coord& at = input.getElementLayout()->getNodeValue(n);
  const float half = float(std::max(side, 1.0) / pixelsPerUnit / 2);
  const Coord corners[4] = {{at.x() - half, at.y() - half, 0},
                            {at.x() + half, at.y() - half, 0},
                            {at.x() + half, at.y() + half, 0},
                            {at.x() - half, at.y() + half, 0}};
  const Color color = input.getElementColor()->getNodeValue(n);
  GlDrawBatch::current().addConvexPolygon(&corners[0][0], 4, color, color, 0);
}

// The chosen nodes in order, each larger than POINT_SIDE with the glyph,
// each smaller as a point; drawn() after each.
// The outlines the host strokes of node n (NodeStroke), dashed or solid,
// under the identity model-view.
void drawStrokes(GlGraphInputData& input, node n, const NodeStroke& stroke, double pixelsPerUnit,
                 const PlaneBox& window) {
  const auto* coords = input.getGraph()->getProperty<CoordVectorProperty>("viewCoords");
  const CoordList none;
  const std::optional<DashPattern> dashes = dashPatternOf(stroke.style);
  forEachStrokedOutline(
      stroke, coords != nullptr ? coords->getNodeValue(n) : none,
      input.getElementLayout()->getNodeValue(n), input.getElementSize()->getNodeValue(n),
      input.getElementRotation()->getNodeValue(n), [&](std::span<const PlanePoint> outline) {
        if (dashes) {
          drawDashes(outline, true, *dashes, stroke.color, stroke.width, pixelsPerUnit, window);
          return;
        }
        std::vector<Coord> points(outline.size());
        std::transform(outline.begin(), outline.end(), points.begin(),
                       [](PlanePoint p) { return Coord(float(p.x), float(p.y), 0); });
        GlDrawBatch::current().addPolyline(&points[0][0], points.size(), true, stroke.color,
                                           stroke.width);
      });
}

// The chosen nodes in order, each larger than POINT_SIDE with the glyph
// (and the outlines the host strokes of it), each smaller as a point;
// drawn() after each.
void drawNodes(const Scene& scene, GlGraphInputData& input, Glyph& glyph, double pixelsPerUnit,
               const PlaneBox& window, const std::vector<uint32_t>& chosen,
               const std::function<void()>& drawn) {
  const std::vector<node>& nodes = scene.graph->nodeList();
  const SizeProperty& size = *input.getElementSize();
  bool pointView = false; // the batch holds the identity model-view
  const auto identityView = [&] {
    if (!pointView) {
      glLoadIdentity();
      GlDrawBatch::current().loadModelView();
      pointView = true;
    }
  };
  for (const uint32_t i : chosen) {
    const double side = pixelSide(size, nodes[i], pixelsPerUnit);
    if (side < POINT_SIDE) {
      identityView();
      drawPoint(input, nodes[i], side, pixelsPerUnit);
    } else {
      drawNode(input, glyph, nodes[i], pixelsPerUnit);
      pointView = false;
      const auto stroke =
          std::lower_bound(scene.nodeStrokes.begin(), scene.nodeStrokes.end(), i,
                           [](const NodeStroke& s, uint32_t index) { return s.node < index; });
      if (stroke != scene.nodeStrokes.end() && stroke->node == i) {
        identityView();
        drawStrokes(input, nodes[i], *stroke, pixelsPerUnit, window);
      }
    }
    drawn();
  }
}

// The picture's tiling, in the picture's pixels: bands handed to the sink
// top to bottom, each cut into tiles drawn with a window of their own. For a
// region (or the whole picture): bands of whole rows of it, each at most
// BAND_PIXELS, cut into tiles at most options.tileSide a side, on the grid of
// tileSide pixels from the region's corner. For a list of tiles: each tile a
// band of its own, in the list's order.
struct Tiling {
  std::vector<PixelBox> bands;
  std::vector<PixelBox> tiles;       // those of each band, band by band
  std::vector<size_t> firstTile;     // of each band, and the count of tiles last
  std::vector<int> bandOf;           // of each tile
  int tileWidth = 0, bandHeight = 0; // the largest: the contexts' size

  explicit Tiling(const DrawOptions& options) {
    if (!options.tiles.empty())
      listed(options.tiles);
    else
      gridded(options.region.value_or(PixelBox{0, 0, options.width, options.height}),
              options.tileSide);
    firstTile.push_back(tiles.size());
    for (size_t band = 0; band < bands.size(); ++band)
      bandOf.resize(firstTile[band + 1], int(band));
  }

  size_t tileCount() const { return tiles.size(); }
  size_t tilesOf(size_t band) const { return firstTile[band + 1] - firstTile[band]; }

private:
  void gridded(const PixelBox& region, int tileSide) {
    tileWidth = std::min(region.width, tileSide);
    bandHeight = std::clamp(int(BAND_PIXELS / region.width), 16, tileSide);
    bandHeight = std::min(bandHeight, region.height);
    assert(tileWidth > 0 && bandHeight > 0 && "a region drawn has pixels");
    for (int top = 0; top < region.height; top += bandHeight) {
      const int rows = std::min(bandHeight, region.height - top);
      firstTile.push_back(tiles.size());
      bands.push_back({region.x, region.y + top, region.width, rows});
      for (int left = 0; left < region.width; left += tileWidth)
        tiles.push_back(
            {region.x + left, region.y + top, std::min(tileWidth, region.width - left), rows});
    }
    assert(bands.back().y + bands.back().height == region.y + region.height &&
           "the bands cover the region's height once");
  }

  void listed(const std::vector<PixelBox>& list) {
    for (const PixelBox& tile : list) {
      assert(tile.width > 0 && tile.height > 0 && "a tile drawn has pixels");
      firstTile.push_back(tiles.size());
      bands.push_back(tile);
      tiles.push_back(tile);
      tileWidth = std::max(tileWidth, tile.width);
      bandHeight = std::max(bandHeight, tile.height);
    }
  }
};

// Clears to background from now on, premultiplied by its alpha.
void clearTo(const Color& background) {
  const float alpha = background.getA() / 255.f;
  glClearColor(background.getR() / 255.f * alpha, background.getG() / 255.f * alpha,
               background.getB() / 255.f * alpha, alpha);
}

// The frame's blending, and one shape of each kind a frame draws drawn
// once, so that the driver makes its shader variants now rather than at
// the first tile. The framebuffer holds colours premultiplied by their
// alpha, so that translucent nodes over a translucent background composite
// right.
void prepareContext(const Color& background) {
  clearTo(background);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 8, 0, 8, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GlDrawBatch& batch = GlDrawBatch::current();
  batch.loadModelView();
  const Coord square[4] = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
  const Color grey(128, 128, 128);
  batch.addConvexPolygon(&square[0][0], 4, grey, grey, 1);
  batch.addPolyline(&square[0][0], 2, false, grey, 1);
  batch.addTriangles(&square[0][0], 3, nullptr, 0, grey);
  batch.flush();
  glFinish();
}

// Hands the pages the heap holds free back to the system: the driver's
// shader compilation, on each drawer's thread, leaves several MB of them.
// The first call sets glibc's heap up and is not safe to race with another
// first call, which a program whose malloc is interposed (a sanitizer's)
// would make from two drawers: TileDrawers makes it before any drawer runs.
void returnFreedMemory() {
  malloc_trim(0);
}

// The middle of head's base.
std::array<double, 3> baseOf(const EdgeArrowhead& head) {
  const Arrowhead& t = head.triangle;
  return {(t.left[0] + t.right[0]) / 2, (t.left[1] + t.right[1]) / 2, 0};
}

double headLength(const EdgeArrowhead& head) {
  const std::array<double, 3> base = baseOf(head);
  return std::hypot(head.triangle.tip[0] - base[0], head.triangle.tip[1] - base[1]);
}

// The ink of a density picture, in the picture's pixels: every edge (up to
// the tip of each arrowhead not drawn over the layer), and every node
// smaller than POINT_SIDE as a disc of its side.
DensityField inkOf(const Graph& graph, const GlGraphInputData& input, const EdgeDrawing& edges,
                   const PlaneBox& view, double pixelsPerUnitX, double pixelsPerUnitY) {
  const auto x = [&](double sceneX) { return (sceneX - view.min.x) * pixelsPerUnitX; };
  const auto y = [&](double sceneY) { return (view.max.y - sceneY) * pixelsPerUnitY; };
  DensityField ink;
  ink.reserve(edges.lines.size() + edges.arrowheads.size() + graph.numberOfNodes());
  std::vector<ScenePoint> points;
  for (const EdgeLine& line : edges.lines) {
    if (line.bendCount == 0) {
      ink.add({x(line.segment.from[0]), y(line.segment.from[1]), x(line.segment.to[0]),
               y(line.segment.to[1]), line.width});
      continue;
    }
    edges.pointsOf(line, points);
    for (size_t i = 0; i + 1 < points.size(); ++i)
      ink.add(
          {x(points[i][0]), y(points[i][1]), x(points[i + 1][0]), y(points[i + 1][1]), line.width});
  }
  for (const EdgeArrowhead& head : edges.arrowheads)
    if (!drawnOverDensity(input, head, pixelsPerUnitX)) {
      const std::array<double, 3> base = baseOf(head);
      ink.add({x(base[0]), y(base[1]), x(head.triangle.tip[0]), y(head.triangle.tip[1]),
               edges.lines[head.line].width});
    }
  const LayoutProperty& layout = *input.getElementLayout();
  const SizeProperty& size = *input.getElementSize();
  for (const node n : graph.nodeList())
    if (const double side = pixelSide(size, n, pixelsPerUnitX); side < POINT_SIDE) {
      const Coord& at = layout.getNodeValue(n);
      ink.add({x(at.x()), y(at.y()), x(at.x()), y(at.y()), side});
    }
  return ink;
}

// The ink lines would take over the picture's area: the edges' lengths in
// pixels times their widths, and the nodes' areas in pixels.
double inkRatio(const Graph& graph, const GlGraphInputData& input, const EdgeDrawing& edges,
                double pixelsPerUnit, int width, int height) {
  double ink = 0;
  std::vector<ScenePoint> points;
  for (const EdgeLine& line : edges.lines) {
    if (line.bendCount == 0) {
      ink += std::hypot(line.segment.to[0] - line.segment.from[0],
                        line.segment.to[1] - line.segment.from[1]) *
             pixelsPerUnit * line.width;
      continue;
    }
    edges.pointsOf(line, points);
    for (size_t i = 0; i + 1 < points.size(); ++i)
      ink += std::hypot(points[i + 1][0] - points[i][0], points[i + 1][1] - points[i][1]) *
             pixelsPerUnit * line.width;
  }
  const SizeProperty& size = *input.getElementSize();
  for (const node n : graph.nodeList()) {
    const Coord& scale = size.getNodeValue(n);
    ink += std::fabs(double(scale.x()) * scale.y()) * pixelsPerUnit * pixelsPerUnit;
  }
  return ink / (double(width) * double(height));
}

// Whether the picture is drawn with a density layer; says so on standard
// error when the mode is AUTO and it is.
bool drawsDensity(const Graph& graph, const GlGraphInputData& input, const EdgeDrawing& edges,
                  double pixelsPerUnit, const DrawOptions& options) {
  if (options.density.mode != DensityMode::AUTO)
    return options.density.mode == DensityMode::ON;
  if (edges.lines.size() < DENSITY_LEAST_EDGES)
    return false;
  const double ratio = inkRatio(graph, input, edges, pixelsPerUnit, options.width, options.height);
  if (!(ratio > DENSITY_INK_RATIO))
    return false;
  std::cerr << "qvl-render: drawing a density picture: its lines would cover it "
            << std::lround(ratio) << " times over (--density off draws them)\n";
  return true;
}

// Everything the tiles of one picture are drawn from, made once by
// TileDrawers::draw and only read by the drawers.
struct Frame {
  const Scene& scene;
  const DrawOptions& options;
  const Tiling& tiling;
  const PlaneBox view;
  const double unitsPerPixelX, unitsPerPixelY, pixelsPerUnit;
  GlGraphInputData input; // made here, before any drawer reads the graph
  GlyphContext glyphContext;
  const EdgeDrawing edges;
  const SceneBoxes boxes;
  Selection everything;
  std::optional<DensityPicture> density; // present: edges and small nodes as a density layer
  std::optional<LineLayer> lines;        // present: the CPU draws the edge lines
  // What everything holds, filed by cells of the tiling's tiles.
  std::optional<BoxGrid> clusterCells, nodeCells, lineCells, arrowheadCells;

  Frame(const Scene& scene, const DrawOptions& options, const Tiling& tiling)
      : scene(scene), options(options), tiling(tiling),
        view(fitView(scene.extent, options.width, options.height)),
        unitsPerPixelX((view.max.x - view.min.x) / options.width),
        unitsPerPixelY((view.max.y - view.min.y) / options.height),
        pixelsPerUnit(1 / unitsPerPixelX), input(scene.graph.get()), glyphContext(&input),
        edges(layOutEdges(input, scene.directed, pixelsPerUnit, scene.arrowEnds)),
        boxes(boxesOf(scene, input, edges, pixelsPerUnit)) {
    everyIndex(boxes.clusters.size(), everything.clusters);
    everyIndex(boxes.nodes.size(), everything.nodes);
    everyIndex(boxes.lines.size(), everything.lines);
    everyIndex(boxes.arrowheads.size(), everything.arrowheads);
    density = densityLayer(scene, input, edges, options);
    if (density)
      drawOverDensity();
    else if (scene.clusters.empty() &&   // their boxes lie beneath the edges
             scene.edgeStyles.empty() && // the layer draws solid lines alone
             (options.edgeRaster == EdgeRaster::CPU ||
              (options.edgeRaster == EdgeRaster::AUTO &&
               lineCover(edges.lines, pixelsPerUnit, options.width, options.height) >=
                   CPU_LINES_COVER)))
      lines.emplace(edges, view, pixelsPerUnit, 1 / unitsPerPixelY, options.background);
    fileInCells();
  }

  // Whether the tile's pixels are the layers' alone: drawn by the CPU
  // beneath a clear tile, with no node, arrowhead, label or legend over them.
  bool layersAlone(const Selection& inTile, bool labelled) const {
    return (density || lines) && inTile.nodes.empty() && inTile.arrowheads.empty() &&
           inTile.clusters.empty() && !labelled;
  }

  // The box b of the scene in the picture's pixels (y down).
  PlaneBox pixelBox(const PlaneBox& b) const {
    return {{(b.min.x - view.min.x) / unitsPerPixelX, (view.max.y - b.max.y) / unitsPerPixelY},
            {(b.max.x - view.min.x) / unitsPerPixelX, (view.max.y - b.min.y) / unitsPerPixelY}};
  }

  void fileInCells() {
    const auto filed = [&](const std::vector<PlaneBox>& sceneBoxes,
                           const std::vector<uint32_t>& indices) {
      std::vector<PlaneBox> pixels;
      pixels.reserve(sceneBoxes.size());
      for (const PlaneBox& b : sceneBoxes)
        pixels.push_back(pixelBox(b));
      return BoxGrid(pixels, indices, options.width, options.height, tiling.tileWidth,
                     tiling.bandHeight);
    };
    clusterCells.emplace(filed(boxes.clusters, everything.clusters));
    nodeCells.emplace(filed(boxes.nodes, everything.nodes));
    lineCells.emplace(filed(boxes.lines, everything.lines));
    arrowheadCells.emplace(filed(boxes.arrowheads, everything.arrowheads));
  }

  // What may meet rectangle r of the picture: the entries of the cells it
  // covers.
  void candidates(const PixelBox& r, Selection& found) const {
    clusterCells->candidates(r.x, r.y, r.width, r.height, found.clusters);
    nodeCells->candidates(r.x, r.y, r.width, r.height, found.nodes);
    lineCells->candidates(r.x, r.y, r.width, r.height, found.lines);
    arrowheadCells->candidates(r.x, r.y, r.width, r.height, found.arrowheads);
  }

  // What is still drawn over the density layer: the nodes of POINT_SIDE
  // pixels or more, and the arrowheads at them.
  void drawOverDensity() {
    const Graph& graph = *scene.graph;
    everything.lines.clear();
    const std::vector<node>& nodes = graph.nodeList();
    std::erase_if(everything.nodes,
                  [&](uint32_t i) { return drawnAsPoint(input, nodes[i], pixelsPerUnit); });
    std::erase_if(everything.arrowheads, [&](uint32_t i) {
      return !drawnOverDensity(input, edges.arrowheads[i], pixelsPerUnit);
    });
  }

  // The scene's rectangle under rectangle r of the picture.
  PlaneBox window(const PixelBox& r) const {
    // Picture rows count down from the top; scene y goes up.
    return {{view.min.x + r.x * unitsPerPixelX, view.max.y - (r.y + r.height) * unitsPerPixelY},
            {view.min.x + (r.x + r.width) * unitsPerPixelX, view.max.y - r.y * unitsPerPixelY}};
  }
};

// A band being drawn: its rows, bottom up until it is turned over for the
// sink, and what meets it.
struct BandSlot {
  int band = -1; // the band it holds
  std::vector<uint8_t> pixels;
  Selection candidates; // from the frame's cells
  Selection selection;
  int tilesLeft = 0;
};

} // namespace

struct TileDrawers::Shared {
  const DrawOptions made; // the picture the drawers were made for
  const int contextWidth, contextHeight;
  const Color background; // cleared to as each context is made
  DrawOptions options;    // the picture being drawn, set before its frame
  std::optional<Tiling> tiling;

  std::mutex mutex;
  std::condition_variable wake;       // for the drawers: a frame, work, labels known, or stop
  std::condition_variable progressed; // for draw(): a band done, a drawer ended, a failure
  Frame* frame = nullptr;
  unsigned frames = 0;    // frames begun; each drawer takes part in every one
  bool stopping = false;  // the drawers end
  bool leaving = false;   // the drawers leave the frame: it failed, ended or is abandoned
  bool frameDone = false; // every band sunk
  bool labelsKnown = false;
  // The first drawer draws every tile: the scene has labels, whose glyph
  // atlas lives in its context, or textures, which each context would hold
  // a copy of.
  bool firstDrawsAll = false;
  size_t nextTile = 0;
  size_t openTiles = 0;        // tiles of the bands opened so far
  std::vector<BandSlot> slots; // BAND_SLOTS, or LISTED_TILE_SLOTS for listed tiles
  std::exception_ptr failure;
  unsigned ended = 0; // drawers done with the frame
  // Tiles done times the node count, plus the nodes drawn of tiles not done.
  std::atomic<size_t> progressUnits{0};
  std::vector<std::thread> threads;

  explicit Shared(const DrawOptions& options, const Tiling& sizing)
      : made(options), contextWidth(sizing.tileWidth), contextHeight(sizing.bandHeight),
        background(options.background) {}

  // Keeps the first failure of the frame and has everyone leave it.
  void fail(std::exception_ptr error) {
    const std::lock_guard lock(mutex);
    if (!failure)
      failure = std::move(error);
    leaving = true;
    wake.notify_all();
    progressed.notify_all();
  }

  // Readies the state of a frame of picture, before any drawer sees it.
  void begin(const DrawOptions& picture) {
    const std::lock_guard lock(mutex);
    options = picture;
    tiling.emplace(picture);
    assert(tiling->tileWidth <= contextWidth && tiling->bandHeight <= contextHeight &&
           "a picture's tiles fit the drawers' contexts");
    slots.resize(picture.tiles.empty() ? BAND_SLOTS : LISTED_TILE_SLOTS);
    for (BandSlot& slot : slots) {
      slot.band = -1;
      slot.tilesLeft = 0;
    }
    frame = nullptr;
    leaving = frameDone = labelsKnown = firstDrawsAll = false;
    nextTile = openTiles = 0;
    failure = nullptr;
    ended = 0;
    progressUnits = 0;
  }

  void stopAndJoin();
  void run(unsigned index);
  bool drawFrame(unsigned index, GlOffscreenContext& context);
  void drawTile(size_t tile, Glyph& glyph, LabelLayer* labels, Legend* legend, Selection& inTile,
                GlOffscreenContext& context, std::vector<float>& scratch, WorkerPool* linePool);
  void drawTileWithGl(Frame& f, const PixelBox& area, size_t bandWidth, const PlaneBox& window,
                      const Selection& inTile, Glyph& glyph, LabelLayer* labels, Legend* legend,
                      GlOffscreenContext& context, uint8_t* corner);
  void openBand(int band);
};

void TileDrawers::Shared::run(unsigned index) {
  std::optional<GlOffscreenContext> context;
  std::exception_ptr contextError;
  try {
    context.emplace(unsigned(contextWidth), unsigned(contextHeight));
    prepareContext(background);
    returnFreedMemory();
  } catch (...) {
    contextError = std::current_exception();
  }
  unsigned seen = 0; // frames taken part in
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return frames > seen || stopping; });
    if (stopping)
      break;
    seen = frames;
    lock.unlock();
    try {
      if (contextError)
        std::rethrow_exception(contextError);
      if (!context) {
        context.emplace(unsigned(contextWidth), unsigned(contextHeight));
        prepareContext(background);
      }
      if (!drawFrame(index, *context)) {
        // The first drawer draws alone: this one's context would only hold
        // memory until a frame needs it again.
        context.reset();
        returnFreedMemory();
      }
    } catch (...) {
      fail(std::current_exception());
    }
    lock.lock();
    ++ended;
    progressed.notify_all();
  }
  lock.unlock();
  // The context ends on the thread it is current on.
  context.reset();
  returnFreedMemory();
}

// Draws tiles of the frame until none is left; false when this drawer
// leaves it to the first one.
bool TileDrawers::Shared::drawFrame(unsigned index, GlOffscreenContext& context) {
  const std::unique_ptr<Glyph> glyph = createGlyph(frame->glyphContext);
  std::optional<LabelLayer> labels;
  std::optional<Legend> legend;
  if (index == 0) {
    // The labels are placed, and their font opened, whether drawn or not.
    labels.emplace(frame->scene, frame->input, frame->options, frame->edges);
    legend.emplace(frame->scene, frame->options);
    const std::lock_guard lock(mutex);
    labelsKnown = true;
    firstDrawsAll = labels->drawsAny() || !legend->empty() || frame->scene.textured;
    wake.notify_all();
  } else {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return labelsKnown || leaving; });
    if (leaving)
      return true;
    if (firstDrawsAll)
      return false;
  }
  Selection inTile;
  std::vector<float> scratch; // the density layer's counts of a tile
  // The CPU's lines of a tile are drawn in strips on this drawer's share of
  // the cores (every core when it draws alone).
  std::optional<WorkerPool> linePool;
  if (frame->lines) {
    const unsigned share =
        firstDrawsAll ? availableCores() : availableCores() / unsigned(threads.size());
    linePool.emplace(std::max(1u, share) - 1);
  }
  const size_t tileCount = frame->tiling.tileCount();
  for (;;) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return nextTile < openTiles || nextTile == tileCount || leaving; });
    if (nextTile == tileCount || leaving)
      break;
    const size_t tile = nextTile++;
    lock.unlock();
    drawTile(tile, *glyph, labels ? &*labels : nullptr, legend ? &*legend : nullptr, inTile,
             context, scratch, linePool ? &*linePool : nullptr);
  }
  if (labels) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return frameDone || leaving; });
    if (frameDone)
      labels->report(std::cerr);
  }
  return true;
}

void TileDrawers::Shared::drawTile(size_t tile, Glyph& glyph, LabelLayer* labels, Legend* legend,
                                   Selection& inTile, GlOffscreenContext& context,
                                   std::vector<float>& scratch, WorkerPool* linePool) {
  Frame& f = *frame;
  const int band = f.tiling.bandOf[tile];
  const PixelBox& area = f.tiling.tiles[tile];
  const PixelBox& bandArea = f.tiling.bands[size_t(band)];
  const int columns = area.width, rows = area.height, left = area.x - bandArea.x;
  BandSlot& slot = slots[size_t(band) % slots.size()];
  assert(slot.band == band && "a tile is drawn while its band holds the slot");
  assert(area.y == bandArea.y && rows == bandArea.height && left + columns <= bandArea.width &&
         "a tile lies within its band, as high as it");
  assert(slot.pixels.size() == size_t(bandArea.width) * 4 * size_t(rows) &&
         "a band's pixels hold its rows whole");
  const PlaneBox window = f.window(area);
  inTile.narrow(f.boxes, slot.selection, window);
  uint8_t* const corner = &slot.pixels[size_t(left) * 4];
  const size_t bandRow = size_t(bandArea.width) * 4, tileRow = size_t(columns) * 4;
  const bool labelled =
      (labels != nullptr && labels->drawsAny()) || (legend != nullptr && !legend->empty());
  if (f.layersAlone(inTile, labelled)) {
    // Nothing is drawn over the layers here.
    for (int row = 0; row < rows; ++row)
      std::fill_n(corner + size_t(row) * bandRow, tileRow, uint8_t(0));
    progressUnits.fetch_add(f.boxes.nodes.size(), std::memory_order_relaxed);
  } else {
    drawTileWithGl(f, area, size_t(bandArea.width), window, inTile, glyph, labels, legend, context,
                   corner);
  }
  if (f.density)
    f.density->underlay(area.x, area.y, columns, rows, corner, bandRow, scratch);
  else if (f.lines)
    f.lines->underlay(area.x, area.y, columns, rows, inTile.lines, corner, bandRow, linePool);
  const std::lock_guard lock(mutex);
  if (--slot.tilesLeft == 0)
    progressed.notify_all();
}

void TileDrawers::Shared::drawTileWithGl(Frame& f, const PixelBox& area, size_t bandWidth,
                                         const PlaneBox& window, const Selection& inTile,
                                         Glyph& glyph, LabelLayer* labels, Legend* legend,
                                         GlOffscreenContext& context, uint8_t* corner) {
  const int columns = area.width, rows = area.height;
  glViewport(0, 0, columns, rows);
  // The CPU's layer goes beneath once read back.
  clearTo(f.density || f.lines ? Color(0, 0, 0, 0) : f.options.background);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(window.min.x, window.max.x, window.min.y, window.max.y, -f.scene.depth, f.scene.depth);
  glMatrixMode(GL_MODELVIEW);
  drawClusters(f.scene.clusters, inTile, f.pixelsPerUnit, window);
  drawEdges(f.edges, inTile, !f.lines, f.scene.edgeStyles, f.pixelsPerUnit, window);
  // Progress in steps, so that the drawers rarely touch the counter.
  constexpr size_t STEP = 1024;
  const size_t nodeCount = f.boxes.nodes.size();
  size_t drawn = 0;
  drawNodes(f.scene, f.input, glyph, f.pixelsPerUnit, window, inTile.nodes, [&] {
    if (++drawn % STEP == 0)
      progressUnits.fetch_add(STEP, std::memory_order_relaxed);
  });
  progressUnits.fetch_add(nodeCount - drawn / STEP * STEP, std::memory_order_relaxed);
  if (labels != nullptr)
    labels->draw(area.x, area.y, columns, rows);
  if (legend != nullptr)
    legend->draw(area.x, area.y, columns, rows);
  // The tile's rows go into the band bottom up, then turned over.
  const size_t bandRow = bandWidth * 4, tileRow = size_t(columns) * 4;
  context.readPixels(unsigned(columns), unsigned(rows), corner, bandWidth);
  for (int row = 0; row < rows / 2; ++row)
    std::swap_ranges(corner + size_t(row) * bandRow, corner + size_t(row) * bandRow + tileRow,
                     corner + size_t(rows - 1 - row) * bandRow);
}

// Readies the slot of band for its tiles; the caller then opens them.
void TileDrawers::Shared::openBand(int band) {
  BandSlot& slot = slots[size_t(band) % slots.size()];
  assert(slot.tilesLeft == 0 && "a slot is reopened only once its band is drawn and sunk");
  const PixelBox& area = tiling->bands[size_t(band)];
  slot.band = band;
  slot.tilesLeft = int(tiling->tilesOf(size_t(band)));
  slot.pixels.resize(size_t(area.width) * 4 * size_t(area.height));
  frame->candidates(area, slot.candidates);
  slot.selection.narrow(frame->boxes, slot.candidates, frame->window(area));
}

unsigned TileDrawers::drawersFor(const DrawOptions& options) {
  const size_t tiles = Tiling(options).tileCount();
  const size_t most = options.tiles.empty() ? MAX_DRAWERS : MAX_LISTED_DRAWERS;
  return unsigned(std::max<size_t>(1, std::min<size_t>({tiles, availableCores(), most})));
}

TileDrawers::TileDrawers(const DrawOptions& options) : TileDrawers(options, drawersFor(options)) {}

TileDrawers::TileDrawers(const DrawOptions& options, unsigned count)
    : shared(std::make_unique<Shared>(options, Tiling(options))) {
  count = std::max(count, 1u);
  Shared* const s = shared.get();
  returnFreedMemory();
  try {
    for (unsigned i = 0; i < count; ++i)
      s->threads.emplace_back([s, i] { s->run(i); });
  } catch (...) {
    s->stopAndJoin();
    throw;
  }
}

TileDrawers::~TileDrawers() {
  shared->stopAndJoin();
}

void TileDrawers::Shared::stopAndJoin() {
  {
    const std::lock_guard lock(mutex);
    stopping = leaving = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads)
    thread.join();
  threads.clear();
}

void TileDrawers::draw(const Scene& scene, const BandSink& sink) {
  draw(scene, shared->made, sink);
}

void TileDrawers::draw(const Scene& scene, const DrawOptions& picture, const BandSink& sink) {
  Shared& s = *shared;
  s.begin(picture);
  const Tiling& tiling = *s.tiling;
  Frame frame(scene, s.options, tiling);
  const size_t nodeCount = frame.boxes.nodes.size();
  const size_t tileCount = tiling.tileCount();
  const int bands = int(tiling.bands.size());
  // Every way out waits for the drawers to leave the frame.
  struct Leave {
    Shared& s;
    ~Leave() {
      std::unique_lock lock(s.mutex);
      s.leaving = true;
      s.wake.notify_all();
      s.progressed.wait(lock, [&] { return s.ended == s.threads.size(); });
      s.frame = nullptr;
    }
  } leave{s};
  {
    const std::lock_guard lock(s.mutex);
    s.frame = &frame;
    ++s.frames;
    s.wake.notify_all();
  }
  // The drawers take no tile before it is open.
  const int slotCount = int(s.slots.size());
  const int firstBands = std::min(bands, slotCount);
  for (int band = 0; band < firstBands; ++band)
    s.openBand(band);
  {
    const std::lock_guard lock(s.mutex);
    s.openTiles = tiling.firstTile[size_t(firstBands)];
    s.wake.notify_all();
  }
  Progress progress("drawing", nodeCount);
  for (int band = 0; band < bands; ++band) {
    BandSlot& slot = s.slots[size_t(band) % s.slots.size()];
    {
      std::unique_lock lock(s.mutex);
      while (slot.tilesLeft > 0 && !s.failure) {
        s.progressed.wait_for(lock, std::chrono::milliseconds(50));
        progress.update(std::min(nodeCount, s.progressUnits.load() / tileCount));
      }
      if (s.failure)
        std::rethrow_exception(s.failure);
    }
    sink(slot.pixels.data(), unsigned(tiling.bands[size_t(band)].height));
    progress.update(std::min(nodeCount, s.progressUnits.load() / tileCount));
    if (band + slotCount < bands) {
      s.openBand(band + slotCount);
      const std::lock_guard lock(s.mutex);
      s.openTiles = tiling.firstTile[size_t(band + slotCount) + 1];
      s.wake.notify_all();
    }
  }
  std::unique_lock lock(s.mutex);
  s.frameDone = true;
  s.wake.notify_all();
  s.progressed.wait(lock, [&] { return s.ended == s.threads.size(); });
  if (s.failure)
    std::rethrow_exception(s.failure);
}

std::vector<PlaneBox> drawnBoxes(const Scene& scene, const DrawOptions& options) {
  const PlaneBox view = fitView(scene.extent, options.width, options.height);
  const double pixelsPerUnitX = options.width / (view.max.x - view.min.x);
  const double pixelsPerUnitY = options.height / (view.max.y - view.min.y);
  GlGraphInputData input(scene.graph.get());
  const EdgeDrawing edges = layOutEdges(input, scene.directed, pixelsPerUnitX, scene.arrowEnds);
  const SceneBoxes boxes = boxesOf(scene, input, edges, pixelsPerUnitX);
  std::vector<PlaneBox> drawn;
  const auto add = [&](const PlaneBox& b) {
    drawn.push_back(
        {{(b.min.x - view.min.x) * pixelsPerUnitX, (view.max.y - b.max.y) * pixelsPerUnitY},
         {(b.max.x - view.min.x) * pixelsPerUnitX, (view.max.y - b.min.y) * pixelsPerUnitY}});
  };
  for (const std::vector<PlaneBox>* kind :
       {&boxes.clusters, &boxes.nodes, &boxes.lines, &boxes.arrowheads})
    std::for_each(kind->begin(), kind->end(), add);
  const LabelLayer labels(scene, input, options, edges);
  for (const PlaneBox& box : labels.placedBoxes())
    drawn.push_back(
        {{box.min.x, options.height - box.max.y}, {box.max.x, options.height - box.min.y}});
  return drawn;
}

std::unique_ptr<Glyph> createGlyph(GlyphContext& context) {
  std::unique_ptr<Plugin> plugin(PluginLister::getPluginObject(GLYPH_NAME, &context));
  if (plugin == nullptr)
    throw std::runtime_error("no plug-in named \"" + GLYPH_NAME + "\" is registered");
  auto* glyph = dynamic_cast<Glyph*>(plugin.get());
  if (glyph == nullptr)
    throw std::runtime_error("the plug-in \"" + GLYPH_NAME + "\" is not a glyph");
  plugin.release();
  return std::unique_ptr<Glyph>(glyph);
}

double setProjection(const Scene& scene, const DrawOptions& options) {
  const PlaneBox view = fitView(scene.extent, options.width, options.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.min.x, view.max.x, view.min.y, view.max.y, -scene.depth, scene.depth);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return options.width / (view.max.x - view.min.x);
}

void loadPlacement(const NodePlacement& placement) {
  const PlacementSteps steps = placement.steps();
  glLoadIdentity();
  glTranslatef(steps.translation.x(), steps.translation.y(), steps.translation.z());
  glRotatef(steps.rotation, 0, 0, 1);
  glScalef(steps.scale.x(), steps.scale.y(), steps.scale.z());
}

void drawNode(GlGraphInputData& input, Glyph& glyph, node n, double pixelsPerUnit) {
  const Coord& size = input.getElementSize()->getNodeValue(n);
  loadPlacement(NodePlacement(input.getElementLayout()->getNodeValue(n), size,
                              input.getElementRotation()->getNodeValue(n)));
  const float lod =
      static_cast<float>(std::max(std::fabs(size.x()), std::fabs(size.y())) * pixelsPerUnit);
  glyph.draw(n, lod);
}

std::optional<DensityPicture> densityLayer(const Scene& scene, const GlGraphInputData& input,
                                           const EdgeDrawing& edges, const DrawOptions& options,
                                           double scale) {
  const PlaneBox view = fitView(scene.extent, options.width, options.height);
  const double pixelsPerUnitX = options.width / (view.max.x - view.min.x);
  const double pixelsPerUnitY = options.height / (view.max.y - view.min.y);
  const Graph& graph = *scene.graph;
  if (!drawsDensity(graph, input, edges, pixelsPerUnitX, options))
    return std::nullopt;
  DensityField field = inkOf(graph, input, edges, view, pixelsPerUnitX, pixelsPerUnitY);
  if (scale == 1)
    return DensityPicture(std::move(field), options.width, options.height, options.density,
                          options.background);
  const auto side = [scale](int pixels) { return std::max(1, int(std::ceil(pixels * scale))); };
  return DensityPicture(field.scaled(scale), side(options.width), side(options.height),
                        options.density, options.background);
}

bool drawnAsPoint(const GlGraphInputData& input, node n, double pixelsPerUnit) {
  return pixelSide(*input.getElementSize(), n, pixelsPerUnit) < POINT_SIDE;
}

bool drawnOverDensity(const GlGraphInputData& input, const EdgeArrowhead& head,
                      double pixelsPerUnit) {
  return headLength(head) * pixelsPerUnit >= POINT_SIDE &&
         !drawnAsPoint(input, head.at, pixelsPerUnit);
}

void renderScene(const Scene& scene, const DrawOptions& options, const BandSink& sink) {
  TileDrawers(options).draw(scene, sink);
}

} // namespace qvl::render
