#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlDrawRecorder.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/Diagnostics.h>
#include <quorvel/OutlineBridges.h>

#include "PolygonTriangulation.h"

#include <algorithm>
#include <cmath>

namespace qvl {
namespace {

static_assert(sizeof(Coord) == 3 * sizeof(float), "outlines are handed to OpenGL as float triples");

GlComplexPolygon::DrawObserver& drawObserver() {
  static GlComplexPolygon::DrawObserver observer;
  return observer;
}

// Per-thread buffers of the fill, kept between draws so that drawing many
// polygons allocates nothing once they have grown.
struct FillBuffers {
  std::vector<uint32_t> indices;
  std::vector<float> vertices;
  std::vector<float> texCoords;
};

FillBuffers& fillBuffers() {
  thread_local FillBuffers buffers;
  return buffers;
}

} // namespace

GlComplexPolygon::GlComplexPolygon(const std::vector<Coord>& coords, Color fillColor,
                                   Color outlineColor, int polygonEdgesType,
                                   const std::string& textureName)
    : points(coords), fillColor(fillColor), outlineColor(outlineColor),
      polygonEdgesType(polygonEdgesType), textureName(textureName) {
  if (points.empty())
    return;
  boundingBox = BoundingBox(points.front(), points.front());
  for (const Coord& p : points)
    for (unsigned int i = 0; i < 3; ++i) {
      finite = finite && std::isfinite(p[i]);
      boundingBox[0][i] = std::min(boundingBox[0][i], p[i]);
      boundingBox[1][i] = std::max(boundingBox[1][i], p[i]);
    }
}

GlComplexPolygon::~GlComplexPolygon() = default;

void GlComplexPolygon::setOutlineSize(double size) {
  outlineSize = size;
}

void GlComplexPolygon::setDrawObserver(DrawObserver observer) {
  drawObserver() = std::move(observer);
}

void GlComplexPolygon::draw(float, Camera*) {
  if (const DrawObserver& observer = drawObserver())
    observer(*this);
  if (points.size() < 3 || !finite)
    return;
  if (GlDrawRecorder* recorder = GlDrawRecorder::current()) {
    recorder->record(points, fillColor, outlineColor, outlineSize, textureName);
    return;
  }
  GlDrawBatch& batch = GlDrawBatch::current();
  batch.loadModelView();
  drawFill(batch);
  drawOutline(batch);
}

void GlComplexPolygon::drawFill(GlDrawBatch& batch) const {
  FillBuffers& buffers = fillBuffers();
  // Triangles as indices into the outline, or as new vertices from GLU.
  const bool simple = triangulation::earClip(points.data(), points.size(), buffers.indices);
  if (!simple) {
    const triangulation::Tessellated result =
        triangulation::tessellate(points.data(), points.size(), buffers.vertices);
    if (result == triangulation::Tessellated::OVER_BUDGET)
      warning() << "qvl: warning: an outline of " << points.size()
                << " points crosses itself too much to be filled; drawn unfilled" << std::endl;
    if (result != triangulation::Tessellated::TRIANGLES)
      return;
  }
  const float* vertices = simple ? &points.front()[0] : buffers.vertices.data();
  const size_t vertexCount = simple ? points.size() : buffers.vertices.size() / 3;
  const unsigned int texture =
      textureName.empty() ? 0 : GlTextureManager::instance().getTexture(textureName);
  if (texture != 0)
    mapTexture(vertices, vertexCount, buffers.texCoords);
  batch.addTriangles(vertices, vertexCount, simple ? buffers.indices.data() : nullptr,
                     simple ? buffers.indices.size() : 0, fillColor, texture,
                     texture != 0 ? buffers.texCoords.data() : nullptr);
}

// The image covers the bounding box, upright: its top row along the box's
// largest y.
void GlComplexPolygon::mapTexture(const float* vertices, size_t count,
                                  std::vector<float>& texCoords) const {
  const Coord& min = boundingBox[0];
  const Coord& max = boundingBox[1];
  const float width = max.x() - min.x(), height = max.y() - min.y();
  const float sx = width > 0 ? 1 / width : 0, sy = height > 0 ? 1 / height : 0;
  texCoords.resize(2 * count);
  for (size_t i = 0; i < count; ++i, vertices += 3) {
    texCoords[2 * i] = (vertices[0] - min.x()) * sx;
    texCoords[2 * i + 1] = (max.y() - vertices[1]) * sy;
  }
}

void GlComplexPolygon::drawOutline(GlDrawBatch& batch) const {
  if (!(outlineSize > 0))
    return;
  const auto width = float(outlineSize);
  thread_local std::vector<bool> isBridge;
  if (!findBridgeEdges(points.data(), points.size(), isBridge)) {
    batch.addPolyline(&points.front()[0], points.size(), true, outlineColor, width);
    return;
  }
  // Bridges to holes are no part of the border: it is drawn as the runs of
  // edges between them, starting after a bridge so that no run wraps round.
  thread_local std::vector<Coord> run;
  const auto drawRun = [&] {
    if (run.size() > 1)
      batch.addPolyline(&run.front()[0], run.size(), run.front() == run.back(), outlineColor,
                        width);
    run.clear();
  };
  const size_t n = points.size();
  size_t start = 0;
  while (!isBridge[start])
    ++start;
  for (size_t k = 1; k <= n; ++k) {
    const size_t e = (start + k) % n;
    if (isBridge[e]) {
      drawRun();
      continue;
    }
    if (run.empty())
      run.push_back(points[e]);
    run.push_back(points[(e + 1) % n]);
  }
  drawRun();
}

} // namespace qvl
