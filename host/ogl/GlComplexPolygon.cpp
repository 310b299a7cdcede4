// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlDrawRecorder.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/Diagnostics.h>
#include <quorvel/OutlineBridges.h>

#include "PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvl {
namespace detail {

// What the fill and the border make of an outline, kept per thread for the
// last outline drawn: nodes that share a shape (a property default, say) are
// triangulated once, and drawing many polygons allocates nothing once the
// buffers have grown.
struct OutlineWork {
  std::vector<Coord> points; // the outline the rest is for
  bool known = false;
  bool simple = false; // indices into points, else vertices
  triangulation::Tessellated tessellated = triangulation::Tessellated::TRIANGLES;
  std::vector<uint32_t> indices;
  std::vector<float> vertices; // (x, y, z) triples of GLU's triangles
  bool bridged = false;
  std::vector<bool> isBridge;
  std::vector<float> texCoords;
  std::vector<Coord> run; // a border's run between bridges
};

} // namespace detail

namespace {

using detail::OutlineWork;

static_assert(sizeof(Coord) == 3 * sizeof(float), "outlines are handed to OpenGL as float triples");

GlComplexPolygon::DrawObserver& drawObserver() {
  static GlComplexPolygon::DrawObserver observer;
  return observer;
}

bool samePoints(const std::vector<Coord>& a, const std::vector<Coord>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Coord)) == 0;
}

// The work for points, done now unless it is the last outline's.
OutlineWork& workFor(const std::vector<Coord>& points) {
  thread_local OutlineWork work;
  if (work.known && samePoints(work.points, points))
    return work;
  work.points = points;
  work.simple = triangulation::triangulateSimple(points.data(), points.size(), work.indices);
  if (!work.simple)
    work.tessellated = triangulation::tessellate(points.data(), points.size(), work.vertices);
  work.bridged = findBridgeEdges(points.data(), points.size(), work.isBridge);
  work.known = true;
  return work;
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
  OutlineWork& work = workFor(points);
  // A convex outline with a border: fill and border in one, a triangle a side.
  if (outlineSize > 0 && textureName.empty() && !work.bridged &&
      batch.addConvexPolygon(&points.front()[0], points.size(), fillColor, outlineColor,
                             float(outlineSize)))
    return;
  drawFill(batch, work);
  drawOutline(batch, work);
}

void GlComplexPolygon::drawFill(GlDrawBatch& batch, OutlineWork& work) const {
  // Triangles as indices into the outline, or as new vertices from GLU.
  if (!work.simple) {
    if (work.tessellated == triangulation::Tessellated::OVER_BUDGET)
      warning() << "qvl: warning: an outline of " << points.size()
                << " points crosses itself too much to be filled; drawn unfilled" << std::endl;
    if (work.tessellated != triangulation::Tessellated::TRIANGLES)
      return;
  }
  const float* vertices = work.simple ? &points.front()[0] : work.vertices.data();
  const size_t vertexCount = work.simple ? points.size() : work.vertices.size() / 3;
  const unsigned int texture =
      textureName.empty() ? 0 : GlTextureManager::instance().getTexture(textureName);
  if (texture != 0)
    mapTexture(vertices, vertexCount, work.texCoords);
  batch.addTriangles(vertices, vertexCount, work.simple ? work.indices.data() : nullptr,
                     work.simple ? work.indices.size() : 0, fillColor, texture,
                     texture != 0 ? work.texCoords.data() : nullptr);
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

void GlComplexPolygon::drawOutline(GlDrawBatch& batch, OutlineWork& work) const {
  if (!(outlineSize > 0))
    return;
  const auto width = float(outlineSize);
  if (!work.bridged) {
    batch.addPolyline(&points.front()[0], points.size(), true, outlineColor, width);
    return;
  }
  // Bridges to holes are no part of the border: it is drawn as the runs of
  // edges between them, starting after a bridge so that no run wraps round.
  std::vector<Coord>& run = work.run;
  const auto drawRun = [&] {
    if (run.size() > 1)
      batch.addPolyline(&run.front()[0], run.size(), run.front() == run.back(), outlineColor,
                        width);
    run.clear();
  };
  const std::vector<bool>& isBridge = work.isBridge;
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
