// SPDX-License-Identifier: Apache-2.0
#include "PolygonTriangulation.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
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

// Decides in O(n log n) whether an outline fills like a simple polygon: a
// Shamos-Hoey sweep over its edges finds any two that meet other than at
// shared ends or as the same segment run both ways (a bridge to a hole), and
// tracks the winding number of every region the sweep opens, which must stay
// within {0, 1} or within {0, -1} (two loops touching at a corner may not
// cross there, nor may a loop lie inside another of the same turn).
class SimplicitySweep {
public:
  // corners: no two consecutive ones equal, none straight; at least three.
  bool run(const std::vector<Point>& corners) {
    at = &corners;
    const auto n = uint32_t(corners.size());
    leftEnd.resize(n);
    rightEnd.resize(n);
    delta.resize(n);
    for (uint32_t e = 0; e < n; ++e) {
      const uint32_t a = e, b = e + 1 == n ? 0 : e + 1;
      const bool forward = sweepsBefore(corners[a], corners[b]);
      leftEnd[e] = forward ? a : b;
      rightEnd[e] = forward ? b : a;
      delta[e] = forward ? 1 : -1;
    }
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return sweepsBefore(corners[a], corners[b]); });
    status.clear();
    place.resize(n);
    windAbove.assign(n, 0);
    openedAt.assign(n, NONE);
    fault = false;
    lowest = highest = 0;
    for (uint32_t i = 0; i < n;) {
      uint32_t j = i;
      while (j < n && samePoint(corners[order[j]], corners[order[i]]))
        ++j;
      if (!event(i, j))
        return false;
      i = j;
    }
    return true;
  }

  // The corners of the last outline run, in sweep order.
  const std::vector<uint32_t>& sweepOrder() const { return order; }

private:
  // An edge in the status carries its ends, so that a comparison reads only
  // the tree node.
  struct Open {
    Point left, right;
    uint32_t edge;
  };
  struct Below {
    SimplicitySweep* sweep;
    bool operator()(const Open& s, const Open& t) const { return sweep->below(s, t); }
  };
  using Status = std::set<Open, Below>;

  const Point& left(uint32_t e) const { return (*at)[leftEnd[e]]; }
  const Point& right(uint32_t e) const { return (*at)[rightEnd[e]]; }
  bool sameSegment(uint32_t s, uint32_t t) const {
    return samePoint(left(s), left(t)) && samePoint(right(s), right(t));
  }

  // Whether edge s runs below edge t where the sweep stands, both crossing
  // it. Sets fault when they touch there instead.
  bool below(const Open& s, const Open& t) {
    if (s.edge == t.edge)
      return false;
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
    Turn o = turn(early.left, early.right, late.left);
    if (o != LEFT && o != RIGHT) {
      fault = true; // the later edge starts on the earlier one
      o = LEFT;
    }
    return (o == LEFT) == sFirst;
  }

  // Whether two edges meet only as neighbours of a simple outline may.
  bool mayMeet(uint32_t s, uint32_t t) const {
    const Point &a = left(s), &b = right(s), &c = left(t), &d = right(t);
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

  bool neighboursMayMeet(Status::iterator lower, Status::iterator upper) const {
    return lower == status.end() || upper == status.end() || mayMeet(lower->edge, upper->edge);
  }

  // The corners order[i, j), all at one point: closes the edges that end
  // there, opens those that start there, and checks the regions opened.
  bool event(uint32_t i, uint32_t j) {
    const uint32_t n = uint32_t(at->size());
    for (uint32_t k = i; k < j; ++k) {
      const uint32_t c = order[k];
      for (const uint32_t e : {c, c == 0 ? n - 1 : c - 1}) {
        if (rightEnd[e] != c)
          continue;
        const auto it = place[e];
        const auto lower = it == status.begin() ? status.end() : std::prev(it);
        const auto upper = status.erase(it);
        if (!neighboursMayMeet(lower, upper))
          return false;
      }
    }
    uint32_t opened = NONE;
    for (uint32_t k = i; k < j; ++k) {
      const uint32_t c = order[k];
      for (const uint32_t e : {c, c == 0 ? n - 1 : c - 1}) {
        if (leftEnd[e] != c)
          continue;
        const auto it = status.insert(Open{left(e), right(e), e}).first;
        if (fault)
          return false;
        place[e] = it;
        openedAt[e] = i;
        opened = e;
        const auto lower = it == status.begin() ? status.end() : std::prev(it);
        if (!neighboursMayMeet(lower, it) || !neighboursMayMeet(it, std::next(it)))
          return false;
      }
    }
    return opened == NONE || windingsStayInBand(place[opened], i);
  }

  // The edges opened at event i lie next to each other; from the lowest up,
  // each one's winding above is the one below plus its direction. A region
  // between two copies of one segment has no width and is not checked.
  bool windingsStayInBand(Status::iterator it, uint32_t i) {
    while (it != status.begin() && openedAt[std::prev(it)->edge] == i)
      --it;
    int winding = it == status.begin() ? 0 : windAbove[std::prev(it)->edge];
    for (; it != status.end() && openedAt[it->edge] == i; ++it) {
      winding += delta[it->edge];
      windAbove[it->edge] = winding;
      const auto upper = std::next(it);
      if (upper != status.end() && sameSegment(it->edge, upper->edge))
        continue;
      lowest = std::min(lowest, winding);
      highest = std::max(highest, winding);
      if (highest - lowest > 1)
        return false;
    }
    return true;
  }

  const std::vector<Point>* at = nullptr;
  std::vector<uint32_t> leftEnd, rightEnd; // edge e runs between corners e and e + 1
  std::vector<int> delta;                  // +1 when edge e runs the sweep's way
  std::vector<uint32_t> order;             // corners in sweep order
  Status status{Below{this}};              // the edges the sweep crosses, lowest first
  std::vector<Status::iterator> place;
  std::vector<int> windAbove;     // winding number just above each open edge
  std::vector<uint32_t> openedAt; // the event that opened each edge
  bool fault = false;
  int lowest = 0, highest = 0; // the range of windings seen, the outside's 0 included
};

// Triangulates an outline the simplicity sweep accepted and on which no two
// corners share a point, in O(n log n) worst case: a sweep in the simplicity
// sweep's order (by x, then y, which acts as a sweep turned by an
// infinitesimal angle) adds diagonals from every split and merge corner,
// cutting the outline into x-monotone pieces, and each piece is then
// triangulated in linear time with a stack. Works counterclockwise; a
// clockwise outline is walked backwards.
class MonotoneTriangulator {
public:
  // corners: as SimplicitySweep::run accepted them, order its sweep order,
  // orientation the outline's turn. Appends n - 2 triangles (indices into
  // original, turning orientation's way) and returns true; false, with
  // triangles unspecified, when a turn it relies on is not decided.
  bool run(const std::vector<Point>& corners, const std::vector<uint32_t>& order,
           int orientation, const std::vector<uint32_t>& original,
           std::vector<uint32_t>& triangles) {
    at = &corners;
    forward = orientation == LEFT;
    turnOfOutline = orientation;
    names = &original;
    out = &triangles;
    fault = false;
    const auto n = uint32_t(corners.size());
    rank.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      rank[order[i]] = i;
    merge.assign(n, 0);
    helper.assign(n, NONE);
    place.resize(n);
    status.clear();
    diagonals.clear();
    for (const uint32_t v : order)
      if (!handle(v) || fault)
        return false;
    return !fault && cutIntoPieces() && !fault;
  }

private:
  static constexpr uint32_t kProbe = UINT32_MAX - 1;

  struct Edge {
    Point left, right;
    uint32_t name;
  };
  struct Below {
    MonotoneTriangulator* self;
    bool operator()(const Edge& s, const Edge& t) const { return self->below(s, t); }
  };
  using Status = std::set<Edge, Below>;

  uint32_t succ(uint32_t v) const {
    const auto n = uint32_t(at->size());
    return forward ? (v + 1 == n ? 0 : v + 1) : (v == 0 ? n - 1 : v - 1);
  }
  uint32_t pred(uint32_t v) const {
    const auto n = uint32_t(at->size());
    return forward ? (v == 0 ? n - 1 : v - 1) : (v + 1 == n ? 0 : v + 1);
  }
  const Point& point(uint32_t v) const { return (*at)[v]; }
  bool before(uint32_t a, uint32_t b) const { return rank[a] < rank[b]; }

  Turn decided(Turn t) {
    fault = fault || t == UNCERTAIN;
    return t;
  }

  // The status holds the edges v -> succ(v) that run the sweep's way (the
  // inside lies above them), each named by v, its left end, and carrying its
  // ends so that a comparison reads only the tree node. Whether edge s runs
  // below edge t (or below the probe point, or the probe below t).
  bool below(const Edge& s, const Edge& t) {
    if (s.name == t.name)
      return false;
    if (t.name == kProbe)
      return side(s, t.left) == LEFT;
    if (s.name == kProbe)
      return side(t, s.left) == RIGHT;
    const bool sFirst = sweepsBefore(s.left, t.left);
    return (side(sFirst ? s : t, sFirst ? t.left : s.left) == LEFT) == sFirst;
  }

  // The side of edge e that p lies on, which is never the edge itself here.
  Turn side(const Edge& e, const Point& p) {
    const Turn t = turn(e.left, e.right, p);
    if (t != LEFT && t != RIGHT)
      fault = true;
    return t;
  }

  // The status edge right below corner v.
  uint32_t edgeBelow(uint32_t v) {
    const auto it = status.lower_bound(Edge{point(v), point(v), kProbe});
    if (it == status.begin()) {
      fault = true;
      return NONE;
    }
    return std::prev(it)->name;
  }

  void insertEdge(uint32_t v) {
    place[v] = status.insert(Edge{point(v), point(succ(v)), v}).first;
    helper[v] = v;
  }

  // Closes edge e, joining v to its helper when that is a merge corner.
  void closeEdge(uint32_t e, uint32_t v) {
    connectToMergeHelper(e, v);
    status.erase(place[e]);
  }

  void connectToMergeHelper(uint32_t e, uint32_t v) {
    if (merge[helper[e]])
      diagonals.push_back({v, helper[e]});
  }

  bool handle(uint32_t v) {
    const uint32_t p = pred(v), q = succ(v);
    const Turn t = decided(turn(point(p), point(v), point(q)));
    if (t != LEFT && t != RIGHT)
      return false;
    const bool convex = t == LEFT;
    if (before(v, p) && before(v, q)) {
      if (!convex) { // split
        const uint32_t e = edgeBelow(v);
        if (e == NONE)
          return false;
        diagonals.push_back({v, helper[e]});
        helper[e] = v;
      }
      insertEdge(v);
    } else if (before(p, v) && before(q, v)) {
      closeEdge(p, v);
      if (!convex) { // merge
        const uint32_t e = edgeBelow(v);
        if (e == NONE)
          return false;
        connectToMergeHelper(e, v);
        helper[e] = v;
        merge[v] = 1;
      }
    } else if (before(p, v)) { // on a lower boundary
      closeEdge(p, v);
      insertEdge(v);
    } else { // on an upper boundary
      const uint32_t e = edgeBelow(v);
      if (e == NONE)
        return false;
      connectToMergeHelper(e, v);
      helper[e] = v;
    }
    return true;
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
    const auto n = uint32_t(at->size());
    // Each corner's diagonals, counterclockwise from its outgoing edge.
    firstDiagonal.assign(n + 1, 0);
    for (const auto& [a, b] : diagonals) {
      ++firstDiagonal[a + 1];
      ++firstDiagonal[b + 1];
    }
    for (uint32_t v = 0; v < n; ++v)
      firstDiagonal[v + 1] += firstDiagonal[v];
    ends.resize(firstDiagonal[n]);
    {
      std::vector<uint32_t>& fill = scratch;
      fill.assign(firstDiagonal.begin(), firstDiagonal.end() - 1);
      for (const auto& [a, b] : diagonals) {
        ends[fill[a]++] = b;
        ends[fill[b]++] = a;
      }
    }
    for (uint32_t v = 0; v < n; ++v)
      std::sort(ends.begin() + firstDiagonal[v], ends.begin() + firstDiagonal[v + 1],
                [&](uint32_t w, uint32_t u) { return turnsEarlier(v, w, u); });
    if (fault)
      return false;
    edgeWalked.assign(n, 0);
    diagonalWalked.assign(ends.size(), 0);
    size_t made = 0;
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
          edgeWalked[a] = 1;
          b = succ(a);
          slot = firstDiagonal[b + 1] - firstDiagonal[b];
        } else {
          diagonalWalked[firstDiagonal[a] + slot - 1] = 1;
          b = ends[firstDiagonal[a] + slot - 1];
          uint32_t i = firstDiagonal[b];
          while (i < firstDiagonal[b + 1] && ends[i] != a)
            ++i;
          if (i == firstDiagonal[b + 1])
            return false;
          slot = i - firstDiagonal[b];
        }
        a = b;
      } while (!(a == start && slot == 0));
      made += piece.size() - 2;
      triangulatePiece();
    }
    return made == n - 2;
  }

  void emit(uint32_t a, uint32_t b, uint32_t c) {
    const Turn t = decided(turn(point(a), point(b), point(c)));
    if (t == STRAIGHT || t == UNCERTAIN)
      return;
    if (t != turnOfOutline)
      std::swap(b, c);
    out->insert(out->end(), {(*names)[a], (*names)[b], (*names)[c]});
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
      while (!stack.empty() &&
             decided(turn(point(stack.back().corner), point(last.corner), point(c.corner))) ==
                 cuts) {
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

  const std::vector<Point>* at = nullptr;
  const std::vector<uint32_t>* names = nullptr;
  std::vector<uint32_t>* out = nullptr;
  bool forward = true; // whether succ(v) is v + 1
  int turnOfOutline = LEFT;
  bool fault = false;
  std::vector<uint32_t> rank;   // each corner's place in the sweep
  std::vector<uint8_t> merge;   // whether a corner is a merge corner
  std::vector<uint32_t> helper; // per status edge: the last corner seen above it
  Status status{Below{this}};
  std::vector<Status::iterator> place;
  std::vector<std::pair<uint32_t, uint32_t>> diagonals;
  std::vector<uint32_t> firstDiagonal, ends, scratch; // diagonals per corner
  std::vector<uint8_t> edgeWalked, diagonalWalked;
  std::vector<uint32_t> piece;
  std::vector<Chained> sorted, stack;
};

// The work of one ear clipping, reused from call to call on a thread so that
// drawing many polygons allocates nothing once the buffers have grown.
//
// The corners form a ring of links; an ear is a convex corner whose triangle
// holds no corner that is reflex or straight (nor one that coincides with a
// triangle corner and enters the triangle). Past kHashedCorners corners, the
// candidates that could lie in a triangle are found along a list sorted by
// the z-order (Morton) code of the corners, so a test visits only the corners
// near the triangle; a corner leaves that list once seen convex (clipping
// never makes a convex corner reflex) unless another lies on its point:
// O(n log n) for the outlines met in practice.
struct EarClipper {
  static constexpr uint32_t kHashedCorners = 80;

  std::vector<Point> at;          // corner positions
  std::vector<uint32_t> original; // each corner's index in the caller's points
  std::vector<Point> keptAt;      // scratch of dropStraightCorners
  std::vector<uint32_t> keptOriginal;
  SimplicitySweep sweep;
  MonotoneTriangulator monotone;
  std::vector<uint32_t> prev, next;     // the ring of corners not yet clipped
  std::vector<uint32_t> zCode;  // each corner's Morton code
  std::vector<uint32_t> byZ;    // the corners sorted by code
  std::vector<uint32_t> sortedZ; // their codes, in that order
  std::vector<uint32_t> rankZ;  // each corner's place in byZ
  std::vector<uint32_t> skipZ;  // a place in byZ at or after which the next listed corner is
  std::vector<uint8_t> shared;  // whether another corner lies on the same point
  int orientation = LEFT; // the turn of the outline's convex corners
  bool hashed = false;
  bool uncertain = false; // a turn could not be decided
  double minX = 0, minY = 0, scale = 0;
  uint32_t remaining = 0;

  bool run(const Coord* points, size_t count, std::vector<uint32_t>& triangles) {
    triangles.clear();
    collectCorners(points, count);
    if (at.size() < 3)
      return true; // everything on one point or segment: nothing inside
    if (!dropStraightCorners() || !sweep.run(at))
      return false;
    if (!sharesAPoint(sweep.sweepOrder())) {
      const int turnOfOutline = outlineOrientation();
      if (monotone.run(at, sweep.sweepOrder(), turnOfOutline, original, triangles))
        return true;
      triangles.clear();
    }
    return clip(triangles);
  }

  // Whether two corners lie on one point (they are next to each other in
  // sweep order).
  bool sharesAPoint(const std::vector<uint32_t>& order) const {
    for (size_t i = 1; i < order.size(); ++i)
      if (samePoint(at[order[i]], at[order[i - 1]]))
        return true;
    return false;
  }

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

  // The turn of the corner with the smallest (x, y): convex on every simple
  // outline, so it gives the outline's orientation.
  int outlineOrientation() const {
    const size_t n = at.size();
    size_t lowest = 0;
    for (size_t i = 1; i < n; ++i)
      if (sweepsBefore(at[i], at[lowest]))
        lowest = i;
    return turn(at[(lowest + n - 1) % n], at[lowest], at[(lowest + 1) % n]);
  }

  Turn checked(Turn t) {
    uncertain = uncertain || t == UNCERTAIN;
    return t;
  }

  // The Morton code of a point: its two 15-bit grid coordinates interleaved.
  uint32_t zOrder(double x, double y) const {
    const auto spread = [](uint32_t v) {
      v = (v | (v << 8)) & 0x00FF00FF;
      v = (v | (v << 4)) & 0x0F0F0F0F;
      v = (v | (v << 2)) & 0x33333333;
      return (v | (v << 1)) & 0x55555555;
    };
    return spread(uint32_t((x - minX) * scale)) | (spread(uint32_t((y - minY) * scale)) << 1);
  }

  void indexByZ() {
    const auto n = uint32_t(at.size());
    double maxX = at[0].x, maxY = at[0].y;
    minX = at[0].x;
    minY = at[0].y;
    for (const Point& p : at) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    scale = 32767 / std::max(maxX - minX, maxY - minY);
    zCode.resize(n);
    byZ.resize(n);
    for (uint32_t v = 0; v < n; ++v) {
      zCode[v] = zOrder(at[v].x, at[v].y);
      byZ[v] = v;
    }
    std::sort(byZ.begin(), byZ.end(), [&](uint32_t a, uint32_t b) { return zCode[a] < zCode[b]; });
    sortedZ.resize(n);
    rankZ.resize(n);
    skipZ.resize(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
      sortedZ[i] = zCode[byZ[i]];
      rankZ[byZ[i]] = i;
      skipZ[i] = i;
    }
    skipZ[n] = n;
    // Corners on one point are next to each other in z order.
    shared.assign(n, 0);
    for (uint32_t i = 1; i < n; ++i)
      if (samePoint(at[byZ[i]], at[byZ[i - 1]]))
        shared[byZ[i]] = shared[byZ[i - 1]] = 1;
  }

  // Whether a code lies in the box of grid cells from code low to code high
  // (each axis compared on its own bits).
  static bool inZBox(uint32_t code, uint32_t low, uint32_t high) {
    for (const uint32_t axis : {0x55555555u, 0xAAAAAAAAu})
      if ((code & axis) < (low & axis) || (code & axis) > (high & axis))
        return false;
    return true;
  }

  // The smallest code above code inside that box (Tropf and Herzog's BIGMIN),
  // for a code below high and outside the box.
  static uint32_t nextInZBox(uint32_t code, uint32_t low, uint32_t high) {
    uint32_t result = high;
    for (int bit = 31; bit >= 0; --bit) {
      const uint32_t mask = 1u << bit;
      const uint32_t below = ((bit & 1) ? 0xAAAAAAAAu : 0x55555555u) & (mask - 1);
      const bool c = code & mask, l = low & mask, h = high & mask;
      if (!c && !l && h) {
        result = (low | mask) & ~below;
        high = (high & ~mask) | below;
      } else if (!c && l && h) {
        return low;
      } else if (c && !l && !h) {
        return result;
      } else if (c && !l && h) {
        low = (low | mask) & ~below;
      }
    }
    return result;
  }

  void unlinkZ(uint32_t v) {
    skipZ[rankZ[v]] = rankZ[v] + 1;
  }

  // The first place at or after i whose corner is still listed (a
  // union-find with path halving: amortised almost O(1)).
  uint32_t listedFrom(uint32_t i) {
    while (skipZ[i] != i) {
      skipZ[i] = skipZ[skipZ[i]];
      i = skipZ[i];
    }
    return i;
  }

  // Takes a convex corner that no other shares its point with off the z
  // list: it can never block an ear again.
  bool pruned(uint32_t v) {
    if (shared[v] || checked(turn(at[prev[v]], at[v], at[next[v]])) != orientation)
      return false;
    unlinkZ(v);
    return true;
  }

  void unlink(uint32_t v) {
    next[prev[v]] = next[v];
    prev[next[v]] = prev[v];
    if (hashed)
      unlinkZ(v);
    --remaining;
  }

  // Whether corner p, not a, b or c, keeps a b c from being an ear.
  bool blocks(uint32_t p, uint32_t a, uint32_t b, uint32_t c) {
    const Point& at_p = at[p];
    for (const uint32_t corner : {a, b, c})
      if (samePoint(at_p, at[corner]))
        return entersCorner(p, corner, a, b, c);
    const Turn t1 = checked(turn(at[a], at[b], at_p)), t2 = checked(turn(at[b], at[c], at_p)),
               t3 = checked(turn(at[c], at[a], at_p));
    if (uncertain)
      return true;
    if (t1 == -orientation || t2 == -orientation || t3 == -orientation)
      return false;
    return checked(turn(at[prev[p]], at_p, at[next[p]])) != orientation;
  }

  // Whether corner p, which lies on the triangle's corner x, bounds the
  // triangle there: one of its edges runs into the triangle, or both run
  // along its sides (what is left of two loops touching at x once one of
  // them is clipped away).
  bool entersCorner(uint32_t p, uint32_t x, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t y = x == a ? b : x == b ? c : a;
    const uint32_t z = x == a ? c : x == b ? a : b;
    int alongSides = 0;
    for (const uint32_t end : {prev[p], next[p]}) {
      const Turn fromY = checked(turn(at[x], at[y], at[end]));
      const Turn toZ = checked(turn(at[x], at[end], at[z]));
      if (uncertain || (fromY == orientation && toZ == orientation))
        return true;
      alongSides += (fromY == STRAIGHT && toZ == orientation) ||
                    (toZ == STRAIGHT && fromY == orientation);
    }
    return alongSides == 2;
  }

  bool isEar(uint32_t b) {
    const uint32_t a = prev[b], c = next[b];
    if (checked(turn(at[a], at[b], at[c])) != orientation)
      return false;
    const double left = std::min({at[a].x, at[b].x, at[c].x});
    const double right = std::max({at[a].x, at[b].x, at[c].x});
    const double bottom = std::min({at[a].y, at[b].y, at[c].y});
    const double top = std::max({at[a].y, at[b].y, at[c].y});
    const auto blocking = [&](uint32_t p) {
      const Point& q = at[p];
      return p != a && p != c && q.x >= left && q.x <= right && q.y >= bottom && q.y <= top &&
             blocks(p, a, b, c);
    };
    if (!hashed) {
      for (uint32_t p = next[c]; p != a; p = next[p])
        if (blocking(p))
          return false;
      return true;
    }
    const uint32_t minZ = zOrder(left, bottom), maxZ = zOrder(right, top);
    const auto n = uint32_t(byZ.size());
    const auto placeOf = [&](uint32_t from, uint32_t code) {
      return listedFrom(
          uint32_t(std::lower_bound(sortedZ.begin() + from, sortedZ.end(), code) - sortedZ.begin()));
    };
    for (uint32_t i = placeOf(0, minZ); i < n && sortedZ[i] <= maxZ;) {
      if (!inZBox(sortedZ[i], minZ, maxZ)) {
        // Leap over the run of codes outside the triangle's box.
        i = placeOf(i + 1, nextInZBox(sortedZ[i], minZ, maxZ));
        continue;
      }
      const uint32_t p = byZ[i];
      if (p != b && !pruned(p) && blocking(p))
        return false;
      i = listedFrom(i + 1);
    }
    return !uncertain;
  }

  // Unlinks the corners that repeat their successor or are straight, which
  // clipping leaves behind and which are never ears. Returns a corner still
  // in the ring.
  uint32_t dropFlatCorners(uint32_t start) {
    uint32_t p = start, end = start;
    bool again = false;
    do {
      again = false;
      const Turn t = checked(turn(at[prev[p]], at[p], at[next[p]]));
      if (uncertain)
        return p;
      if (samePoint(at[p], at[next[p]]) || t == STRAIGHT) {
        const uint32_t before = prev[p];
        unlink(p);
        p = end = before;
        if (remaining < 3)
          return p;
        again = true;
      } else
        p = next[p];
    } while (again || p != end);
    return p;
  }

  bool clip(std::vector<uint32_t>& triangles) {
    const auto n = uint32_t(at.size());
    orientation = outlineOrientation();
    if (orientation != LEFT && orientation != RIGHT)
      return false;
    prev.resize(n);
    next.resize(n);
    for (uint32_t v = 0; v < n; ++v) {
      prev[v] = v == 0 ? n - 1 : v - 1;
      next[v] = v + 1 == n ? 0 : v + 1;
    }
    hashed = n > kHashedCorners;
    if (hashed)
      indexByZ();
    uncertain = false;
    remaining = n;
    triangles.reserve(3 * (n - 2));
    uint32_t ear = 0, stop = 0;
    bool filtered = false;
    while (remaining >= 3) {
      const uint32_t a = prev[ear], c = next[ear];
      if (isEar(ear)) {
        triangles.insert(triangles.end(), {original[a], original[ear], original[c]});
        unlink(ear);
        // Going on past the next corner makes fewer slivers.
        ear = stop = next[c];
        filtered = false;
        continue;
      }
      if (uncertain)
        return false;
      ear = c;
      if (ear == stop) {
        // A whole round without an ear: drop what clipping flattened, then
        // give up when that was done already.
        if (filtered)
          return false;
        ear = stop = dropFlatCorners(ear);
        if (uncertain)
          return false;
        filtered = true;
      }
    }
    return true;
  }
};

// Measures an outline before GLU gets it: counts the pairs of edges whose x
// ranges overlap and, among them, the pairs that meet (other than
// neighbours at their shared corner), stopping once either passes its budget.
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
  thread_local EarClipper clipper;
  return clipper.run(points, count, triangles);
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
