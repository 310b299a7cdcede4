// SPDX-License-Identifier: Apache-2.0
#include "PolygonTriangulation.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <deque>
#include <memory>
#include <memory_resource>
#include <set>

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

// The exact sign of the sum of the terms: they are summed into a
// non-overlapping expansion, whose largest non-zero part carries the sign.
template <size_t N>
int exactSign(const std::array<double, N>& terms) {
  std::array<double, N> expansion{};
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

// The second stage, when the filter cannot decide: each coordinate
// difference is exact as two doubles, so the determinant is the sum of the
// sixteen halves of their eight products, summed exactly. UNCERTAIN only
// when a product over- or underflows, which floats widened to double never
// do.
Turn exactTurn(const Point& a, const Point& b, const Point& c) {
  const Exact ax = twoSum(a.x, -c.x), by = twoSum(b.y, -c.y), ay = twoSum(a.y, -c.y),
              bx = twoSum(b.x, -c.x);
  std::array<double, 16> terms{};
  size_t k = 0;
  for (const double u : {ax.hi, ax.lo})
    for (const double v : {by.hi, by.lo}) {
      const Exact p = twoProduct(u, v);
      terms[k++] = p.hi;
      terms[k++] = p.lo;
    }
  for (const double u : {ay.hi, ay.lo})
    for (const double v : {bx.hi, bx.lo}) {
      const Exact p = twoProduct(u, v);
      terms[k++] = -p.hi;
      terms[k++] = -p.lo;
    }
  for (const double t : terms)
    if (!std::isfinite(t))
      return UNCERTAIN;
  return sign(exactSign(terms));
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

bool samePoint(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y;
}

// The sweep's order of points: by x, then by y.
bool sweepsBefore(const Point& a, const Point& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

constexpr uint32_t NONE = UINT32_MAX;

// Decides whether an outline fills like a simple polygon and, when it does,
// cuts it into triangles, in one sweep over its corners by x, then y (which
// acts as a sweep line turned by an infinitesimal angle): O(n log n) time,
// O(n) memory, kept per thread so that drawing many polygons allocates
// nothing once the buffers have grown.
//
// The sweep is Shamos and Hoey's: the status holds the edges the sweep line
// crosses, lowest first, and any two that become neighbours are checked for
// meeting other than at a shared end or as the same segment run both ways (a
// bridge to a hole). It tracks the winding number above each edge, which
// must stay within {0, 1} or within {0, -1} (two loops touching at a corner
// may not cross there, nor may a loop lie inside another of the same turn).
//
// The same pass adds the diagonals that cut the outline into x-monotone
// pieces (from every split and merge corner, to the helper of the edge
// below), and each piece is then triangulated in linear time with a stack.
// Corners on one point (bridges, touching loops) are taken together: the
// edges around the point, in their order around it, bound wedges that are
// alternately inside and outside, and each inside wedge becomes one corner,
// its edges re-paired where the outline's own pairing would make wedges
// overlap (loops touching at a corner). Two copies of one segment are told
// apart by the winding beside them, so that the pieces see the zero-width
// gap between them as outside when it lies inside the polygon (a bridge to
// a hole) and as inside when it lies outside (a passage between two loops).
class SweepTriangulator {
public:
  bool run(const Coord* points, size_t count, std::vector<uint32_t>& triangles) {
    triangles.clear();
    collectCorners(points, count);
    if (at.size() < 3)
      return true; // everything on one point or segment: nothing inside
    if (!noCornerTurnsBack())
      return false;
    out = &triangles;
    return sweep() && cutIntoPieces();
  }

private:
  static constexpr uint32_t kProbe = UINT32_MAX - 1;

  // An edge in the status carries its ends, so that a comparison reads only
  // the tree node. Where a corner continues an edge by the next one, the
  // entry is re-pointed at the new edge in place: its order does not change.
  struct Open {
    mutable Point left, right;
    mutable uint32_t edge;
  };
  struct Below {
    SweepTriangulator* self;
    bool operator()(const Open& s, const Open& t) const { return self->below(s, t); }
  };
  // Its entries come from a pool: an edge that closes frees one that the
  // next edge to open takes, still in cache.
  using Status = std::pmr::set<Open, Below>;

  // Corners without consecutive repeats (the last against the first too).
  void collectCorners(const Coord* points, size_t count) {
    at.clear();
    original.clear();
    for (size_t i = 0; i < count; ++i) {
      const Point p{points[i].x(), points[i].y()};
      if (!at.empty() && samePoint(at.back(), p))
        continue;
      at.push_back(p);
      original.push_back(uint32_t(i));
    }
    while (at.size() > 1 && samePoint(at.back(), at.front())) {
      at.pop_back();
      original.pop_back();
    }
  }

  // Whether no corner turns the outline back on itself, which would make two
  // edges overlap. Corners where it goes straight on stay: where a bridge
  // meets a ring they are what pairs its edges.
  bool noCornerTurnsBack() const {
    const size_t count = at.size();
    for (size_t i = 0; i < count; ++i) {
      const Point& a = at[(i + count - 1) % count];
      const Point& b = at[i];
      const Point& c = at[(i + 1) % count];
      const Turn t = turn(a, b, c);
      if (t == UNCERTAIN ||
          (t == STRAIGHT && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0))
        return false;
    }
    return true;
  }

  // Edge e runs from corner e to corner e + 1 of the outline as given.
  const Point& tail(uint32_t e) const { return at[e]; }
  const Point& head(uint32_t e) const { return at[e + 1 == n ? 0 : e + 1]; }
  Open open(uint32_t e) const {
    return state[e].delta > 0 ? Open{tail(e), head(e), e} : Open{head(e), tail(e), e};
  }
  bool sameSegment(const Open& s, const Open& t) const {
    return samePoint(s.left, t.left) && samePoint(s.right, t.right);
  }

  // Whether edge s runs below edge t (or below the probe point, or the probe
  // below t) where the sweep stands, both crossing it. Sets fault when they
  // touch there instead.
  bool below(const Open& s, const Open& t) {
    if (s.edge == t.edge)
      return false;
    if (t.edge == kProbe)
      return side(s, t.left) == LEFT;
    if (s.edge == kProbe)
      return side(t, s.left) == RIGHT;
    if (samePoint(s.left, t.left)) {
      const Turn o = turn(s.left, s.right, t.right);
      if (o == LEFT || o == RIGHT)
        return o == LEFT;
      if (o == UNCERTAIN || !samePoint(s.right, t.right))
        fault = true;
      return s.edge < t.edge;
    }
    const bool sFirst = sweepsBefore(s.left, t.left);
    const Open &early = sFirst ? s : t, &late = sFirst ? t : s;
    return (side(early, late.left) == LEFT) == sFirst;
  }

  // Whether the entry at it lies strictly between its neighbours in the
  // status: what the tree's order assumes of every entry. For assertions:
  // leaves fault as it was.
  bool orderedAround(Status::iterator it) {
    const bool faultBefore = fault;
    const bool ordered =
        (it == status.begin() || (below(*std::prev(it), *it) && !below(*it, *std::prev(it)))) &&
        (std::next(it) == status.end() ||
         (below(*it, *std::next(it)) && !below(*std::next(it), *it)));
    fault = faultBefore;
    return ordered;
  }

  // The side of edge e that p lies on, which is never the edge itself here.
  Turn side(const Open& e, const Point& p) {
    const Turn t = turn(e.left, e.right, p);
    if (t != LEFT && t != RIGHT)
      fault = true;
    return t;
  }

  // Whether two edges meet only as neighbours of a simple outline may.
  static bool mayMeet(const Open& s, const Open& t) {
    const Point &a = s.left, &b = s.right, &c = t.left, &d = t.right;
    if (samePoint(a, c) && samePoint(b, d))
      return true;
    const Point *shared = nullptr, *u = nullptr, *v = nullptr;
    if (samePoint(a, c) || samePoint(a, d))
      shared = &a, u = &b, v = samePoint(a, c) ? &d : &c;
    else if (samePoint(b, c) || samePoint(b, d))
      shared = &b, u = &a, v = samePoint(b, c) ? &d : &c;
    if (shared == nullptr)
      return contact(a, b, c, d) == Contact::NONE;
    const Turn o = turn(*shared, *u, *v);
    if (o == UNCERTAIN)
      return false;
    // Two edges from one point overlap when they leave it the same way.
    return o != STRAIGHT ||
           (u->x - shared->x) * (v->x - shared->x) + (u->y - shared->y) * (v->y - shared->y) < 0;
  }

  bool sweep() {
    n = uint32_t(at.size());
    state.assign(n, EdgeState{});
    for (uint32_t e = 0; e < n; ++e)
      state[e].delta = sweepsBefore(tail(e), head(e)) ? 1 : -1;
    byPoint.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      byPoint[i] = {at[i], i};
    std::sort(byPoint.begin(), byPoint.end(),
              [](const Placed& a, const Placed& b) { return sweepsBefore(a.point, b.point); });
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      order[i] = byPoint[i].corner;
    rank.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      rank[order[i]] = i;
    diagonals.clear();
    status.clear();
    fault = false;
    inside = 0;
    lowest = highest = 0;
    for (uint32_t i = 0; i < n;) {
      uint32_t j = i;
      while (j < n && samePoint(byPoint[j].point, byPoint[i].point))
        ++j;
      if (!event(i, j) || fault)
        return false;
      i = j;
    }
    return true;
  }

  // The corners order[i, j), all at one point: closes the edges that end
  // there, opens those that start there, checks the regions opened, pairs
  // the edges into corners and adds the corners' diagonals.
  bool event(uint32_t i, uint32_t j) {
    const Point& p = at[order[i]];
    leftEdges.clear();
    rightEdges.clear();
    for (uint32_t k = i; k < j; ++k) {
      const uint32_t c = order[k];
      for (const uint32_t e : {c, c == 0 ? n - 1 : c - 1})
        (samePoint(open(e).right, p) ? leftEdges : rightEdges).push_back(open(e));
    }
    if (j - i == 1 && leftEdges.size() == 1)
      return continueEdge(order[i], leftEdges.front().edge, rightEdges.front());
    // The edges ending here lie next to each other in the status.
    const size_t closing = leftEdges.size();
    auto gap = status.end();
    if (closing > 0) {
      auto first = state[leftEdges.front().edge].place;
      while (first != status.begin() && samePoint(std::prev(first)->right, p))
        --first;
      leftEdges.clear();
      auto last = first;
      for (; last != status.end() && samePoint(last->right, p); ++last)
        leftEdges.push_back(*last);
      if (leftEdges.size() != closing)
        return false;
      for (const Open& e : leftEdges)
        state[e.edge].open = false;
      gap = status.erase(first, last);
      if (gap != status.begin() && gap != status.end() && !mayMeet(*std::prev(gap), *gap))
        return false;
    } else {
      gap = placeOf(p, order[i]);
      if (fault)
        return false;
    }
    const Open* lower = gap == status.begin() ? nullptr : &*std::prev(gap);
    const int windingBelow = lower ? state[lower->edge].windAbove : 0;
    const uint32_t insideBelow = insideEdgeBelow(gap);
    return openEdges(gap, lower, windingBelow) && pairCorners(p, windingBelow) &&
           addDiagonals(insideBelow);
  }

  // Where point p goes in the status: found from the nearest open edge of
  // the outline within three edges of corner c's own (the outline's
  // neighbours mostly lie close in the status too) when it is a few steps
  // away, else from the root.
  Status::iterator placeOf(const Point& p, uint32_t c) {
    constexpr uint32_t kReach = 3, kSteps = 8;
    const Open probe{p, p, kProbe};
    for (uint32_t d = 0; d < 2 * kReach && d < n; ++d) {
      // Edges c - 2, c + 1, c - 3, c + 2, ...: corner c's edges are c - 1 and c.
      const uint64_t back = 2 + d / 2, ahead = 1 + d / 2;
      const auto e = uint32_t(d % 2 == 0 ? (c + 2 * uint64_t(n) - back) % n : (c + ahead) % n);
      if (!state[e].open)
        continue;
      auto it = state[e].place;
      if (below(*it, probe)) {
        for (uint32_t k = 0; k < kSteps; ++k)
          if (++it == status.end() || !below(*it, probe))
            return it;
      } else {
        for (uint32_t k = 0; k < kSteps; ++k, --it)
          if (it == status.begin() || below(*std::prev(it), probe))
            return it;
      }
    }
    return status.lower_bound(probe);
  }

  // The edge with the inside above it right below status place gap: the
  // nearest edge, or its twin when two copies of one segment are; NONE when
  // neither has the inside above.
  uint32_t insideEdgeBelow(Status::iterator gap) const {
    if (gap == status.begin())
      return NONE;
    const auto it = std::prev(gap);
    if (state[it->edge].delta == inside)
      return it->edge;
    if (it != status.begin() && sameSegment(*std::prev(it), *it) &&
        state[std::prev(it)->edge].delta == inside)
      return std::prev(it)->edge;
    return NONE;
  }

  // The corner c between edge l, ending here, and open, starting here: open
  // takes l's place in the status, and c joins the helper of the edge below
  // when the inside lies below it.
  bool continueEdge(uint32_t c, uint32_t l, const Open& open) {
    if (inside == 0)
      return false;
    const auto it = state[l].place;
    it->left = open.left;
    it->right = open.right;
    it->edge = open.edge;
    state[l].open = false;
    state[open.edge].place = it;
    state[open.edge].open = true;
    state[open.edge].windAbove = state[l].windAbove;
    if ((it != status.begin() && !mayMeet(*std::prev(it), *it)) ||
        (std::next(it) != status.end() && !mayMeet(*it, *std::next(it))))
      return false;
    assert(orderedAround(it) && "an edge continued in place keeps its order in the status");
    const uint32_t entering = c == 0 ? n - 1 : c - 1;
    state[entering].next = c;
    state[c].prev = entering;
    if (state[l].delta == inside) {
      if (state[l].helper != NONE && state[state[l].helper].merge)
        diagonals.push_back({c, state[l].helper});
      state[open.edge].helper = c;
      return true;
    }
    const uint32_t e = insideEdgeBelow(it);
    if (e == NONE || state[e].helper == NONE)
      return false;
    if (state[state[e].helper].merge)
      diagonals.push_back({c, state[e].helper});
    state[e].helper = c;
    return true;
  }

  // Inserts rightEdges into the status at gap, checks them against their
  // neighbours and the windings of the regions they bound.
  bool openEdges(Status::iterator gap, const Open* lower, int windingBelow) {
    std::sort(rightEdges.begin(), rightEdges.end(), Below{this});
    if (fault)
      return false;
    const Open* previous = lower;
    int winding = windingBelow;
    for (size_t k = 0; k < rightEdges.size(); ++k) {
      const Open& e = rightEdges[k];
      if (previous && !mayMeet(*previous, e))
        return false;
      state[e.edge].place = status.insert(gap, e);
      state[e.edge].open = true;
      if (fault)
        return false;
      assert(state[e.edge].place->edge == e.edge && std::next(state[e.edge].place) == gap &&
             "an edge opens as a new entry, in the gap at its point");
      assert(orderedAround(state[e.edge].place) && "the status stays ordered");
      winding += state[e.edge].delta;
      state[e.edge].windAbove = winding;
      previous = &e;
      // A region between two copies of one segment has no width.
      if (k + 1 < rightEdges.size() && sameSegment(e, rightEdges[k + 1]))
        continue;
      if (inside == 0 && winding != 0)
        inside = winding; // the first region inside gives the outline's turn
      lowest = std::min(lowest, winding);
      highest = std::max(highest, winding);
      if (highest - lowest > 1)
        return false;
    }
    return !previous || gap == status.end() || mayMeet(*previous, *gap);
  }

  // Pairs the edges around p into corners: counterclockwise from straight
  // down they are rightEdges bottom up, then leftEdges top down, and each
  // inside wedge runs from the edge that enters the inside to the next one.
  bool pairCorners(const Point& p, int windingBelow) {
    if (inside == 0)
      return false;
    around.clear();
    for (const Open& e : rightEdges)
      around.push_back(e.edge);
    for (size_t k = leftEdges.size(); k-- > 0;)
      around.push_back(leftEdges[k].edge);
    const size_t m = around.size();
    const auto leaves = [&](uint32_t e) { return samePoint(tail(e), p); };
    int winding = windingBelow;
    for (size_t k = 0; k < m; ++k) {
      // Crossing an edge counterclockwise round its tail enters its left.
      const bool wantLeaving = (winding == 0) == (inside > 0);
      if (leaves(around[k]) != wantLeaving && k + 1 < m &&
          sameSegment(open(around[k]), open(around[k + 1])))
        std::swap(around[k], around[k + 1]);
      if (leaves(around[k]) != wantLeaving)
        return false;
      winding += wantLeaving ? 1 : -1;
    }
    if (winding != windingBelow)
      return false;
    downCorner = NONE;
    winding = windingBelow;
    for (size_t k = 0; k < m; ++k) {
      winding += leaves(around[k]) ? 1 : -1;
      if (winding != inside)
        continue;
      const size_t l = k + 1 == m ? 0 : k + 1;
      const uint32_t leaving = leaves(around[k]) ? around[k] : around[l];
      const uint32_t entering = leaves(around[k]) ? around[l] : around[k];
      state[entering].next = leaving;
      state[leaving].prev = entering;
      state[around[k]].cornerOf = state[around[l]].cornerOf = leaving;
      if (l == 0)
        downCorner = leaving;
    }
    return true;
  }

  // The monotone cut at this point: the edges with the inside above them
  // keep a helper, the last corner seen above them; a corner whose wedge
  // holds the way straight down joins the helper of the edge below when it
  // is a split, or when that helper is a merge, and becomes its helper.
  bool addDiagonals(uint32_t insideBelow) {
    const auto insideAbove = [&](uint32_t e) { return state[e].delta == inside; };
    for (const Open& e : leftEdges)
      if (insideAbove(e.edge) && state[e.edge].helper != NONE && state[state[e.edge].helper].merge)
        diagonals.push_back({state[e.edge].cornerOf, state[e.edge].helper});
    if (downCorner != NONE) {
      const uint32_t e = insideBelow;
      if (e == NONE || state[e].helper == NONE)
        return false;
      if (leftEdges.empty() || state[state[e].helper].merge)
        diagonals.push_back({downCorner, state[e].helper});
      state[e].helper = downCorner;
      state[downCorner].merge = rightEdges.empty();
    }
    for (const Open& e : rightEdges)
      if (insideAbove(e.edge))
        state[e.edge].helper = state[e.edge].cornerOf;
    return true;
  }

  // The corner after v going round with the inside on the left.
  uint32_t succ(uint32_t v) const { return inside > 0 ? state[v].next : state[v].prev; }
  const Point& point(uint32_t v) const { return at[v]; }
  bool before(uint32_t a, uint32_t b) const { return rank[a] < rank[b]; }

  Turn decided(Turn t) {
    fault = fault || t == UNCERTAIN;
    return t;
  }

  // Whether, seen from v, w comes before u counterclockwise from succ(v).
  bool turnsEarlier(uint32_t v, uint32_t w, uint32_t u) {
    const auto half = [&](uint32_t x) {
      const Turn t = decided(turn(point(v), point(succ(v)), point(x)));
      return t == LEFT ? 0 : t == STRAIGHT ? 1 : 2;
    };
    const int hw = half(w), hu = half(u);
    if (hw != hu)
      return hw < hu;
    return decided(turn(point(v), point(w), point(u))) == LEFT;
  }

  // Walks the pieces the diagonals bound and triangulates each.
  bool cutIntoPieces() {
    // Each corner's diagonals, counterclockwise from its outgoing edge.
    firstDiagonal.assign(n + 1, 0);
    for (const auto& [a, b] : diagonals) {
      ++firstDiagonal[a + 1];
      ++firstDiagonal[b + 1];
    }
    for (uint32_t v = 0; v < n; ++v)
      firstDiagonal[v + 1] += firstDiagonal[v];
    ends.resize(firstDiagonal[n]);
    scratch.assign(firstDiagonal.begin(), firstDiagonal.end() - 1);
    for (const auto& [a, b] : diagonals) {
      ends[scratch[a]++] = b;
      ends[scratch[b]++] = a;
    }
    for (uint32_t v = 0; v < n; ++v)
      std::sort(ends.begin() + firstDiagonal[v], ends.begin() + firstDiagonal[v + 1],
                [&](uint32_t w, uint32_t u) { return turnsEarlier(v, w, u); });
    if (fault)
      return false;
    edgeWalked.assign(n, 0);
    diagonalWalked.assign(ends.size(), 0);
    out->reserve(3 * (n - 2));
    for (uint32_t start = 0; start < n; ++start) {
      if (edgeWalked[start])
        continue;
      piece.clear();
      // A half edge is (corner, slot): slot 0 its edge to succ, slot k its
      // k-th diagonal. The piece lies to the left of each.
      uint32_t a = start, slot = 0;
      do {
        if (piece.size() > n)
          return false;
        piece.push_back(a);
        uint32_t b;
        if (slot == 0) {
          if (edgeWalked[a])
            return false;
          edgeWalked[a] = 1;
          b = succ(a);
          slot = firstDiagonal[b + 1] - firstDiagonal[b];
        } else {
          if (diagonalWalked[firstDiagonal[a] + slot - 1])
            return false;
          diagonalWalked[firstDiagonal[a] + slot - 1] = 1;
          b = ends[firstDiagonal[a] + slot - 1];
          uint32_t k = firstDiagonal[b];
          while (k < firstDiagonal[b + 1] && ends[k] != a)
            ++k;
          if (k == firstDiagonal[b + 1])
            return false;
          slot = k - firstDiagonal[b];
        }
        a = b;
      } while (!(a == start && slot == 0));
      // Two corners: a passage between loops, both its edges one segment.
      if (piece.size() > 2)
        triangulatePiece();
    }
    for (const uint8_t walked : diagonalWalked)
      if (!walked)
        return false;
    return !fault;
  }

  void emit(uint32_t a, uint32_t b, uint32_t c) {
    const Turn t = decided(turn(point(a), point(b), point(c)));
    if (t == STRAIGHT || t == UNCERTAIN)
      return;
    if (t != (inside > 0 ? LEFT : RIGHT))
      std::swap(b, c);
    out->insert(out->end(), {original[a], original[b], original[c]});
  }

  // Triangulates the x-monotone piece, counterclockwise in piece: its two
  // chains from the leftmost corner to the rightmost are merged, and a
  // stack keeps the corners still to be cut off.
  void triangulatePiece() {
    const auto k = uint32_t(piece.size());
    uint32_t lo = 0, hi = 0;
    for (uint32_t i = 1; i < k; ++i) {
      if (before(piece[i], piece[lo]))
        lo = i;
      if (before(piece[hi], piece[i]))
        hi = i;
    }
    // Counterclockwise from the leftmost corner runs the lower chain.
    sorted.clear();
    uint32_t l = lo, u = lo == 0 ? k - 1 : lo - 1;
    sorted.push_back({piece[lo], false});
    while (l != hi || u != hi) {
      const uint32_t nextLower = l + 1 == k ? 0 : l + 1;
      if (l != hi && (u == hi || before(piece[nextLower], piece[u]))) {
        l = nextLower;
        sorted.push_back({piece[l], false});
      } else {
        sorted.push_back({piece[u], true});
        u = u == 0 ? k - 1 : u - 1;
      }
    }
    // The rightmost corner comes last, closing the lower chain.
    stack.clear();
    stack.push_back(sorted[0]);
    stack.push_back(sorted[1]);
    for (size_t j = 2; j + 1 < sorted.size(); ++j) {
      const Chained c = sorted[j];
      if (c.upper != stack.back().upper) {
        for (size_t i = 0; i + 1 < stack.size(); ++i)
          emit(c.corner, stack[i].corner, stack[i + 1].corner);
        const Chained previous = sorted[j - 1];
        stack.clear();
        stack.push_back(previous);
        stack.push_back(c);
        continue;
      }
      Chained last = stack.back();
      stack.pop_back();
      const Turn cuts = c.upper ? RIGHT : LEFT;
      while (!stack.empty() && decided(turn(point(stack.back().corner), point(last.corner),
                                            point(c.corner))) == cuts) {
        emit(c.corner, last.corner, stack.back().corner);
        last = stack.back();
        stack.pop_back();
      }
      stack.push_back(last);
      stack.push_back(c);
    }
    const uint32_t end = sorted.back().corner;
    for (size_t i = 0; i + 1 < stack.size(); ++i)
      emit(end, stack[i].corner, stack[i + 1].corner);
  }

  struct Chained {
    uint32_t corner;
    bool upper;
  };

  std::vector<Point> at;          // corner positions
  std::vector<uint32_t> original; // each corner's index in the caller's points
  std::vector<uint32_t>* out = nullptr;
  uint32_t n = 0;
  struct Placed {
    Point point;
    uint32_t corner;
  };
  std::vector<Placed> byPoint; // scratch of the sort into sweep order
  std::vector<uint32_t> order; // corners in sweep order
  std::vector<uint32_t> rank;  // each corner's place in it
  std::pmr::unsynchronized_pool_resource pool;
  Status status{Below{this}, &pool}; // the edges the sweep crosses, lowest first
  // What the sweep knows of corner v and edge v, which leaves it, kept
  // together: an event reads one corner and its neighbour.
  struct EdgeState {
    Status::iterator place;   // the edge's entry in status, while it is open
    int windAbove = 0;        // the winding number just above the open edge
    uint32_t helper = NONE;   // with the inside above the edge: the last corner seen above it
    uint32_t cornerOf = NONE; // the corner the edge bounds at the event's point
    // The corners as paired: v leaves along edge v to next, and prev's edge enters v.
    uint32_t next = NONE, prev = NONE;
    int8_t delta = 0;  // +1 when the edge runs the sweep's way
    uint8_t merge = 0; // whether the corner is a merge corner
    bool open = false; // whether the edge is in status
  };
  std::vector<EdgeState> state;
  bool fault = false;
  int inside = 0;              // the winding number inside, once known
  int lowest = 0, highest = 0; // the range of windings seen, the outside's 0 included
  std::vector<std::pair<uint32_t, uint32_t>> diagonals;
  // The event's edges and corners.
  std::vector<Open> leftEdges, rightEdges;
  std::vector<uint32_t> around;
  uint32_t downCorner = NONE;
  std::vector<uint32_t> firstDiagonal, ends, scratch; // diagonals per corner
  std::vector<uint8_t> edgeWalked, diagonalWalked;
  std::vector<uint32_t> piece;
  std::vector<Chained> sorted, stack;
};

class CrossingCensus {
public:
  bool withinBudget(const Coord* points, size_t count, const TessellationBudget& budget) {
    const auto n = uint32_t(count);
    at.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      at[i] = {points[i].x(), points[i].y()};
    byLeft.resize(n);
    for (uint32_t e = 0; e < n; ++e)
      byLeft[e] = e;
    std::sort(byLeft.begin(), byLeft.end(),
              [&](uint32_t a, uint32_t b) { return left(a) < left(b); });
    active.clear();
    const size_t allowed = budget.crossingsFor(count);
    size_t pairs = 0, meetings = 0;
    for (const uint32_t e : byLeft) {
      const double start = left(e);
      size_t kept = 0;
      for (const uint32_t f : active) {
        if (right(f) < start)
          continue; // behind the sweep for good
        active[kept++] = f;
        if (++pairs > budget.edgePairs)
          return false;
        if (!neighbours(e, f, n) && meet(e, f) && ++meetings > allowed)
          return false;
      }
      active.resize(kept);
      active.push_back(e);
    }
    return true;
  }

private:
  const Point& from(uint32_t e) const { return at[e]; }
  const Point& to(uint32_t e) const { return at[e + 1 == at.size() ? 0 : e + 1]; }
  double left(uint32_t e) const { return std::min(from(e).x, to(e).x); }
  double right(uint32_t e) const { return std::max(from(e).x, to(e).x); }
  static bool neighbours(uint32_t e, uint32_t f, uint32_t n) {
    return e + 1 == f || f + 1 == e || (e == 0 && f + 1 == n) || (f == 0 && e + 1 == n);
  }
  bool meet(uint32_t e, uint32_t f) const {
    const Point &a = from(e), &b = to(e), &c = from(f), &d = to(f);
    if (std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
      return false;
    return contact(a, b, c, d) != Contact::NONE;
  }

  std::vector<Point> at;
  std::vector<uint32_t> byLeft, active;
};

// Collects the GLU tessellator's triangles. Edge-flag callbacks make GLU
// emit separate triangles only.
struct Tessellation {
  std::vector<double> input;              // x, y, z per point, alive until the end of the polygon
  std::deque<std::array<double, 3>> made; // the points GLU creates where edges cross
  size_t madeLimit = 0;                   // past which GLU is refused more
  std::vector<float>* output = nullptr;
  bool failed = false;

  static void GLAPIENTRY vertex(void* data, void* self) {
    const auto* p = static_cast<const double*>(data);
    auto& out = *static_cast<Tessellation*>(self)->output;
    out.insert(out.end(), {float(p[0]), float(p[1]), float(p[2])});
  }
  static void GLAPIENTRY combine(GLdouble coords[3], void* [4], GLfloat[4], void** result,
                                 void* self) {
    auto& t = *static_cast<Tessellation*>(self);
    if (t.made.size() >= t.madeLimit) {
      *result = nullptr; // GLU reports an error and renders nothing
      t.failed = true;
      return;
    }
    t.made.push_back({coords[0], coords[1], coords[2]});
    *result = t.made.back().data();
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

bool triangulateSimple(const Coord* points, size_t count, std::vector<uint32_t>& triangles) {
  thread_local SweepTriangulator triangulator;
  return triangulator.run(points, count, triangles);
}

Tessellated tessellate(const Coord* points, size_t count, std::vector<float>& vertices,
                       const TessellationBudget& budget) {
  vertices.clear();
  thread_local CrossingCensus census;
  if (count > budget.points || !census.withinBudget(points, count, budget))
    return Tessellated::OVER_BUDGET;
  thread_local Tessellation tessellation;
  Tessellation& t = tessellation;
  t.input.resize(3 * count);
  t.made.clear();
  const size_t crossings = budget.crossingsFor(count);
  t.madeLimit = crossings > SIZE_MAX - count ? SIZE_MAX : crossings + count;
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
  if (t.failed) {
    vertices.clear();
    return t.made.size() >= t.madeLimit ? Tessellated::OVER_BUDGET : Tessellated::FAILED;
  }
  return Tessellated::TRIANGLES;
}

} // namespace qvl::triangulation
