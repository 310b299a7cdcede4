// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlDrawRecorder.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/OutlineBridges.h>

#include "PolygonTriangulation.h"
#include "StrokeRuns.h"

#include <algorithm>
#include <cassert>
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
  std::vector<float> vertices;   // (x, y, z) triples of GLU's triangles
  bool counterClockwise = false; // the inside lies left of the edges
  bool bridged = false;
  std::vector<bool> isBridge;
  // The outline's edges less its bridges, as runs of points: with bridges,
  // stretches of turned, the outline turned to start after a bridge so
  // that no run wraps round; without, the outline itself.
  std::vector<Coord> turned;
  struct Run {
    size_t first, count;
    bool closed;
  };
  std::vector<Run> runs;
  std::vector<render::StrokeRun> strokeRuns; // the runs, as edges of points
  std::vector<float> texCoords;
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

// Twice the signed area the outline encloses (counter-clockwise positive).
double twiceArea(const std::vector<Coord>& points) {
  double sum = 0;
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    sum += double(points[j].x()) * points[i].y() - double(points[i].x()) * points[j].y();
  return sum;
}

// The runs of a bridged outline's edges between its bridges, into
// work.turned and work.runs.
void findRuns(const std::vector<Coord>& points, OutlineWork& work) {
  const size_t n = points.size();
  const size_t start =
      size_t(std::find(work.isBridge.begin(), work.isBridge.end(), true) - work.isBridge.begin());
  assert(start < n && "a bridged outline has a bridge");
  // turned[j] is points[start + 1 + j], so edge start + 1 + j runs from
  // turned[j] to turned[j + 1]; the last edge, start itself, is a bridge, so
  // no run wraps past the end of turned.
  work.turned.resize(n);
  for (size_t j = 0; j < n; ++j)
    work.turned[j] = points[(start + 1 + j) % n];
  render::findStrokeRuns(work.isBridge, work.strokeRuns);
  work.runs.clear();
  for (const render::StrokeRun& run : work.strokeRuns) {
    const size_t first = (run.first + n - start - 1) % n, last = first + run.count;
    assert(last < n && "a run of turned ends before its last edge, a bridge");
    work.runs.push_back({first, run.count + 1, work.turned[first] == work.turned[last]});
  }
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
  work.counterClockwise = twiceArea(points) > 0;
  work.bridged = findBridgeEdges(points.data(), points.size(), work.isBridge);
  if (work.bridged)
    findRuns(points, work);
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
  const bool outlined = outlineSize > 0 && std::isfinite(outlineSize);
  // A convex outline: fill and border (or the fill's own edge) in one, a
  // triangle a side, with no need of triangles or bridges (a strictly
  // convex outline has none).
  if (textureName.empty() &&
      batch.addConvexPolygon(&points.front()[0], points.size(), fillColor, outlineColor,
                             outlined ? float(outlineSize) : 0))
    return;
  OutlineWork& work = workFor(points);
  const unsigned int texture = drawFill(batch, work);
  // An opaque border a pixel wide or more covers the fill's edge.
  if (!(outlined && outlineSize >= 1 && outlineColor.getA() == 255))
    drawFillEdge(batch, work, texture);
  if (outlined)
    drawOutline(batch, work);
}

unsigned int GlComplexPolygon::drawFill(GlDrawBatch& batch, OutlineWork& work) const {
  // Triangles as indices into the outline, or as new vertices from GLU.
  if (!work.simple) {
    if (work.tessellated == triangulation::Tessellated::OVER_BUDGET)
      warning() << "qvl: warning: an outline of " << points.size()
                << " points crosses itself too much to be filled; drawn unfilled" << std::endl;
    if (work.tessellated != triangulation::Tessellated::TRIANGLES)
      return 0;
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
  return texture;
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

// Only an outline that fills like a simple polygon has its inside on one
// known side of every edge; one that crosses itself keeps a plain edge.
void GlComplexPolygon::drawFillEdge(GlDrawBatch& batch, OutlineWork& work,
                                    unsigned int texture) const {
  if (!work.simple)
    return;
  if (!work.bridged) {
    // The fill's texture coordinates are the outline's, point for point.
    batch.addFillEdge(&points.front()[0], points.size(), true, work.counterClockwise, fillColor,
                      texture, texture != 0 ? work.texCoords.data() : nullptr);
    return;
  }
  if (texture != 0)
    mapTexture(&work.turned.front()[0], work.turned.size(), work.texCoords);
  for (const OutlineWork::Run& run : work.runs)
    batch.addFillEdge(&work.turned[run.first][0], run.count, run.closed, work.counterClockwise,
                      fillColor, texture, texture != 0 ? &work.texCoords[2 * run.first] : nullptr);
}

void GlComplexPolygon::drawOutline(GlDrawBatch& batch, OutlineWork& work) const {
  const auto width = float(outlineSize);
  if (!work.bridged) {
    batch.addPolyline(&points.front()[0], points.size(), true, outlineColor, width);
    return;
  }
  // Bridges to holes are no part of the border.
  for (const OutlineWork::Run& run : work.runs)
    batch.addPolyline(&work.turned[run.first][0], run.count, run.closed, outlineColor, width);
}

} // namespace qvl
