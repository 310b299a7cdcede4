#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/OutlineBridges.h>

#include "PolygonTriangulation.h"

#include <GL/gl.h>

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

// Sets the line width only when it changes: even an unchanged width ends
// Mesa's batch of vertices.
void setLineWidth(GLfloat width) {
  GLfloat current = 0;
  glGetFloatv(GL_LINE_WIDTH, &current);
  if (current != width)
    glLineWidth(width);
}

// Up to this many points, separate triangles and segments, which Mesa
// batches across polygons, beat the fewer vertices of a fan and a loop.
constexpr size_t kBatchedPoints = 4;

// Whether the triangles are a fan around the first one's first corner, each
// starting where the previous one ended.
bool isFan(const std::vector<uint32_t>& triangles) {
  for (size_t t = 3; t < triangles.size(); t += 3)
    if (triangles[t] != triangles[0] || triangles[t + 1] != triangles[t - 1])
      return false;
  return true;
}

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
  drawFill();
  drawOutline();
}

void GlComplexPolygon::drawFill() const {
  FillBuffers& buffers = fillBuffers();
  // Triangles as indices into the outline, or as new vertices from GLU.
  const bool simple = triangulation::earClip(points.data(), points.size(), buffers.indices);
  if (!simple && !triangulation::tessellate(points.data(), points.size(), buffers.vertices))
    return;
  const float* vertices = simple ? &points.front()[0] : buffers.vertices.data();
  const size_t vertexCount = simple ? points.size() : buffers.vertices.size() / 3;
  const unsigned int texture =
      textureName.empty() ? 0 : GlTextureManager::instance().getTexture(textureName);
  GLint previousTexture = 0;
  if (texture != 0) {
    mapTexture(vertices, vertexCount, buffers.texCoords);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
  }
  // Immediate mode, separate triangles, the colour set inside glBegin: so
  // Mesa keeps gathering the vertices of consecutive polygons into one draw.
  // A fan or strip, or a colour changed outside glBegin, ends the batch;
  // client-side arrays are copied on every call.
  const float* texCoords = buffers.texCoords.data();
  const auto emit = [&](size_t i) {
    if (texture != 0)
      glTexCoord2fv(texCoords + 2 * i);
    glVertex3fv(vertices + 3 * i);
  };
  const std::vector<uint32_t>& indices = buffers.indices;
  const bool fan = simple && points.size() > kBatchedPoints && isFan(indices);
  glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLES);
  glColor4ub(fillColor.getR(), fillColor.getG(), fillColor.getB(), fillColor.getA());
  if (fan) {
    emit(indices[0]);
    emit(indices[1]);
    for (size_t t = 2; t < indices.size(); t += 3)
      emit(indices[t]);
  } else if (simple)
    for (const uint32_t i : indices)
      emit(i);
  else
    for (size_t i = 0; i < vertexCount; ++i)
      emit(i);
  glEnd();
  if (texture != 0) {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
  }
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

void GlComplexPolygon::drawOutline() const {
  if (!(outlineSize > 0))
    return;
  const auto width = GLfloat(outlineSize);
  setLineWidth(width);
  // Separate segments rather than a loop for small outlines, for the same
  // batching as the fill; they light the same pixels. Bridges to holes are
  // no part of the border: such an outline is drawn as segments without them.
  thread_local std::vector<bool> isBridge;
  const bool bridged = findBridgeEdges(points.data(), points.size(), isBridge);
  const bool loop = points.size() > kBatchedPoints && !bridged;
  glBegin(loop ? GL_LINE_LOOP : GL_LINES);
  glColor4ub(outlineColor.getR(), outlineColor.getG(), outlineColor.getB(), outlineColor.getA());
  for (size_t i = 0; i < points.size(); ++i) {
    if (bridged && isBridge[i])
      continue;
    glVertex3fv(&points[i][0]);
    if (!loop)
      glVertex3fv(&points[i + 1 < points.size() ? i + 1 : 0][0]);
  }
  glEnd();
  // Wide lines are drawn as separate rectangles; a square at each corner
  // fills the notch between two of them.
  if (width > 2) {
    glPointSize(width);
    glBegin(GL_POINTS);
    for (const Coord& p : points)
      glVertex3fv(&p[0]);
    glEnd();
  }
}

} // namespace qvl
