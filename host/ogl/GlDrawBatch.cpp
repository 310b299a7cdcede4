// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlDrawBatch.h>

#include <EGL/egl.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace qvl {
namespace {

using Point = std::array<float, 2>;

uint32_t withAlpha(Color color, float coverage) {
  const auto alpha = uint32_t(std::lround(color.getA() * coverage));
  return uint32_t(color.getR()) | uint32_t(color.getG()) << 8 | uint32_t(color.getB()) << 16 |
         alpha << 24;
}

Point unitNormal(const Point& from, const Point& to) {
  const float dx = to[0] - from[0], dy = to[1] - from[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  return {-dy / length, dx / length};
}

// How far along a corner's bisector its offset goes, in units of the
// offset's width, given the cosine of half the corner's turn: 1 / cosine,
// which keeps both sides at that width, at most MITER_LIMIT (a cosine at or
// below 1 / MITER_LIMIT, or not a number, takes the limit). The cosine is
// half the length of the sum of the two sides' unit normals: never negative,
// where a dot product with the bisector rounds to below 0 at a turn within a
// hundredth of a degree of straight back.
float mitreStretch(float cosine) {
  return cosine > 1 / GlDrawBatch::MITER_LIMIT ? 1 / cosine : GlDrawBatch::MITER_LIMIT;
}

// Every run is drawn with this program. A vertex carries two colours, over
// (a line's or a border's) and under (a fill's), and four numbers: three
// signed distances in pixels and a reach w. A texture run fills with under
// modulated by the texture at the first two numbers, covering
// min(z + 1/2, 1) of the pixel for the third number z (far inside, but on a
// fill's edge band). Otherwise d, the least of the three distances, is how
// far the pixel's centre lies inside (d > 0) or outside the region under
// fills, and from the middle of the line over draws: over covers
// min(w - |d|, 2w - 1), clamped to [0, 1], of the pixel (the overlap of the
// pixel with a line w - 1/2 pixels wide on each side of the middle, across
// it; the second term for lines thinner than a pixel), under covers the rest
// of the pixel's part inside, min(d + 1/2, 1). Where over is clear and w is
// not 0, under covers the whole of every pixel whose centre lies inside (to
// within 1/64 of a pixel, so that rounding in the distances cannot flip a
// pixel centred on the edge), and fades over half a pixel outside: so fills
// that meet along an edge leave no seam between them. Plain fills are far
// inside with over clear, lines have under clear, a fill's edge band has
// over clear, w 0 and d falling from 0 at the fill's edge to -1/2, and a
// convex polygon's triangle has the distances to its own side and its two
// neighbours, so that its border and fill come in one. A triangle has one
// pair of colours (its last vertex's).
constexpr const char* VERTEX_SHADER = R"(#version 130
in vec4 under;
flat out vec4 over;
flat out vec4 fill;
out vec4 place;
void main() {
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
  over = gl_Color;
  fill = under;
  place = gl_MultiTexCoord0;
}
)";
constexpr const char* FRAGMENT_SHADER = R"(#version 130
uniform sampler2D image;
uniform bool textured;
flat in vec4 over;
flat in vec4 fill;
in vec4 place;
void main() {
  if (textured) {
    gl_FragColor = fill * texture(image, place.st);
    gl_FragColor.a *= clamp(place.z + 0.5, 0.0, 1.0);
    return;
  }
  float d = min(min(place.x, place.y), place.z), w = place.w;
  float line = over.a * clamp(min(w - abs(d), 2.0 * w - 1.0), 0.0, 1.0);
  bool whole = over.a == 0.0 && w > 0.0 && d >= -0.015625;
  float edge = whole ? 1.0 : clamp(d + 0.5, 0.0, 1.0);
  float inside = fill.a * edge * (1.0 - line);
  float alpha = line + inside;
  gl_FragColor = alpha > 0.0 ? vec4((over.rgb * line + fill.rgb * inside) / alpha, alpha)
                             : vec4(0.0);
}
)";

// Far inside: plain fills.
constexpr float INSIDE = 1e4f;
// How far a fill's edge band reaches out.
constexpr float HALF_PIXEL = 0.5f;

GLuint compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The program of each context, made on first use and kept until the
// context's owner releases it.
struct Programs {
  std::mutex mutex;
  std::unordered_map<void*, GLuint> byContext;
};

Programs& programs() {
  // Never destroyed: contexts may end during the process's exit.
  static auto* all = new Programs;
  return *all;
}

// The current context's program; 0 when it cannot be made, and the batch
// then draws without it (lines at full coverage).
GLuint coverageProgram() {
  Programs& all = programs();
  std::lock_guard<std::mutex> lock(all.mutex);
  const auto [found, made] = all.byContext.try_emplace(eglGetCurrentContext(), 0);
  if (!made)
    return found->second;
  const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
  GLuint program = glCreateProgram();
  glBindAttribLocation(program, GlDrawBatch::UNDER_ATTRIBUTE, "under");
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    program = 0;
  }
  return found->second = program;
}

// The OpenGL state a flush changes, saved and put back.
class SavedState {
public:
  SavedState() {
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    texturing = glIsEnabled(GL_TEXTURE_2D);
    blending = glIsEnabled(GL_BLEND);
    if (!blending) {
      glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
      glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
      glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
      glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
  ~SavedState() {
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode));
    if (!blending) {
      glBlendFuncSeparate(GLenum(blend[0]), GLenum(blend[1]), GLenum(blend[2]), GLenum(blend[3]));
      glDisable(GL_BLEND);
    }
    if (texturing)
      glEnable(GL_TEXTURE_2D);
    else
      glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    glUseProgram(GLuint(program));
  }

private:
  GLint matrixMode = GL_MODELVIEW;
  GLint texture = 0;
  GLint arrayBuffer = 0;
  GLint elementBuffer = 0;
  GLint program = 0;
  GLint blend[4] = {};
  GLboolean texturing = GL_FALSE;
  GLboolean blending = GL_FALSE;
};

} // namespace

GlDrawBatch& GlDrawBatch::current() {
  thread_local GlDrawBatch batch;
  return batch;
}

void GlDrawBatch::loadModelView() {
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const float affine[6] = {m[0], m[1], m[4], m[5], m[12], m[13]};
  std::copy(affine, affine + 6, modelView);
}

void GlDrawBatch::readPixelScale() {
  GLfloat p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GLint viewport[4] = {0, 0, 2, 2};
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float scale[2] = {p[0] * float(viewport[2]) / 2, p[5] * float(viewport[3]) / 2};
  for (int i = 0; i < 2; ++i)
    pixelScale[i] = std::isfinite(scale[i]) && scale[i] != 0 ? scale[i] : 1;
  scaleKnown = true;
}

uint32_t GlDrawBatch::reserve(size_t vertexCount, unsigned int texture) {
  if (!vertices.empty() && vertices.size() + vertexCount > CAPACITY)
    flush();
  if (runs.empty() || runs.back().texture != texture)
    runs.push_back({texture, indices.size()});
  return uint32_t(vertices.size());
}

void GlDrawBatch::addTriangles(const float* xyz, size_t pointCount, const uint32_t* triangles,
                               size_t indexCount, Color color, unsigned int texture,
                               const float* texCoords) {
  if (pointCount == 0 || (triangles != nullptr && indexCount < 3))
    return;
  const uint32_t base = reserve(pointCount, texture);
  const uint32_t rgba = withAlpha(color, 1);
  const float* m = modelView;
  const auto point = [&](const float* p, float u, float v) {
    vertices.push_back({m[0] * p[0] + m[2] * p[1] + m[4],
                        m[1] * p[0] + m[3] * p[1] + m[5],
                        0,
                        rgba,
                        {u, v, INSIDE, 0.5f}});
  };
  // Untextured: far inside (see VERTEX_SHADER).
  if (texCoords != nullptr)
    for (size_t i = 0; i < pointCount; ++i)
      point(xyz + 3 * i, texCoords[2 * i], texCoords[2 * i + 1]);
  else
    for (size_t i = 0; i < pointCount; ++i)
      point(xyz + 3 * i, INSIDE, INSIDE);
  if (triangles == nullptr)
    for (size_t i = 0; i < pointCount - pointCount % 3; ++i)
      indices.push_back(base + uint32_t(i));
  else
    for (size_t i = 0; i < indexCount - indexCount % 3; ++i)
      indices.push_back(base + triangles[i]);
}

bool GlDrawBatch::linePixels(const float* xyz, size_t count, bool closed,
                             std::vector<uint32_t>* kept) {
  std::vector<Point>& line = scratch;
  line.clear();
  if (kept != nullptr)
    kept->clear();
  if (!scaleKnown)
    readPixelScale();
  const float* m = modelView;
  const float sx = pixelScale[0], sy = pixelScale[1];
  for (size_t i = 0; i < count; ++i, xyz += 3) {
    const Point p = {(m[0] * xyz[0] + m[2] * xyz[1] + m[4]) * sx,
                     (m[1] * xyz[0] + m[3] * xyz[1] + m[5]) * sy};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
      return false;
    if (!line.empty() && p == line.back())
      continue;
    line.push_back(p);
    if (kept != nullptr)
      kept->push_back(uint32_t(i));
  }
  if (closed && line.size() > 1 && line.front() == line.back()) {
    line.pop_back();
    if (kept != nullptr)
      kept->pop_back();
  }
  if (line.size() < 2)
    return false;
  // The mitre of each point: the way to its left side, as long as keeps
  // both of its segments' left sides at distance 1.
  const size_t n = line.size();
  closed = closed && n > 2;
  mitres.resize(n);
  // The normal of the segment into each point is the one out of the point
  // before.
  Point in = closed ? unitNormal(line[n - 1], line[0]) : Point{};
  for (size_t i = 0; i < n; ++i) {
    const bool hasIn = closed || i > 0, hasOut = closed || i + 1 < n;
    const Point out = hasOut ? unitNormal(line[i], line[i + 1 < n ? i + 1 : 0]) : Point{};
    Point mitre = hasIn ? in : out;
    if (hasIn && hasOut) {
      const Point sum = {in[0] + out[0], in[1] + out[1]};
      const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1]);
      if (length > 1e-4f) {
        const Point unit = {sum[0] / length, sum[1] / length};
        const float stretch = mitreStretch(length / 2);
        mitre = {unit[0] * stretch, unit[1] * stretch};
      } else {
        mitre = out; // the line turns straight back
      }
    }
    mitres[i] = mitre;
    in = out;
  }
  return true;
}

void GlDrawBatch::addBandIndices(uint32_t base, size_t n, bool closed) {
  const size_t segments = closed ? n : n - 1;
  for (size_t s = 0; s < segments; ++s) {
    const uint32_t a = base + uint32_t(2 * s), b = s + 1 < n ? a + 2 : base;
    indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
  }
}

void GlDrawBatch::addPolyline(const float* xyz, size_t count, bool closed, Color color,
                              float width) {
  if (!(width > 0) || !std::isfinite(width) || !linePixels(xyz, count, closed, nullptr))
    return;
  const std::vector<Point>& line = scratch;
  const size_t n = line.size();
  // The band drawn reaches half a pixel past each side, where the coverage
  // the shader computes from the distances falls to 0 (see VERTEX_SHADER).
  const float reach = width / 2 + 0.5f;
  const uint32_t rgba = withAlpha(color, 1);
  const uint32_t base = reserve(2 * n, 0);
  const float sx = pixelScale[0], sy = pixelScale[1];
  for (size_t i = 0; i < n; ++i) {
    const Point& p = line[i];
    const Point offset = {mitres[i][0] * reach, mitres[i][1] * reach};
    vertices.push_back({(p[0] - offset[0]) / sx,
                        (p[1] - offset[1]) / sy,
                        rgba,
                        0,
                        {-reach, -reach, -reach, reach}});
    vertices.push_back(
        {(p[0] + offset[0]) / sx, (p[1] + offset[1]) / sy, rgba, 0, {reach, reach, reach, reach}});
  }
  addBandIndices(base, n, closed && n > 2);
}

void GlDrawBatch::addFillEdge(const float* xyz, size_t count, bool closed, bool insideLeft,
                              Color color, unsigned int texture, const float* texCoords) {
  if (color.getA() == 0)
    return;
  std::vector<uint32_t>* kept = texCoords != nullptr ? &keptPoints : nullptr;
  if (!linePixels(xyz, count, closed, kept))
    return;
  const std::vector<Point>& line = scratch;
  const size_t n = line.size();
  // Mitres point left in pixels; the transform to pixels may mirror.
  const float* m = modelView;
  const bool mirrored = (m[0] * m[3] - m[1] * m[2]) * pixelScale[0] * pixelScale[1] < 0;
  const float outward = insideLeft != mirrored ? -HALF_PIXEL : HALF_PIXEL;
  const uint32_t rgba = withAlpha(color, 1);
  const uint32_t base = reserve(2 * n, texture);
  const float sx = pixelScale[0], sy = pixelScale[1];
  for (size_t i = 0; i < n; ++i) {
    const Point& p = line[i];
    const float u = kept != nullptr ? texCoords[2 * (*kept)[i]] : INSIDE;
    const float v = kept != nullptr ? texCoords[2 * (*kept)[i] + 1] : INSIDE;
    vertices.push_back({p[0] / sx, p[1] / sy, 0, rgba, {u, v, 0, 0}});
    vertices.push_back({(p[0] + mitres[i][0] * outward) / sx,
                        (p[1] + mitres[i][1] * outward) / sy,
                        0,
                        rgba,
                        {u, v, -HALF_PIXEL, 0}});
  }
  addBandIndices(base, n, closed && n > 2);
}

unsigned int GlDrawBatch::program() {
  return coverageProgram();
}

// A fence after each flush; at most IN_FLIGHT flushes are left undrawn, so
// that the driver's queue of work (which holds every triangle's setup) stays
// bounded, while the flushes in flight keep its threads busy.
void GlDrawBatch::bound() {
  void* context = eglGetCurrentContext();
  if (context != fenceContext) {
    fences.clear(); // they belong to a context no longer current here
    fenceContext = context;
  }
  fences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  while (fences.size() > IN_FLIGHT) {
    auto* oldest = static_cast<GLsync>(fences.front());
    glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(oldest);
    fences.erase(fences.begin());
  }
}

void GlDrawBatch::releaseCurrentContext() {
  Programs& all = programs();
  std::lock_guard<std::mutex> lock(all.mutex);
  const auto found = all.byContext.find(eglGetCurrentContext());
  if (found == all.byContext.end())
    return;
  if (found->second != 0)
    glDeleteProgram(found->second);
  all.byContext.erase(found);
}

bool GlDrawBatch::addConvexPolygon(const float* xyz, size_t count, Color fill, Color outline,
                                   float width) {
  if (!scaleKnown)
    readPixelScale();
  const bool outlined = width > 0 && std::isfinite(width);
  const float reach = (outlined ? width / 2 : 0) + 0.5f;
  const float* m = modelView;
  ConvexShape& shape = convex;
  const bool same = shape.points.size() == 3 * count && std::equal(m, m + 4, shape.linear) &&
                    std::equal(pixelScale, pixelScale + 2, shape.scale) && shape.reach == reach &&
                    std::memcmp(shape.points.data(), xyz, 3 * count * sizeof(float)) == 0;
  if (!same) {
    shape.points.assign(xyz, xyz + 3 * count);
    std::copy(m, m + 4, shape.linear);
    std::copy(pixelScale, pixelScale + 2, shape.scale);
    shape.reach = reach;
    shape.convex = shapeConvexPolygon(xyz, count, reach);
  }
  const float tx = m[4], ty = m[5];
  if (!shape.convex || !std::isfinite(tx) || !std::isfinite(ty))
    return false;
  const uint32_t over = withAlpha(outline, outlined ? 1 : 0), under = withAlpha(fill, 1);
  const size_t n = shape.vertices.size();
  const uint32_t base = reserve(n, 0);
  const size_t first = vertices.size();
  vertices.insert(vertices.end(), shape.vertices.begin(), shape.vertices.end());
  for (auto v = vertices.begin() + ptrdiff_t(first); v != vertices.end(); ++v) {
    v->x += tx;
    v->y += ty;
    v->over = over;
    v->under = under;
  }
  const size_t firstIndex = indices.size();
  indices.resize(firstIndex + n);
  std::iota(indices.begin() + ptrdiff_t(firstIndex), indices.end(), base);
  return true;
}

bool GlDrawBatch::shapeConvexPolygon(const float* xyz, size_t count, float reach) {
  std::vector<Point>& q = scratch;
  q.clear();
  const float* m = modelView;
  const float sx = pixelScale[0], sy = pixelScale[1];
  for (size_t i = 0; i < count; ++i, xyz += 3) {
    const Point p = {(m[0] * xyz[0] + m[2] * xyz[1]) * sx, (m[1] * xyz[0] + m[3] * xyz[1]) * sy};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
      return false;
    if (q.empty() || p != q.back())
      q.push_back(p);
  }
  if (q.size() > 1 && q.front() == q.back())
    q.pop_back();
  const size_t n = q.size();
  if (n < 3)
    return false;
  const auto next = [n](size_t i) { return i + 1 < n ? i + 1 : 0; };
  // Strictly convex: every corner turns the same way, and the sides go
  // round once (each coordinate of their direction changes sign at most
  // twice), which a star drawn in one stroke does not.
  const auto turn = [&](size_t i) {
    const Point& a = q[i];
    const Point& b = q[next(i)];
    const Point& c = q[next(next(i))];
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
  };
  const float orientation = turn(0) > 0 ? 1.f : -1.f;
  Point sum = {0, 0};
  int changes[2] = {0, 0};
  float last[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    if (!(turn(i) * orientation > 0))
      return false;
    sum = {sum[0] + q[i][0], sum[1] + q[i][1]};
    for (int axis = 0; axis < 2; ++axis) {
      const float step = q[next(i)][axis] - q[i][axis];
      if (step == 0)
        continue;
      changes[axis] += last[axis] != 0 && (step > 0) != (last[axis] > 0) ? 1 : 0;
      last[axis] = step;
    }
  }
  if (changes[0] > 2 || changes[1] > 2)
    return false;
  const Point centre = {sum[0] / float(n), sum[1] / float(n)};
  // Side i runs from point i to point i + 1; its normal points inside.
  std::vector<Point>& inward = normals;
  inward.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Point normal = unitNormal(q[i], q[next(i)]);
    inward[i] = {normal[0] * orientation, normal[1] * orientation};
  }
  const auto distance = [&](size_t side, const Point& p) {
    const Point& at = q[side];
    return (p[0] - at[0]) * inward[side][0] + (p[1] - at[1]) * inward[side][1];
  };
  // The corners pushed out by reach from both of their sides, mitred.
  std::vector<Point>& corners = outer;
  corners.resize(n);
  for (size_t i = 0, before = n - 1; i < n; before = i++) {
    const Point& after = inward[i];
    Point out = {-(inward[before][0] + after[0]), -(inward[before][1] + after[1])};
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1]);
    out = {out[0] / length, out[1] / length};
    const float stretch = mitreStretch(length / 2);
    corners[i] = {q[i][0] + out[0] * reach * stretch, q[i][1] + out[1] * reach * stretch};
  }
  // One triangle a side, with the distances to the side and its neighbours.
  std::vector<Vertex>& shaped = convex.vertices;
  shaped.clear();
  for (size_t side = 0, before = n - 1; side < n; before = side++) {
    const size_t after = next(side);
    for (const Point& p : {centre, corners[side], corners[after]})
      shaped.push_back({p[0] / sx,
                        p[1] / sy,
                        0,
                        0,
                        {distance(before, p), distance(side, p), distance(after, p), reach}});
  }
  return true;
}

void GlDrawBatch::discard() {
  vertices.clear();
  indices.clear();
  runs.clear();
  scaleKnown = false;
}

void GlDrawBatch::setVertexArrays(bool on) {
  if (!on) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableVertexAttribArray(UNDER_ATTRIBUTE);
    return;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableVertexAttribArray(UNDER_ATTRIBUTE);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex),
                 reinterpret_cast<void*>(offsetof(Vertex, over)));
  glTexCoordPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, place)));
  glVertexAttribPointer(UNDER_ATTRIBUTE, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, under)));
}

void GlDrawBatch::assertRanges() const {
#ifndef NDEBUG
  assert(indices.size() % 3 == 0 && "the indices make whole triangles");
  assert((indices.empty() || (!runs.empty() && runs.front().firstIndex == 0)) &&
         "the first run starts at the first index");
  for (size_t r = 1; r < runs.size(); ++r)
    assert(runs[r - 1].firstIndex <= runs[r].firstIndex && "runs are in order, so none overlap");
  assert((runs.empty() || runs.back().firstIndex <= indices.size()) &&
         "the last run starts within the indices");
  for (const uint32_t index : indices)
    assert(index < vertices.size() && "every index names a vertex held");
#endif
}

void GlDrawBatch::flush() {
  if (indices.empty() || eglGetCurrentContext() == EGL_NO_CONTEXT) {
    discard();
    return;
  }
  assertRanges();
  {
    const SavedState saved;
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STREAM_DRAW);
    setVertexArrays(true);
    const GLuint program = coverageProgram();
    glUseProgram(program);
    const GLint textured = program != 0 ? glGetUniformLocation(program, "textured") : -1;
    if (program != 0)
      glUniform1i(glGetUniformLocation(program, "image"), 0);
    for (size_t r = 0; r < runs.size(); ++r) {
      const size_t end = r + 1 < runs.size() ? runs[r + 1].firstIndex : indices.size();
      if (end == runs[r].firstIndex)
        continue;
      if (runs[r].texture != 0) {
        glBindTexture(GL_TEXTURE_2D, runs[r].texture);
        glEnable(GL_TEXTURE_2D);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      if (program != 0)
        glUniform1i(textured, runs[r].texture != 0 ? 1 : 0);
      glDrawElements(GL_TRIANGLES, GLsizei(end - runs[r].firstIndex), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(runs[r].firstIndex * sizeof(uint32_t)));
    }
    setVertexArrays(false);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
  }
  bound();
  discard();
}

} // namespace qvl
