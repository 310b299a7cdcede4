// SPDX-License-Identifier: Apache-2.0
#include "VectorRenderer.h"

#include "EdgeDrawing.h"
#include "LabelLayer.h"
#include "Progress.h"
#include "Renderer.h"

#include <quorvel/GlDrawRecorder.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/OutlineBridges.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace qvl::render {

namespace {

using Matrix = std::array<float, 16>; // column-major, as OpenGL keeps it

// From a point under a model-view and projection to the image's pixels, as
// OpenGL's viewport transform over the whole image places it (y flipped, so
// that rows count from the top).
class PixelMap {
public:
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

  PlanePoint operator()(const Coord& p) const {
    const double x = m[0] * p.x() + m[4] * p.y() + m[8] * p.z() + m[12];
    const double y = m[1] * p.x() + m[5] * p.y() + m[9] * p.z() + m[13];
    const double w = m[3] * p.x() + m[7] * p.y() + m[11] * p.z() + m[15];
    return {(x / w + 1) * halfWidth, (1 - y / w) * halfHeight};
  }

  // The map of the plane z = 0, for an affine (orthographic) view.
  Affine plane() const {
    const double w = m[15];
    return {m[0] / w * halfWidth,   -m[1] / w * halfHeight,      m[4] / w * halfWidth,
            -m[5] / w * halfHeight, (m[12] / w + 1) * halfWidth, (1 - m[13] / w) * halfHeight};
  }

private:
  std::array<double, 16> m;
  double halfWidth, halfHeight;
};

Matrix currentMatrix(GLenum which) {
  Matrix matrix;
  glGetFloatv(which, matrix.data());
  return matrix;
}

constexpr Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Hands every polygon the entity draws to the writer, in pixels.
class PolygonRecorder final : public GlDrawRecorder {
public:
  PolygonRecorder(VectorWriter& writer, int width, int height)
      : writer(writer), width(width), height(height) {}

  void recordPolygon(const GlPolygonRecord& record) override {
    const PixelMap map(record.projection, record.modelView, width, height);
    outline.clear();
    Coord min = record.points.front(), max = min;
    for (const Coord& p : record.points) {
      const PlanePoint pixel = map(p);
      if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y))
        return;
      outline.push_back(pixel);
      for (unsigned int i = 0; i < 2; ++i) {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
      }
    }
    // The image's unit square onto the points' bounding box, its top row
    // along the largest y, then into pixels.
    const Affine plane = map.plane();
    const double boxWidth = max.x() - min.x(), boxHeight = max.y() - min.y();
    const PlanePoint origin = plane({min.x(), max.y()});
    const Affine textureMap{plane.a * boxWidth,   plane.b * boxWidth, -plane.c * boxHeight,
                            -plane.d * boxHeight, origin.x,           origin.y};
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
void writeEdges(const EdgeDrawing& edges, const PixelMap& map, VectorWriter& writer) {
  for (const EdgeLine& edge : edges.lines) {
    const PlanePoint line[] = {pixelOf(map, edge.segment.from), pixelOf(map, edge.segment.to)};
    writer.edge({line, edge.color, edge.width, {}});
  }
  for (const EdgeArrowhead& head : edges.arrowheads) {
    const PlanePoint triangle[] = {pixelOf(map, head.triangle.tip),
                                   pixelOf(map, head.triangle.left),
                                   pixelOf(map, head.triangle.right)};
    writer.edge({{}, head.color, 0, triangle});
  }
}

} // namespace

void renderVector(const Scene& scene, const DrawOptions& options, VectorWriter& writer) {
  GlOffscreenContext context(1, 1);
  GlGraphInputData input(scene.graph.get());
  GlyphContext glyphContext(&input);
  const std::unique_ptr<Glyph> glyph = createGlyph(glyphContext);
  const double pixelsPerUnit = setProjection(scene, options);
  const Graph& graph = *scene.graph;
  writeEdges(layOutEdges(input, scene.directed, pixelsPerUnit, scene.arrowEnds),
             PixelMap(currentMatrix(GL_PROJECTION_MATRIX), IDENTITY, options.width, options.height),
             writer);
  PolygonRecorder recorder(writer, options.width, options.height);
  const GlDrawRecorder::Scope recording(&recorder);
  const std::vector<node>& nodes = graph.nodeList();
  Progress progress("drawing", nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    writer.beginNode(i < scene.nodeIds.size() ? scene.nodeIds[i] : "#" + std::to_string(i));
    drawNode(input, *glyph, nodes[i], pixelsPerUnit);
    writer.endNode();
    progress.update(i + 1);
  }
  const LabelLayer labels(scene, input, options);
  const std::string fontFamily = labels.fontFamily();
  for (const LabelLayer::PlacedLabel& label : labels.placedLabels())
    writer.label({label.text,
                  {label.x, label.y},
                  fontFamily,
                  labels.fontFile(),
                  label.pixelSize,
                  label.color,
                  label.run.glyphs,
                  label.run.rightToLeft});
  labels.report(std::cerr);
  writer.finish();
}

} // namespace qvl::render
