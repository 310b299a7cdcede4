// SPDX-License-Identifier: Apache-2.0
#define GL_GLEXT_PROTOTYPES
#include "Renderer.h"

#include "EdgeDrawing.h"
#include "LabelLayer.h"
#include "Progress.h"

#include <quorvel/DoubleProperty.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace qvl::render {

namespace {

// A rectangle of the scene, in scene units.
struct Box {
  // Picture culling works in x and y only; the scene's z plays no part in it.
  double minX, minY, maxX, maxY;

  // Boxes that merely touch count as meeting: maxX = 10 against minX = 10 is not less, so an
  // element on a tile's border is drawn in both tiles.
  bool meets(const Box& other) const {
    // Written so that a box with a coordinate that is not a number meets
    // everything: culling never drops what the glyph would draw.
    return !(maxX < other.minX || other.maxX < minX || maxY < other.minY || other.maxY < minY);
  }
};

// An empty box at one point, the seed that include() then stretches over the other points.
Box pointBox(const std::array<double, 3>& p) {
  return {p[0], p[1], p[0], p[1]};
}
void include(Box& box, const std::array<double, 3>& p) {
  box = {std::min(box.minX, p[0]), std::min(box.minY, p[1]), std::max(box.maxX, p[0]),
         std::max(box.maxY, p[1])};
}
void grow(Box& box, double by) {
  box = {box.minX - by, box.minY - by, box.maxX + by, box.maxY + by};
}

// What one tile draws, found once for the whole picture: the box of every
// node (its unit square turned any way, and its border), edge and
// arrowhead, for culling.
struct SceneBoxes {
  std::vector<Box> nodes; // in the order of the graph's nodes
  std::vector<Box> lines;
  std::vector<Box> arrowheads;
};

SceneBoxes boxesOf(const Graph& graph, GlGraphInputData& input, const EdgeDrawing& edges,
                   double pixelsPerUnit) {
  SceneBoxes boxes;
  LayoutProperty& layout = *input.getElementLayout();
  SizeProperty& size = *input.getElementSize();
  // The cast gives null when there is no such property or it is of another type; the border then
  // counts as 1 pixel wide.
  auto* borderWidth = dynamic_cast<DoubleProperty*>(graph.findProperty("viewBorderWidth"));
  for (const node n : graph.nodeList()) {
    const Coord& at = layout.getNodeValue(n);
    const Coord& scale = size.getNodeValue(n);
    const double border = borderWidth != nullptr ? std::fabs(borderWidth->getNodeValue(n)) : 1;
    // Half the diagonal reaches the corners at any rotation, so the angle is not needed. Half the
    // border and one pixel of margin are turned into scene units: a 3 by 4 node with border 2 at
    // 10 pixels per unit reaches 5 / 2 + 2 / 10 = 2.7 from its centre.
    const double reach = std::hypot(double(scale.x()), double(scale.y())) / 2 +
                         (border / 2 + 1) / pixelsPerUnit;
    boxes.nodes.push_back({at.x() - reach, at.y() - reach, at.x() + reach, at.y() + reach});
  }
  for (const EdgeLine& line : edges.lines) {
    Box box = pointBox(line.segment.from);
    include(box, line.segment.to);
    // Line widths are in pixels and the box in scene units, so half the width plus one pixel of
    // margin is divided by the scale.
    grow(box, (line.width / 2 + 1) / pixelsPerUnit);
    boxes.lines.push_back(box);
  }
  for (const EdgeArrowhead& head : edges.arrowheads) {
    Box box = pointBox(head.triangle.tip);
    include(box, head.triangle.left);
    include(box, head.triangle.right);
    grow(box, 1 / pixelsPerUnit);
    boxes.arrowheads.push_back(box);
  }
  return boxes;
}

Coord asCoord(const std::array<double, 3>& p) {
  return Coord(float(p[0]), float(p[1]), float(p[2]));
}

// Indices of the boxes that meet window, in order, taken from candidates.
void select(const std::vector<Box>& boxes, const std::vector<uint32_t>& candidates,
            const Box& window, std::vector<uint32_t>& chosen) {
  // Clearing keeps the capacity, so the vectors reused from tile to tile soon stop allocating. It
  // also means that chosen must not be the same vector as candidates.
  chosen.clear();
  // The candidates' order is kept, and with it the painting order: later elements cover earlier
  // ones alike in every tile.
  for (const uint32_t i : candidates)
    if (boxes[i].meets(window))
      chosen.push_back(i);
}

void everyIndex(size_t count, std::vector<uint32_t>& indices) {
  indices.resize(count);
  for (size_t i = 0; i < count; ++i)
    indices[i] = uint32_t(i);
}

// The elements one window draws: indices into the graph's nodes, the
// edge lines and the arrowheads.
struct Selection {
  std::vector<uint32_t> nodes, lines, arrowheads;

  // from must be another Selection than this one, since each list is cleared before it is filled.
  // renderScene narrows twice, first to a band and then to a tile, so that a tile tests only its
  // band's elements.
  void narrow(const SceneBoxes& boxes, const Selection& from, const Box& window) {
    select(boxes.nodes, from.nodes, window, nodes);
    select(boxes.lines, from.lines, window, lines);
    select(boxes.arrowheads, from.arrowheads, window, arrowheads);
  }
};

// The edges beneath the nodes: each segment, then the arrowheads over them.
void drawEdges(const EdgeDrawing& edges, const Selection& chosen) {
  GlDrawBatch& batch = GlDrawBatch::current();
  // The segments are already in scene coordinates, so the model-view is reset to the identity
  // before the batch loads it; otherwise the last node's transform from the previous tile would
  // still be there.
  glLoadIdentity();
  batch.loadModelView();
  for (const uint32_t i : chosen.lines) {
    const EdgeLine& line = edges.lines[i];
    const Coord ends[2] = {asCoord(line.segment.from), asCoord(line.segment.to)};
    batch.addPolyline(&ends[0][0], 2, false, line.color, line.width);
  }
  for (const uint32_t i : chosen.arrowheads) {
    const EdgeArrowhead& head = edges.arrowheads[i];
    const Coord corners[3] = {asCoord(head.triangle.tip), asCoord(head.triangle.left),
                              asCoord(head.triangle.right)};
    batch.addTriangles(&corners[0][0], 3, nullptr, 0, head.color);
  }
}

// The chosen nodes with the glyph, in order; drawn() after each.
void drawNodes(const Graph& graph, GlGraphInputData& input, Glyph& glyph, double pixelsPerUnit,
               const std::vector<uint32_t>& chosen, const std::function<void()>& drawn) {
  const std::vector<node>& nodes = graph.nodeList();
  for (const uint32_t i : chosen) {
    // The index fits both lists because boxesOf pushes one box per node in nodeList() order.
    drawNode(input, glyph, nodes[i], pixelsPerUnit);
    drawn();
  }
}

// The picture's tiling: bands of whole rows of the region, top to bottom,
// each cut into tiles at most TILE_SIDE wide, a band at most BAND_PIXELS.
struct Tiling {
  int tileWidth;
  int bandHeight;
  int columns;
  int bands;

  // The region's width and height must be positive, since both are divided by or divide the
  // tiling.
  explicit Tiling(const PixelRegion& region) {
    tileWidth = std::min(region.width, TILE_SIDE);
    // Wide regions get lower bands, so that a band's pixel count stays bounded, but not below 16
    // rows unless the region itself is lower.
    bandHeight = std::clamp(int(BAND_PIXELS / region.width), 16, TILE_SIDE);
    bandHeight = std::min(bandHeight, region.height);
    // Rounds up, so a remainder gets a tile of its own: a width of 1000 with tiles of 400 gives
    // (1000 + 399) / 400 = 3 columns, the last 200 wide.
    columns = (region.width + tileWidth - 1) / tileWidth;
    bands = (region.height + bandHeight - 1) / bandHeight;
  }
};

} // namespace

std::unique_ptr<Glyph> createGlyph(GlyphContext& context) {
  std::unique_ptr<Plugin> plugin(PluginLister::getPluginObject(GLYPH_NAME, &context));
  if (plugin == nullptr)
    throw std::runtime_error("no plug-in named \"" + GLYPH_NAME + "\" is registered");
  auto* glyph = dynamic_cast<Glyph*>(plugin.get());
  if (glyph == nullptr)
    throw std::runtime_error("the plug-in \"" + GLYPH_NAME + "\" is not a glyph");
  // Ownership moves only after the cast has succeeded; until then plugin deletes the object if
  // this function throws.
  plugin.release();
  return std::unique_ptr<Glyph>(glyph);
}

double setProjection(const Scene& scene, const RenderOptions& options) {
  const ViewBox view = fitView(scene.extent, options.width, options.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.left, view.right, view.bottom, view.top, -scene.depth, scene.depth);
  // Leaves the model-view as the current matrix, which drawNode relies on: its calls change
  // whichever matrix is current.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The horizontal scale stands for both directions: 800 pixels over 400 units gives 2.
  return options.width / (view.right - view.left);
}

void drawNode(GlGraphInputData& input, Glyph& glyph, node n, double pixelsPerUnit) {
  const Coord& position = input.getElementLayout()->getNodeValue(n);
  const Coord& scale = input.getElementSize()->getNodeValue(n);
  // Starting from the identity keeps one node's transform out of the next. OpenGL applies the last
  // call to the vertices first, so the unit shape is scaled, then turned, then moved to its place.
  glLoadIdentity();
  glTranslatef(position.x(), position.y(), position.z());
  glRotatef(static_cast<float>(input.getElementRotation()->getNodeValue(n)), 0, 0, 1);
  glScalef(scale.x(), scale.y(), scale.z());
  // A size may be negative, so the sides are compared by magnitude: 3 by -4 units at 10 pixels per
  // unit gives a level of detail of 40.
  const float lod =
      static_cast<float>(std::max(std::fabs(scale.x()), std::fabs(scale.y())) * pixelsPerUnit);
  glyph.draw(n, lod);
}

// Draws the region tile by tile in one offscreen context and hands it to sink as bands of RGBA
// rows, top to bottom. Only one band is held in memory at a time, so the picture may be far larger
// than the framebuffer.
void renderScene(const Scene& scene, const RenderOptions& options, const BandSink& sink) {
  const PixelRegion region = options.region.value_or(PixelRegion{0, 0, options.width, options.height});
  const Tiling tiling(region);
  // Sized for the largest tile; smaller ones at the right and bottom use part of it. Being
  // declared before the glyph and the labels, the context is destroyed after them.
  GlOffscreenContext context(unsigned(tiling.tileWidth), unsigned(tiling.bandHeight));
  GlGraphInputData input(scene.graph.get());
  GlyphContext glyphContext(&input);
  const std::unique_ptr<Glyph> glyph = createGlyph(glyphContext);

  // The view is fitted to the whole picture and not to the region, so a region shows the very
  // pixels it has in the full picture.
  const ViewBox view = fitView(scene.extent, options.width, options.height);
  const double unitsPerPixelX = (view.right - view.left) / options.width;
  const double unitsPerPixelY = (view.top - view.bottom) / options.height;
  const double pixelsPerUnit = 1 / unitsPerPixelX;
  const EdgeDrawing edges = layOutEdges(input, scene.directed, pixelsPerUnit);
  const SceneBoxes boxes = boxesOf(*scene.graph, input, edges, pixelsPerUnit);
  LabelLayer labels(scene, input, options);
  Selection everything;
  everyIndex(boxes.nodes.size(), everything.nodes);
  everyIndex(boxes.lines.size(), everything.lines);
  everyIndex(boxes.arrowheads.size(), everything.arrowheads);

  // The framebuffer holds colours premultiplied by their alpha, so that
  // translucent nodes over a translucent background composite right.
  const Color& b = options.background;
  const float alpha = b.getA() / 255.f;
  glClearColor(b.getR() / 255.f * alpha, b.getG() / 255.f * alpha, b.getB() / 255.f * alpha, alpha);
  // Without a depth test the order of drawing alone decides what covers what: edges, nodes, then
  // labels.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // Colours arrive not premultiplied and are multiplied by their alpha here, while alpha itself
  // enters with factor one: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. A single factor for both
  // would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const size_t tileCount = size_t(tiling.columns) * size_t(tiling.bands);
  Progress progress("drawing", boxes.nodes.size());
  size_t tilesDone = 0, nodesDrawn = 0;
  const auto nodeDrawn = [&] {
    ++nodesDrawn;
    // A node may be drawn in several tiles, so progress is counted in tiles and scaled to nodes:
    // with 100 nodes and 4 tiles, one tile done and 20 nodes drawn in the next give (100 + 20) / 4
    // = 30.
    progress.update(std::min(boxes.nodes.size(), (tilesDone * boxes.nodes.size() + nodesDrawn) / tileCount));
  };
  const size_t bandRow = size_t(region.width) * 4;
  std::vector<uint8_t> band(bandRow * size_t(tiling.bandHeight));
  Selection inBand, inTile;
  for (int top = 0; top < region.height; top += tiling.bandHeight) {
    const int rows = std::min(tiling.bandHeight, region.height - top);
    // Picture rows count down from the top; scene y goes up.
    const double windowTop = view.top - (region.y + top) * unitsPerPixelY;
    const double windowBottom = view.top - (region.y + top + rows) * unitsPerPixelY;
    inBand.narrow(boxes, everything, {view.left, windowBottom, view.right, windowTop});
    for (int left = 0; left < region.width; left += tiling.tileWidth) {
      const int columns = std::min(tiling.tileWidth, region.width - left);
      const double windowLeft = view.left + (region.x + left) * unitsPerPixelX;
      const double windowRight = view.left + (region.x + left + columns) * unitsPerPixelX;
      inTile.narrow(boxes, inBand, {windowLeft, windowBottom, windowRight, windowTop});
      glViewport(0, 0, columns, rows);
      glClear(GL_COLOR_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // The projection covers just the tile's window. A narrower last tile shrinks window and
      // viewport together, so the scale stays the same and tiles join without a seam.
      glOrtho(windowLeft, windowRight, windowBottom, windowTop, -scene.depth, scene.depth);
      glMatrixMode(GL_MODELVIEW);
      drawEdges(edges, inTile);
      // Reset for each tile, since nodeDrawn adds the finished tiles separately.
      nodesDrawn = 0;
      drawNodes(*scene.graph, input, *glyph, pixelsPerUnit, inTile.nodes, nodeDrawn);
      labels.draw(region.x + left, region.y + top, columns, rows);
      ++tilesDone;
      // The tile's rows go into the band bottom up, turned over below.
      context.readPixels(unsigned(columns), unsigned(rows), &band[size_t(left) * 4],
                         size_t(region.width));
    }
    // OpenGL returns the lowest row first, so rows are swapped end for end once all tiles of the
    // band are in: with 5 rows, 0 changes with 4 and 1 with 3, and 2 stays.
    for (int row = 0; row < rows / 2; ++row)
      std::swap_ranges(&band[size_t(row) * bandRow], &band[size_t(row + 1) * bandRow],
                       &band[size_t(rows - 1 - row) * bandRow]);
    // The next band overwrites this buffer, so sink has to use or copy the rows before it returns.
    // The last band may have fewer rows than the others.
    sink(band.data(), unsigned(rows));
  }
  labels.report(std::cerr);
}

} // namespace qvl::render
