#include "PolygonTriangulation.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>

namespace qvl::triangulation {
namespace {

struct Point {
  double x;
  double y;
};

// The sign of a turn, or "too close to call".
enum Turn : int { RIGHT = -1, STRAIGHT = 0, LEFT = 1, UNCERTAIN = 2 };

// Shewchuk's first-stage filter for orient2d: the sign of the determinant is
// certain when it exceeds this multiple of the sum of its two products'
// magnitudes. Inputs are floats widened to double, so they are exact.
constexpr double kEpsilon = 0x1p-53;
constexpr double kTurnErrorBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// A double-precision result and its rounding error: hi + lo is exact.
struct Exact {
  double hi;
  double lo;
};

Exact twoSum(double a, double b) {
  const double sum = a + b;
  const double bVirtual = sum - a;
  return {sum, (a - (sum - bVirtual)) + (b - bVirtual)};
}

Exact twoProduct(double a, double b) {
  const double product = a * b;
  return {product, std::fma(a, b, -product)};
}

// The exact sign of a + b + c + d: the four are summed into a
// non-overlapping expansion, whose largest non-zero part carries the sign.
int exactSign(const std::array<double, 4>& terms) {
  std::array<double, 4> expansion{};
  size_t length = 0;
  for (const double term : terms) {
    double carry = term;
    for (size_t i = 0; i < length; ++i) {
      const Exact sum = twoSum(carry, expansion[i]);
      expansion[i] = sum.lo;
      carry = sum.hi;
    }
    expansion[length++] = carry;
  }
  for (size_t i = length; i-- > 0;)
    if (expansion[i] != 0)
      return expansion[i] > 0 ? 1 : -1;
  return 0;
}

Turn sign(double v) {
  return v > 0 ? LEFT : v < 0 ? RIGHT : STRAIGHT;
}

// The second stage, when the filter cannot decide: exact whenever the
// coordinate differences are (their exponents within 29 of each other, so
// all but absurd outlines), else UNCERTAIN.
Turn exactTurn(const Point& a, const Point& b, const Point& c) {
  const Exact ax = twoSum(a.x, -c.x), by = twoSum(b.y, -c.y), ay = twoSum(a.y, -c.y),
              bx = twoSum(b.x, -c.x);
  if (ax.lo != 0 || by.lo != 0 || ay.lo != 0 || bx.lo != 0)
    return UNCERTAIN;
  const Exact left = twoProduct(ax.hi, by.hi), right = twoProduct(ay.hi, bx.hi);
  return sign(exactSign({left.lo, -right.lo, left.hi, -right.hi}));
}

Turn turn(const Point& a, const Point& b, const Point& c) {
  const double left = (a.x - c.x) * (b.y - c.y);
  const double right = (a.y - c.y) * (b.x - c.x);
  const double det = left - right;
  // Products of opposite signs (or a zero one, which is exact) cannot cancel.
  if ((left > 0 && right <= 0) || (left < 0 && right >= 0) || left == 0)
    return sign(det);
  const double bound = kTurnErrorBound * std::fabs(left + right);
  if (det >= bound || -det >= bound)
    return sign(det);
  return exactTurn(a, b, c);
}

// Whether p, known to be on the line through a and b, lies on the closed
// segment a b.
bool withinSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

enum class Contact { NONE, TOUCH, UNCERTAIN };

// Whether the closed segments a b and c d share a point.
Contact contact(const Point& a, const Point& b, const Point& c, const Point& d) {
  const Turn abc = turn(a, b, c), abd = turn(a, b, d), cda = turn(c, d, a), cdb = turn(c, d, b);
  if (abc == UNCERTAIN || abd == UNCERTAIN || cda == UNCERTAIN || cdb == UNCERTAIN)
    return Contact::UNCERTAIN;
  if (abc * abd < 0 && cda * cdb < 0)
    return Contact::TOUCH;
  if ((abc == STRAIGHT && withinSegment(a, b, c)) || (abd == STRAIGHT && withinSegment(a, b, d)) ||
      (cda == STRAIGHT && withinSegment(c, d, a)) || (cdb == STRAIGHT && withinSegment(c, d, b)))
    return Contact::TOUCH;
  return Contact::NONE;
}

// The work of one ear clipping, reused from call to call on a thread so that
// drawing many small polygons allocates nothing.
struct EarClipper {
  std::vector<Point> at;          // corner positions
  std::vector<uint32_t> original; // each corner's index in the caller's points
  std::vector<Point> keptAt;      // scratch of dropStraightCorners
  std::vector<uint32_t> keptOriginal;
  std::vector<uint32_t> prev, next;
  std::vector<int8_t> convex;   // 1 convex, 0 reflex or straight, -1 clipped
  std::vector<uint32_t> reflex; // corners that were not convex when last seen
  std::vector<uint32_t> byLeft; // edge i runs from corner i to i + 1, sorted by min x
  int orientation = LEFT;       // the turn of the outline's convex corners

  bool run(const Coord* points, size_t count, std::vector<uint32_t>& triangles) {
    triangles.clear();
    collectCorners(points, count);
    if (at.size() < 3)
      return true; // everything on one point or segment: nothing inside
    if (!dropStraightCorners() || !edgesAreDisjoint())
      return false;
    return clip(triangles);
  }

  // Corners without consecutive repeats (the last against the first too).
  void collectCorners(const Coord* points, size_t count) {
    at.clear();
    original.clear();
    for (size_t i = 0; i < count; ++i) {
      const Point p{points[i].x(), points[i].y()};
      if (!at.empty() && at.back().x == p.x && at.back().y == p.y)
        continue;
      at.push_back(p);
      original.push_back(uint32_t(i));
    }
    while (at.size() > 1 && at.back().x == at.front().x && at.back().y == at.front().y) {
      at.pop_back();
      original.pop_back();
    }
  }

  // Removes the corners where the outline goes straight on, which neither
  // shape nor fill the outline. A corner where it turns back on itself makes
  // two edges overlap: not simple.
  bool dropStraightCorners() {
    const size_t n = at.size();
    keptAt.clear();
    keptOriginal.clear();
    for (size_t i = 0; i < n; ++i) {
      const Point& a = at[(i + n - 1) % n];
      const Point& b = at[i];
      const Point& c = at[(i + 1) % n];
      const Turn t = turn(a, b, c);
      if (t == UNCERTAIN)
        return false;
      if (t == STRAIGHT) {
        if ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0)
          return false;
        continue;
      }
      keptAt.push_back(b);
      keptOriginal.push_back(original[i]);
    }
    at.swap(keptAt);
    original.swap(keptOriginal);
    return at.size() >= 3;
  }

  // Whether no edge meets another that is not its neighbour. A sweep over
  // the edges sorted by their left end compares only edges whose x ranges
  // overlap.
  bool edgesAreDisjoint() {
    const size_t n = at.size();
    if (n == 3)
      return true;
    const auto left = [&](uint32_t e) { return std::min(at[e].x, at[(e + 1) % n].x); };
    const auto right = [&](uint32_t e) { return std::max(at[e].x, at[(e + 1) % n].x); };
    byLeft.resize(n);
    for (uint32_t e = 0; e < n; ++e)
      byLeft[e] = e;
    std::sort(byLeft.begin(), byLeft.end(),
              [&](uint32_t a, uint32_t b) { return left(a) < left(b); });
    for (size_t i = 0; i < n; ++i) {
      const uint32_t e = byLeft[i];
      const double eRight = right(e);
      const Point& a = at[e];
      const Point& b = at[(e + 1) % n];
      const double bottom = std::min(a.y, b.y), top = std::max(a.y, b.y);
      for (size_t j = i + 1; j < n && left(byLeft[j]) <= eRight; ++j) {
        const uint32_t f = byLeft[j];
        if (f == (e + 1) % n || e == (f + 1) % n)
          continue; // neighbours share one end, and only that since no corner is straight
        const Point& c = at[f];
        const Point& d = at[(f + 1) % n];
        if (std::max(c.y, d.y) < bottom || std::min(c.y, d.y) > top)
          continue;
        if (contact(a, b, c, d) != Contact::NONE)
          return false;
      }
    }
    return true;
  }

  // The turn of the corner with the smallest (x, y): convex on every simple
  // outline, so it gives the outline's orientation.
  int outlineOrientation() const {
    const size_t n = at.size();
    size_t lowest = 0;
    for (size_t i = 1; i < n; ++i)
      if (at[i].x < at[lowest].x || (at[i].x == at[lowest].x && at[i].y < at[lowest].y))
        lowest = i;
    return turn(at[(lowest + n - 1) % n], at[lowest], at[(lowest + 1) % n]);
  }

  // Classifies corner v from its current neighbours; false when undecidable.
  bool classify(uint32_t v) {
    const Turn t = turn(at[prev[v]], at[v], at[next[v]]);
    if (t == UNCERTAIN)
      return false;
    convex[v] = t == orientation ? 1 : 0;
    if (convex[v] == 0)
      reflex.push_back(v);
    return true;
  }

  // Whether a corner that is not convex lies in or on the triangle a v b.
  // Returns UNCERTAIN when a test cannot be decided.
  Turn blocked(uint32_t a, uint32_t v, uint32_t b) {
    const double left = std::min({at[a].x, at[v].x, at[b].x});
    const double right = std::max({at[a].x, at[v].x, at[b].x});
    const double bottom = std::min({at[a].y, at[v].y, at[b].y});
    const double top = std::max({at[a].y, at[v].y, at[b].y});
    size_t kept = 0;
    Turn result = STRAIGHT;
    for (size_t i = 0; i < reflex.size(); ++i) {
      const uint32_t w = reflex[i];
      if (convex[w] != 0)
        continue; // clipped or turned convex since: forget it
      reflex[kept++] = w;
      if (result != STRAIGHT || w == a || w == b)
        continue;
      const Point& p = at[w];
      if (p.x < left || p.x > right || p.y < bottom || p.y > top)
        continue;
      const Turn t1 = turn(at[a], at[v], at[w]), t2 = turn(at[v], at[b], at[w]),
                 t3 = turn(at[b], at[a], at[w]);
      if (t1 == UNCERTAIN || t2 == UNCERTAIN || t3 == UNCERTAIN)
        result = UNCERTAIN;
      else if (t1 != -orientation && t2 != -orientation && t3 != -orientation)
        result = LEFT;
    }
    reflex.resize(kept);
    return result;
  }

  bool clip(std::vector<uint32_t>& triangles) {
    const uint32_t n = uint32_t(at.size());
    orientation = outlineOrientation();
    if (orientation != LEFT && orientation != RIGHT)
      return false;
    prev.resize(n);
    next.resize(n);
    convex.assign(n, 0);
    reflex.clear();
    for (uint32_t v = 0; v < n; ++v) {
      prev[v] = (v + n - 1) % n;
      next[v] = (v + 1) % n;
    }
    for (uint32_t v = 0; v < n; ++v)
      if (!classify(v))
        return false;
    triangles.reserve(3 * (n - 2));
    if (reflex.empty()) {
      // Convex: a fan around the first corner, no ear to search.
      for (uint32_t v = 1; v + 1 < n; ++v)
        triangles.insert(triangles.end(), {original[0], original[v], original[v + 1]});
      return true;
    }
    uint32_t remaining = n, v = 0, sinceLastClip = 0;
    while (remaining > 3) {
      if (sinceLastClip++ > remaining)
        return false; // no ear: only a non-simple outline gets here
      const uint32_t a = prev[v], b = next[v];
      if (convex[v] != 1) {
        v = b;
        continue;
      }
      const Turn inside = blocked(a, v, b);
      if (inside == UNCERTAIN)
        return false;
      if (inside != STRAIGHT) {
        v = b;
        continue;
      }
      triangles.insert(triangles.end(), {original[a], original[v], original[b]});
      convex[v] = -1;
      next[a] = b;
      prev[b] = a;
      --remaining;
      sinceLastClip = 0;
      if (!reclassify(a) || !reclassify(b))
        return false;
      v = a;
    }
    triangles.insert(triangles.end(), {original[prev[v]], original[v], original[next[v]]});
    return true;
  }

  // After a neighbour was clipped: a corner that became convex leaves the
  // reflex list lazily; one that became straight stays a non-convex corner,
  // which blocks the ears whose new diagonal would run through it.
  bool reclassify(uint32_t v) {
    if (convex[v] == 1)
      return true; // a convex corner stays convex when a neighbour is clipped
    const Turn t = turn(at[prev[v]], at[v], at[next[v]]);
    if (t == UNCERTAIN)
      return false;
    convex[v] = t == orientation ? 1 : 0;
    return true;
  }
};

// Collects the GLU tessellator's triangles. Edge-flag callbacks make GLU
// emit separate triangles only.
struct Tessellation {
  std::vector<double> input;              // x, y, z per point, alive until the end of the polygon
  std::deque<std::array<double, 3>> made; // the points GLU creates where edges cross
  std::vector<float>* output = nullptr;
  bool failed = false;

  static void GLAPIENTRY vertex(void* data, void* self) {
    const auto* p = static_cast<const double*>(data);
    auto& out = *static_cast<Tessellation*>(self)->output;
    out.insert(out.end(), {float(p[0]), float(p[1]), float(p[2])});
  }
  static void GLAPIENTRY combine(GLdouble coords[3], void* [4], GLfloat[4], void** result,
                                 void* self) {
    auto& made = static_cast<Tessellation*>(self)->made;
    made.push_back({coords[0], coords[1], coords[2]});
    *result = made.back().data();
  }
  static void GLAPIENTRY edgeFlag(GLboolean, void*) {}
  static void GLAPIENTRY begin(GLenum, void*) {}
  static void GLAPIENTRY end(void*) {}
  static void GLAPIENTRY error(GLenum, void* self) {
    static_cast<Tessellation*>(self)->failed = true;
  }
};

struct TessellatorDeleter {
  void operator()(GLUtesselator* tessellator) const { gluDeleteTess(tessellator); }
};

GLUtesselator* threadTessellator() {
  thread_local std::unique_ptr<GLUtesselator, TessellatorDeleter> tessellator;
  if (tessellator)
    return tessellator.get();
  tessellator.reset(gluNewTess());
  GLUtesselator* t = tessellator.get();
  using Callback = void(GLAPIENTRY*)();
  gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Tessellation::begin));
  gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Tessellation::vertex));
  gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&Tessellation::end));
  gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Tessellation::combine));
  gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Tessellation::edgeFlag));
  gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Tessellation::error));
  gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(t, 0, 0, 1);
  return t;
}

} // namespace

bool earClip(const Coord* points, size_t count, std::vector<uint32_t>& triangles) {
  if (count > kEarClipLimit)
    return false;
  thread_local EarClipper clipper;
  return clipper.run(points, count, triangles);
}

bool tessellate(const Coord* points, size_t count, std::vector<float>& vertices) {
  thread_local Tessellation tessellation;
  Tessellation& t = tessellation;
  vertices.clear();
  t.input.resize(3 * count);
  t.made.clear();
  t.output = &vertices;
  t.failed = false;
  for (size_t i = 0; i < count; ++i) {
    t.input[3 * i] = points[i].x();
    t.input[3 * i + 1] = points[i].y();
    t.input[3 * i + 2] = points[i].z();
  }
  GLUtesselator* tessellator = threadTessellator();
  gluTessBeginPolygon(tessellator, &t);
  gluTessBeginContour(tessellator);
  for (size_t i = 0; i < count; ++i)
    gluTessVertex(tessellator, &t.input[3 * i], &t.input[3 * i]);
  gluTessEndContour(tessellator);
  gluTessEndPolygon(tessellator);
  t.output = nullptr;
  return !t.failed;
}

} // namespace qvl::triangulation
