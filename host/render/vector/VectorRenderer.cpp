// SPDX-License-Identifier: Apache-2.0
#include "VectorRenderer.h"

#include "EdgeDrawing.h"
#include "LabelLayer.h"
#include "Legend.h"
#include "LineDashes.h"
#include "Progress.h"
#include "Renderer.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/GlDrawRecorder.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/OutlineBridges.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace qvl::render {

namespace {

using Matrix = std::array<float, 16>; // column-major, as OpenGL keeps it

// From a point under a model-view and projection to the image's pixels, as
// OpenGL's viewport transform over the whole image places it (y flipped, so
// that rows count from the top).
class PixelMap {
public:
  // Multiplies projection by modelView once, in double, so that mapping a point is a single matrix
  // product. Element (row, column) sits at column * 4 + row in both factors and in the result.
  PixelMap(const Matrix& projection, const Matrix& modelView, int width, int height)
      : halfWidth(width / 2.0), halfHeight(height / 2.0) {
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
          sum += double(projection[k * 4 + row]) * modelView[column * 4 + k];
        m[column * 4 + row] = sum;
      }
  }

  // Computes clip x, y and w, leaving out depth, then divides by w and scales -1..1 to the
  // picture. At 200 x 100 pixels, normalised (0, 0) lands on (100, 50) and (-1, 1) on (0, 0). A w
  // of zero gives a result that is not finite, which recordPolygon() tests for.
  PlanePoint operator()(const Coord& p) const {
    const double x = m[0] * p.x() + m[4] * p.y() + m[8] * p.z() + m[12];
    const double y = m[1] * p.x() + m[5] * p.y() + m[9] * p.z() + m[13];
    const double w = m[3] * p.x() + m[7] * p.y() + m[11] * p.z() + m[15];
    return {(x / w + 1) * halfWidth, (1 - y / w) * halfHeight};
  }

  // The map of the plane z = 0, for an affine (orthographic) view.
  Affine plane() const {
    // In an affine view w is the same for every point, so it can be divided out of the
    // coefficients once. Under perspective, m[3] and m[7] would matter too and no Affine could
    // hold the map.
    const double w = m[15];
    return {m[0] / w * halfWidth,   -m[1] / w * halfHeight,      m[4] / w * halfWidth,
            -m[5] / w * halfHeight, (m[12] / w + 1) * halfWidth, (1 - m[13] / w) * halfHeight};
  }

private:
  std::array<double, 16> m;
  double halfWidth, halfHeight;
};

// Reads the state of the current OpenGL context, so a context must exist and the projection must
// be set before the call.
Matrix currentMatrix(GLenum which) {
  Matrix matrix;
  glGetFloatv(which, matrix.data());
  return matrix;
}

// The model-view for points that are already in scene coordinates: edges, clusters and node
// strokes.
constexpr Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Hands every polygon the entity draws to the writer, in pixels.
class PolygonRecorder final : public GlDrawRecorder {
public:
  PolygonRecorder(VectorWriter& writer, int width, int height)
      : writer(writer), width(width), height(height) {}

  // Called while drawNode() runs, once per polygon, with the matrices in force at that moment. It
  // expects at least one point. The outline and bridges buffers are reused between calls, which
  // works because the writer borrows them only for the length of polygon().
  void recordPolygon(const GlPolygonRecord& record) override {
    const PixelMap map(record.projection, record.modelView, width, height);
    outline.clear();
    Coord min = record.points.front(), max = min;
    for (const Coord& p : record.points) {
      const PlanePoint pixel = map(p);
      // One point that cannot be placed drops the whole polygon, since leaving out the point alone
      // would change the shape.
      if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y))
        return;
      outline.push_back(pixel);
      // The box is taken in the polygon's own coordinates, before the matrices, so a rotated
      // node's texture turns with it.
      for (unsigned int i = 0; i < 2; ++i) {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
      }
    }
    // The image's unit square onto the points' bounding box, its top row
    // along the largest y, then into pixels.
    const Affine plane = map.plane();
    // Image point (u, v) goes to (min.x + u * boxWidth, max.y - v * boxHeight). For a box from
    // (-1, -1) to (1, 1), (0, 0) goes to (-1, 1) and (1, 1) to (1, -1). Hence the minus signs on
    // the c and d terms.
    const double boxWidth = max.x() - min.x(), boxHeight = max.y() - min.y();
    const PlanePoint origin = plane({min.x(), max.y()});
    const Affine textureMap{plane.a * boxWidth,   plane.b * boxWidth, -plane.c * boxHeight,
                            -plane.d * boxHeight, origin.x,           origin.y};
    // Edge numbers found on the scene points hold for the outline too, because the loop above
    // pushed exactly one pixel per point.
    const bool bridged = findBridgeEdges(record.points.data(), record.points.size(), bridges);
    writer.polygon({outline, record.fillColor, record.textureName, textureMap, record.outlineColor,
                    record.outlineSize, bridged ? &bridges : nullptr});
  }

private:
  VectorWriter& writer;
  int width, height;
  std::vector<PlanePoint> outline;
  std::vector<bool> bridges;
};

PlanePoint pixelOf(const PixelMap& map, const std::array<double, 3>& p) {
  return map(Coord(float(p[0]), float(p[1]), float(p[2])));
}

// The edges as the PNG draws them: every line, then every arrowhead.
void writeEdges(const EdgeDrawing& edges, const std::vector<LineStyle>& styles, const PixelMap& map,
                VectorWriter& writer) {
  // Both buffers are refilled for each edge, to save an allocation per line.
  std::vector<ScenePoint> points;
  std::vector<PlanePoint> line;
  for (std::size_t i = 0; i < edges.lines.size(); ++i) {
    const EdgeLine& edge = edges.lines[i];
    edges.pointsOf(edge, points);
    line.resize(points.size());
    std::transform(points.begin(), points.end(), line.begin(),
                   [&](const ScenePoint& p) { return pixelOf(map, p); });
    // The arrowhead is left empty here: arrowheads follow in their own loop, so no later line is
    // painted over one. Lines past the end of styles are solid.
    writer.edge({line,
                 edge.color,
                 edge.width,
                 {},
                 i < styles.size() ? dashArrayOf(styles[i]) : std::span<const double>()});
  }
  for (const EdgeArrowhead& head : edges.arrowheads) {
    const PlanePoint triangle[] = {pixelOf(map, head.triangle.tip),
                                   pixelOf(map, head.triangle.left),
                                   pixelOf(map, head.triangle.right)};
    // No line and width 0: only the filled triangle is drawn.
    writer.edge({{}, head.color, 0, triangle});
  }
}

// A filled rectangle of the picture's pixels (y down), as a writer fills an
// arrowhead.
void writeBox(const PlaneBox& box, Color color, VectorWriter& writer) {
  // The corners are already pixels and go to the writer without a PixelMap.
  const PlanePoint corners[] = {{box.min.x, box.min.y},
                                {box.max.x, box.min.y},
                                {box.max.x, box.max.y},
                                {box.min.x, box.max.y}};
  writer.edge({{}, color, 0, corners});
}

// The legend over everything else: its panel, its swatches, its rows' text.
void writeLegend(const Legend& legend, VectorWriter& writer) {
  if (legend.empty())
    return;
  const PlaneBox& panel = legend.panel();
  writeBox(panel, LEGEND_FRAME, writer);
  // Painting the inset panel over the full frame leaves a border one pixel wide: a panel from (10,
  // 10) to (110, 60) is filled from (11, 11) to (109, 59).
  writeBox({{panel.min.x + 1, panel.min.y + 1}, {panel.max.x - 1, panel.max.y - 1}}, LEGEND_PANEL,
           writer);
  for (const Legend::Row& row : legend.entries())
    if (row.swatch)
      writeBox(row.swatchBox, *row.swatch, writer);
  // Kept in a local because each label only views the string.
  const std::string family = legend.fontFamily();
  for (const Legend::Row& row : legend.entries())
    writer.label({row.text,
                  {row.x, row.y},
                  family,
                  legend.fontFile(),
                  LEGEND_FONT_SIZE,
                  LEGEND_TEXT,
                  row.run.glyphs,
                  row.run.rightToLeft});
}

// The density layer as an image of at most DensityPicture::HELD_PIXELS
// pixels, straight alpha.
PngImage densityImage(const Scene& scene, const GlGraphInputData& input, const EdgeDrawing& edges,
                      const DrawOptions& options, std::optional<DensityPicture>& layer) {
  // The scale applies to both sides, hence the square root: a picture with four times HELD_PIXELS
  // gets 0.5, and a smaller one stays at 1. The product is taken in double because two large int
  // sides could overflow.
  const double pixels = double(options.width) * double(options.height);
  const double scale = std::min(1.0, std::sqrt(double(DensityPicture::HELD_PIXELS) / pixels));
  // Left empty when the picture has no density layer; the caller tests layer, not the returned
  // image.
  layer = densityLayer(scene, input, edges, options, scale);
  if (!layer)
    return {};
  // Rounds up and never below 1, so a very thin picture still gives an image with pixels.
  const auto side = [scale](int p) { return std::max(1, int(std::ceil(p * scale))); };
  PngImage image(unsigned(side(options.width)), unsigned(side(options.height)), 0);
  std::vector<float> scratch;
  layer->underlay(0, 0, int(image.width), int(image.height), image.pixels.data(),
                  std::size_t(image.width) * 4, scratch);
  // Divides colour by alpha, rounded, to go from premultiplied to straight: 64 at alpha 128
  // becomes (16320 + 64) / 128 = 128. Alpha 0 has nothing to divide by and 255 would change
  // nothing. The cap at 255 covers a channel larger than its alpha.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    if (const unsigned alpha = image.pixels[i + 3]; alpha > 0 && alpha < 255)
      for (std::size_t c = 0; c < 3; ++c)
        image.pixels[i + c] =
            uint8_t(std::min(255u, (image.pixels[i + c] * 255 + alpha / 2) / alpha));
  return image;
}

// The outlines the host strokes of node n, in pixels, as unfilled polygons
// of the node's group.
void writeStrokes(const GlGraphInputData& input, node n, const NodeStroke& stroke,
                  const PixelMap& map, VectorWriter& writer) {
  // A graph without this property gives null, and the empty list then stands in for the node's
  // coordinates.
  const auto* coords = input.getGraph()->getProperty<CoordVectorProperty>("viewCoords");
  const CoordList none;
  std::vector<PlanePoint> pixels;
  forEachStrokedOutline(
      stroke, coords != nullptr ? coords->getNodeValue(n) : none,
      input.getElementLayout()->getNodeValue(n), input.getElementSize()->getNodeValue(n),
      input.getElementRotation()->getNodeValue(n), [&](std::span<const PlanePoint> outline) {
        pixels.resize(outline.size());
        std::transform(outline.begin(), outline.end(), pixels.begin(),
                       [&](PlanePoint p) { return map(Coord(float(p.x), float(p.y), 0)); });
        // The transparent fill keeps the node's own painting visible beneath, and with no texture
        // the empty Affine is not used.
        writer.polygon({pixels, Color(0, 0, 0, 0), "", Affine{}, stroke.color, stroke.width,
                        nullptr, dashArrayOf(stroke.style)});
      });
}

// The clusters' boxes, in pixels, beneath everything else.
void writeClusters(const Scene& scene, const PixelMap& map, VectorWriter& writer) {
  // Boxes are written in the scene's order without sorting, so scene.clusters must already list
  // enclosing clusters first, and each must have its box set.
  for (const ClusterRecord& cluster : scene.clusters) {
    const std::array<double, 4>& box = *cluster.box;
    // The corners go round the rectangle; swapping two would make the outline cross itself.
    const PlanePoint corners[] = {
        map(Coord(float(box[0]), float(box[1]), 0)), map(Coord(float(box[2]), float(box[1]), 0)),
        map(Coord(float(box[2]), float(box[3]), 0)), map(Coord(float(box[0]), float(box[3]), 0))};
    writer.cluster(cluster.name,
                   {corners, cluster.fill.value_or(Color(0, 0, 0, 0)), "", Affine{}, cluster.border,
                    cluster.borderWidth, nullptr, dashArrayOf(cluster.borderStyle)});
  }
}

// The edges, or for a density picture the density layer in their place and
// the arrowheads drawn over it; returns whether the picture is one.
bool writeEdgesOrDensity(const Scene& scene, const GlGraphInputData& input,
                         const DrawOptions& options, const EdgeDrawing& edges, double pixelsPerUnit,
                         VectorWriter& writer) {
  std::optional<DensityPicture> layer;
  const PngImage image = densityImage(scene, input, edges, options, layer);
  const PixelMap map(currentMatrix(GL_PROJECTION_MATRIX), IDENTITY, options.width, options.height);
  if (!layer) {
    writeEdges(edges, scene.edgeStyles, map, writer);
    return false;
  }
  writer.raster(image);
  // Holds arrowheads only, so writeEdges() writes no lines here and the edge styles go unread.
  EdgeDrawing overDensity;
  std::copy_if(
      edges.arrowheads.begin(), edges.arrowheads.end(), std::back_inserter(overDensity.arrowheads),
      [&](const EdgeArrowhead& head) { return drawnOverDensity(input, head, pixelsPerUnit); });
  writeEdges(overDensity, scene.edgeStyles, map, writer);
  return true;
}

} // namespace

void renderVector(const Scene& scene, const DrawOptions& options, VectorWriter& writer) {
  // Declared first and so destroyed last, after the input and glyph objects. One pixel is enough
  // because the picture's size comes from options, not from the context.
  GlOffscreenContext context(1, 1);
  GlGraphInputData input(scene.graph.get());
  GlyphContext glyphContext(&input);
  const std::unique_ptr<Glyph> glyph = createGlyph(glyphContext);
  // Must run before any currentMatrix() call below, as the maps are built from the projection it
  // sets.
  const double pixelsPerUnit = setProjection(scene, options);
  const Graph& graph = *scene.graph;
  writeClusters(
      scene, PixelMap(currentMatrix(GL_PROJECTION_MATRIX), IDENTITY, options.width, options.height),
      writer);
  // Laid out once and shared, so that labels are placed against the same edges that were drawn.
  const EdgeDrawing edges = layOutEdges(input, scene.directed, pixelsPerUnit, scene.arrowEnds);
  const bool density = writeEdgesOrDensity(scene, input, options, edges, pixelsPerUnit, writer);
  PolygonRecorder recorder(writer, options.width, options.height);
  // From here to the end of the function, polygons drawn through the library reach the writer by
  // way of recorder.
  const GlDrawRecorder::Scope recording(&recorder);
  const std::vector<node>& nodes = graph.nodeList();
  Progress progress("drawing", nodes.size());
  // Walks nodeStrokes alongside the nodes, so the strokes must be sorted by node index. With
  // strokes on nodes 2 and 5, the iterator waits at 5 from i = 3 on. Only the first entry for a
  // node is written.
  auto stroke = scene.nodeStrokes.begin();
  const PixelMap pixels(currentMatrix(GL_PROJECTION_MATRIX), IDENTITY, options.width,
                        options.height);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Skipping leaves the stroke iterator behind; the loop before the next drawn node's strokes
    // catches it up.
    if (density && drawnAsPoint(input, nodes[i], pixelsPerUnit)) {
      progress.update(i + 1);
      continue; // its ink is in the density layer
    }
    writer.beginNode(i < scene.nodeIds.size() ? scene.nodeIds[i] : "#" + std::to_string(i));
    // Its polygons arrive through recordPolygon(), which is why it must stand between beginNode()
    // and endNode().
    drawNode(input, *glyph, nodes[i], pixelsPerUnit);
    while (stroke != scene.nodeStrokes.end() && stroke->node < i)
      ++stroke;
    // After drawNode(), so that the strokes lie over the node's fill and inside its group.
    if (stroke != scene.nodeStrokes.end() && stroke->node == i)
      writeStrokes(input, nodes[i], *stroke, pixels, writer);
    writer.endNode();
    progress.update(i + 1);
  }
  const LabelLayer labels(scene, input, options, edges);
  for (const LabelLayer::PlacedLabel& label : labels.placedLabels())
    writer.label({label.text,
                  {label.x, label.y},
                  label.fontFamily,
                  label.fontFile,
                  label.pixelSize,
                  label.color,
                  label.run.glyphs,
                  label.run.rightToLeft,
                  label.halo});
  labels.report(std::cerr);
  // Last, to cover the labels as well. Its boxes reach the writer as edge() calls after label()
  // calls, so a writer has to accept that order.
  writeLegend(Legend(scene, options), writer);
  writer.finish();
}

} // namespace qvl::render
