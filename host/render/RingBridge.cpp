// SPDX-License-Identifier: Apache-2.0
#include "RingBridge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace qvl::render {

namespace {

// The outline under construction: a circular doubly linked list of vertices
// held in one array, so that splicing a hole in is a few index writes.
class LinkedOutline {
public:
  static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

  // Links ring as a new circular list turning the given way; its first
  // vertex, or NONE when the ring has fewer than 3 distinct points or no area.
  std::size_t addRing(const CoordList& ring, bool counterClockwise);
  // The leftmost vertex of the list holding start (least x, then least y).
  std::size_t leftmost(std::size_t start) const;
  // Bridges the hole at vertex hole into the list holding outer, when a
  // vertex of it sees hole from the left; false, changing nothing, otherwise.
  bool bridgeHole(std::size_t hole, std::size_t outer);
  // Bridges the hole at vertex hole to vertex a straight, whatever lies
  // between; O(1).
  void splice(std::size_t a, std::size_t hole);
  // How many vertices the bridge searches have visited so far.
  std::size_t visits() const { return visited; }
  std::size_t size() const { return vertices.size(); }
  // The points of the list holding start, from start on.
  CoordList points(std::size_t start) const;

  double x(std::size_t i) const { return vertices[i].x; }
  double y(std::size_t i) const { return vertices[i].y; }

private:
  struct Vertex {
    double x, y;
    Coord point;
    std::size_t prev, next;
  };

  // Twice the signed area of triangle p q r, positive when it turns clockwise.
  double area(std::size_t p, std::size_t q, std::size_t r) const {
    const Vertex &a = vertices[p], &b = vertices[q], &c = vertices[r];
    return (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
  }
  bool equals(std::size_t a, std::size_t b) const {
    return vertices[a].x == vertices[b].x && vertices[a].y == vertices[b].y;
  }
  // Whether the diagonal from a towards b starts inside the polygon at a.
  bool locallyInside(std::size_t a, std::size_t b) const;
  // Whether the corner at p lies within the corner at m (both at one point).
  bool sectorContainsSector(std::size_t m, std::size_t p) const {
    return area(vertices[m].prev, m, vertices[p].prev) < 0 &&
           area(vertices[p].next, m, vertices[m].next) < 0;
  }
  // The vertex of the list holding outer that hole is joined to, or NONE.
  std::size_t findBridge(std::size_t hole, std::size_t outer) const;
  std::size_t copyOf(std::size_t i) {
    vertices.push_back(vertices[i]);
    return vertices.size() - 1;
  }

  std::vector<Vertex> vertices;
  mutable std::size_t visited = 0; // by the searches, which change nothing else
};

bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                     double py) {
  return (cx - px) * (ay - py) >= (ax - px) * (cy - py) &&
         (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
         (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

// The ring without repeated consecutive points, the closing one included.
CoordList distinctPoints(const CoordList& ring) {
  CoordList kept;
  kept.reserve(ring.size());
  for (const Coord& p : ring)
    if (kept.empty() || p.x() != kept.back().x() || p.y() != kept.back().y())
      kept.push_back(p);
  while (kept.size() > 1 && kept.front().x() == kept.back().x() &&
         kept.front().y() == kept.back().y())
    kept.pop_back();
  return kept;
}

// Twice the signed area, positive when counter-clockwise (y up).
double doubleArea(const CoordList& ring) {
  double sum = 0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    sum += (double(ring[j].x()) - ring[i].x()) * (double(ring[j].y()) + ring[i].y());
  return sum;
}

std::size_t LinkedOutline::addRing(const CoordList& ring, bool counterClockwise) {
  for (const Coord& p : ring)
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
      return NONE;
  CoordList kept = distinctPoints(ring);
  const double twiceArea = kept.size() < 3 ? 0 : doubleArea(kept);
  if (!(twiceArea != 0))
    return NONE;
  if ((twiceArea > 0) != counterClockwise)
    std::reverse(kept.begin(), kept.end());
  const std::size_t first = vertices.size();
  const std::size_t count = kept.size();
  for (std::size_t i = 0; i < count; ++i)
    vertices.push_back(Vertex{kept[i].x(), kept[i].y(), kept[i], first + (i + count - 1) % count,
                              first + (i + 1) % count});
  return first;
}

std::size_t LinkedOutline::leftmost(std::size_t start) const {
  std::size_t best = start;
  for (std::size_t p = vertices[start].next; p != start; p = vertices[p].next)
    if (x(p) < x(best) || (x(p) == x(best) && y(p) < y(best)))
      best = p;
  return best;
}

bool LinkedOutline::locallyInside(std::size_t a, std::size_t b) const {
  const std::size_t prev = vertices[a].prev, next = vertices[a].next;
  return area(prev, a, next) < 0 ? area(a, b, next) >= 0 && area(a, prev, b) >= 0
                                 : area(a, b, prev) < 0 || area(a, next, b) < 0;
}

std::size_t LinkedOutline::findBridge(std::size_t hole, std::size_t outer) const {
  const double hx = x(hole), hy = y(hole);
  // The nearest segment on the hole's left crossed by a horizontal ray: its
  // endpoint of lesser x is the candidate, or the vertex the ray meets.
  double qx = -std::numeric_limits<double>::infinity();
  std::size_t m = NONE;
  std::size_t p = outer;
  do {
    ++visited;
    const std::size_t next = vertices[p].next;
    if (equals(hole, p))
      return p;
    if (hy <= y(p) && hy >= y(next) && y(next) != y(p)) {
      const double crossing = x(p) + (hy - y(p)) * (x(next) - x(p)) / (y(next) - y(p));
      if (crossing <= hx && crossing > qx) {
        qx = crossing;
        m = x(p) < x(next) ? p : next;
        if (crossing == hx)
          return m;
      }
    }
    p = next;
  } while (p != outer);
  if (m == NONE)
    return NONE;
  // Vertices inside the triangle (hole, crossing, candidate) would block the
  // bridge: take the one of least angle to the ray instead.
  const std::size_t stop = m;
  const double mx = x(m), my = y(m);
  double tanMin = std::numeric_limits<double>::infinity();
  p = m;
  do {
    ++visited;
    if (hx >= x(p) && x(p) >= mx && hx != x(p) &&
        pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, x(p), y(p))) {
      const double tan = std::fabs(hy - y(p)) / (hx - x(p));
      if (locallyInside(p, hole) &&
          (tan < tanMin ||
           (tan == tanMin && (x(p) > x(m) || (x(p) == x(m) && sectorContainsSector(m, p)))))) {
        m = p;
        tanMin = tan;
      }
    }
    p = vertices[p].next;
  } while (p != stop);
  return m;
}

bool LinkedOutline::bridgeHole(std::size_t hole, std::size_t outer) {
  const std::size_t a = findBridge(hole, outer);
  if (a == NONE)
    return false;
  splice(a, hole);
  return true;
}

void LinkedOutline::splice(std::size_t a, std::size_t hole) {
  // a → hole → around the hole → hole' → a' → what followed a.
  const std::size_t b = hole;
  const std::size_t a2 = copyOf(a), b2 = copyOf(b);
  const std::size_t an = vertices[a].next, bp = vertices[b].prev;
  vertices[a].next = b;
  vertices[b].prev = a;
  vertices[a2].next = an;
  vertices[an].prev = a2;
  vertices[b2].next = a2;
  vertices[a2].prev = b2;
  vertices[bp].next = b2;
  vertices[b2].prev = bp;
}

CoordList LinkedOutline::points(std::size_t start) const {
  CoordList result;
  std::size_t p = start;
  do {
    result.push_back(vertices[p].point);
    p = vertices[p].next;
  } while (p != start);
  return result;
}

} // namespace

CoordList bridgeRings(const CoordList& outer, const std::vector<CoordList>& holes) {
  LinkedOutline outline;
  const std::size_t start = outline.addRing(outer, true);
  if (start == LinkedOutline::NONE)
    return outer;
  std::vector<std::size_t> queue;
  for (const CoordList& hole : holes) {
    const std::size_t first = outline.addRing(hole, false);
    if (first != LinkedOutline::NONE)
      queue.push_back(outline.leftmost(first));
  }
  // Left to right, so that each bridge reaches only what lies left of its
  // hole: the outer ring and holes bridged before, never one still apart.
  std::sort(queue.begin(), queue.end(), [&](std::size_t a, std::size_t b) {
    return outline.x(a) < outline.x(b) ||
           (outline.x(a) == outline.x(b) && outline.y(a) < outline.y(b));
  });
  // Each search walks the whole outline, so many holes in a large outline
  // cost their product. Past this many vertices visited, each remaining hole
  // is bridged straight to the one before it in this order, its neighbour
  // on the left: such bridges are short but may cross rings, which changes
  // neither the even-odd inside nor the border.
  constexpr std::size_t SEARCH_BUDGET = 100'000'000;
  std::size_t previous = start;
  for (const std::size_t hole : queue) {
    if (outline.visits() + 2 * outline.size() <= SEARCH_BUDGET)
      outline.bridgeHole(hole, start);
    else
      outline.splice(previous, hole);
    previous = hole;
  }
  return outline.points(start);
}

} // namespace qvl::render
