// SPDX-License-Identifier: Apache-2.0
#include "RingBridge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <tuple>

namespace qvl::render {

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

struct Point {
  double x, y;
};

// Twice the signed area of triangle a b c, positive when it turns
// counter-clockwise (y up).
double cross(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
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

// The ring turning the given way, or empty when it has fewer than 3
// distinct points, no area, or a coordinate that is not finite.
CoordList orientedRing(const CoordList& ring, bool counterClockwise) {
  for (const Coord& p : ring)
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
      return {};
  CoordList kept = distinctPoints(ring);
  const double twiceArea = kept.size() < 3 ? 0 : doubleArea(kept);
  if (!(twiceArea != 0))
    return {};
  if ((twiceArea > 0) != counterClockwise)
    std::reverse(kept.begin(), kept.end());
  return kept;
}

// Where the ray from a hole's leftmost vertex straight to the left first
// meets a ring: at a vertex, or inside an edge at point (x, the ray's y).
struct Landing {
  std::uint32_t vertex = NONE; // the vertex met, or the edge's first vertex
  bool onEdge = false;
  Coord point; // the point met
};

// All rings' vertices in one array, ring after ring, and each ring's range.
class Rings {
public:
  void add(CoordList ring) {
    firsts.push_back(std::uint32_t(points.size()));
    points.insert(points.end(), ring.begin(), ring.end());
  }
  std::uint32_t count() const { return std::uint32_t(firsts.size()); }
  std::uint32_t first(std::uint32_t ring) const { return firsts[ring]; }
  std::uint32_t size(std::uint32_t ring) const {
    return (ring + 1 < count() ? firsts[ring + 1] : std::uint32_t(points.size())) - firsts[ring];
  }
  // The vertex after v on its ring.
  std::uint32_t after(std::uint32_t v, std::uint32_t ring) const {
    return v + 1 == first(ring) + size(ring) ? first(ring) : v + 1;
  }
  Point at(std::uint32_t v) const { return {points[v].x(), points[v].y()}; }
  const Coord& coord(std::uint32_t v) const { return points[v]; }
  std::uint32_t total() const { return std::uint32_t(points.size()); }

private:
  CoordList points;
  std::vector<std::uint32_t> firsts;
};

// Finds, for each query vertex, where the ray from it to the left lands, by
// one sweep upwards over every edge that is not level: the status holds the
// edges whose open y range holds the sweep line, left to right (rings that
// cross each other only make the answers wrong, never the sweep unsafe).
// Vertices on the ray's row are found in the vertices sorted by row.
// O((n + q) log n).
class RayCaster {
public:
  explicit RayCaster(const Rings& rings) : rings(rings) {}

  std::vector<Landing> cast(const std::vector<std::uint32_t>& queries) {
    buildEdges();
    std::vector<Landing> landings(queries.size());
    // Events at one y: edges close, then queries look, then edges open.
    struct Event {
      double y;
      int kind; // 0 close, 1 query, 2 open
      std::uint32_t index;
    };
    std::vector<Event> events;
    events.reserve(2 * edges.size() + queries.size());
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
      events.push_back({low(e).y, 2, e});
      events.push_back({high(e).y, 0, e});
    }
    for (std::uint32_t q = 0; q < queries.size(); ++q)
      events.push_back({rings.at(queries[q]).y, 1, q});
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.y < b.y || (a.y == b.y && a.kind < b.kind);
    });
    std::vector<std::uint32_t> byRow(rings.total());
    for (std::uint32_t v = 0; v < byRow.size(); ++v)
      byRow[v] = v;
    std::sort(byRow.begin(), byRow.end(),
              [&](std::uint32_t a, std::uint32_t b) { return rowOrder(rings.at(a), rings.at(b)); });
    Status status{LeftOf{this}};
    std::vector<Status::iterator> place(edges.size());
    for (const Event& event : events) {
      if (event.kind == 2)
        place[event.index] = status.insert(event.index).first;
      else if (event.kind == 0)
        status.erase(place[event.index]);
      else
        landings[event.index] = land(rings.at(queries[event.index]), status, byRow);
    }
    return landings;
  }

private:
  struct Edge {
    std::uint32_t from; // the ring's vertex the edge leaves
    std::uint32_t ring;
    bool upward; // whether it runs towards greater y
  };
  Point low(std::uint32_t e) const {
    return rings.at(edges[e].upward ? edges[e].from : rings.after(edges[e].from, edges[e].ring));
  }
  Point high(std::uint32_t e) const {
    return rings.at(edges[e].upward ? rings.after(edges[e].from, edges[e].ring) : edges[e].from);
  }

  // Whether edge s lies left of edge t along the sweep line, both crossing it.
  bool leftOf(std::uint32_t s, std::uint32_t t) const {
    if (s == t)
      return false;
    const Point sl = low(s), tl = low(t);
    if (sl.x == tl.x && sl.y == tl.y) {
      const double turn = cross(sl, high(s), high(t));
      return turn != 0 ? turn < 0 : s < t;
    }
    // The edge starting later lies on one side of the other (or on it, when
    // rings touch: then the order is the edges').
    if (rowOrder(tl, sl)) {
      const double side = cross(tl, high(t), sl);
      return side != 0 ? side > 0 : s < t;
    }
    const double side = cross(sl, high(s), tl);
    return side != 0 ? side < 0 : s < t;
  }
  struct LeftOf {
    using is_transparent = void;
    const RayCaster* self;
    bool operator()(std::uint32_t s, std::uint32_t t) const { return self->leftOf(s, t); }
    // An edge lies left of a point on the sweep line, or the point left of it.
    bool operator()(std::uint32_t s, const Point& p) const {
      return cross(self->low(s), self->high(s), p) < 0;
    }
    bool operator()(const Point& p, std::uint32_t s) const {
      return cross(self->low(s), self->high(s), p) > 0;
    }
  };
  using Status = std::set<std::uint32_t, LeftOf>;

  static bool rowOrder(const Point& a, const Point& b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
  }

  void buildEdges() {
    edges.clear();
    for (std::uint32_t r = 0; r < rings.count(); ++r)
      for (std::uint32_t v = rings.first(r); v < rings.first(r) + rings.size(r); ++v) {
        const Point a = rings.at(v), b = rings.at(rings.after(v, r));
        if (a.y != b.y)
          edges.push_back({v, r, a.y < b.y});
      }
  }

  Landing land(const Point& p, const Status& status,
               const std::vector<std::uint32_t>& byRow) const {
    Landing landing;
    double nearest = -std::numeric_limits<double>::infinity();
    const auto right = status.lower_bound(p);
    if (right != status.begin()) {
      const std::uint32_t e = *std::prev(right);
      const Point a = low(e), b = high(e);
      // Where the ray meets the edge, kept within the edge's ends where
      // rounding would put it past them.
      const double x = std::clamp(a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y), std::min(a.x, b.x),
                                  std::max(a.x, b.x));
      const auto fx = float(std::min(x, p.x));
      if (fx < p.x) {
        const std::uint32_t from = edges[e].from, to = rings.after(from, edges[e].ring);
        const double t = (p.y - rings.at(from).y) / (rings.at(to).y - rings.at(from).y);
        const auto z =
            float(rings.coord(from).z() + t * (rings.coord(to).z() - rings.coord(from).z()));
        landing = {from, true, Coord(fx, float(p.y), z)};
        nearest = fx;
      }
    }
    // A vertex on the row, left of p and nearer than the edge, is met first.
    const auto it =
        std::lower_bound(byRow.begin(), byRow.end(), p,
                         [&](std::uint32_t v, const Point& q) { return rowOrder(rings.at(v), q); });
    if (it != byRow.begin()) {
      const Point v = rings.at(*std::prev(it));
      if (v.y == p.y && v.x >= nearest)
        landing = {*std::prev(it), false, rings.coord(*std::prev(it))};
    }
    return landing;
  }

  const Rings& rings;
  std::vector<Edge> edges;
};

// A hole joined to the ring its ray lands on.
struct Attachment {
  std::uint32_t ring;  // the ring landed on
  std::uint32_t place; // the vertex's place on that ring, counted from its start
  bool onEdge;         // inside the edge leaving that vertex
  double along;        // how far along that edge
  Coord point;
  std::uint32_t hole; // the hole's ring
};

} // namespace

CoordList bridgeRings(const CoordList& outer, const std::vector<CoordList>& holes) {
  CoordList outerRing = orientedRing(outer, true);
  if (outerRing.empty())
    return outer;
  Rings rings;
  rings.add(std::move(outerRing));
  for (const CoordList& hole : holes) {
    CoordList ring = orientedRing(hole, false);
    if (!ring.empty())
      rings.add(std::move(ring));
  }
  // Each ring is walked from its leftmost vertex (least x, then least y);
  // the outer ring from its first.
  std::vector<std::uint32_t> start(rings.count());
  start[0] = rings.first(0);
  std::vector<std::uint32_t> queries;
  for (std::uint32_t r = 1; r < rings.count(); ++r) {
    std::uint32_t best = rings.first(r);
    for (std::uint32_t v = best + 1; v < rings.first(r) + rings.size(r); ++v) {
      const Point p = rings.at(v), b = rings.at(best);
      if (p.x < b.x || (p.x == b.x && p.y < b.y))
        best = v;
    }
    start[r] = best;
    queries.push_back(best);
  }
  const std::vector<Landing> landings = RayCaster(rings).cast(queries);
  // The ring of each vertex, found by the ring ranges.
  const auto ringOf = [&](std::uint32_t v) {
    std::uint32_t lo = 0, hi = rings.count();
    while (hi - lo > 1) {
      const std::uint32_t mid = (lo + hi) / 2;
      (rings.first(mid) <= v ? lo : hi) = mid;
    }
    return lo;
  };
  // A hole joins the ring its ray lands on: that ring's leftmost vertex lies
  // left of the hole's, so following the joins from any hole reaches the
  // outer ring or a ring outside it, never a loop.
  std::vector<Attachment> attachments;
  for (std::uint32_t q = 0; q < queries.size(); ++q) {
    const Landing& l = landings[q];
    if (l.vertex == NONE)
      continue; // outside every ring: left out
    const std::uint32_t r = ringOf(l.vertex);
    const std::uint32_t place = (l.vertex + rings.size(r) - start[r]) % rings.size(r);
    const Point from = rings.at(l.vertex);
    const double along =
        std::fabs(double(l.point.x()) - from.x) + std::fabs(double(l.point.y()) - from.y);
    attachments.push_back({r, place, l.onEdge, along, l.point, q + 1});
  }
  std::sort(attachments.begin(), attachments.end(), [](const Attachment& a, const Attachment& b) {
    return std::tie(a.ring, a.place, a.onEdge, a.along) <
           std::tie(b.ring, b.place, b.onEdge, b.along);
  });
  std::vector<std::uint32_t> firstAttachment(rings.count() + 1, 0);
  for (const Attachment& a : attachments)
    ++firstAttachment[a.ring + 1];
  for (std::uint32_t r = 0; r < rings.count(); ++r)
    firstAttachment[r + 1] += firstAttachment[r];
  // Walks the rings depth first from the outer one: each ring from its start
  // round to it, and at each attachment over to the hole, round it and back.
  struct Walk {
    std::uint32_t ring, step, next;
    bool vertexDone;
    Coord back; // where a hole walked from here returns to
  };
  CoordList outline;
  outline.reserve(rings.total() + 4 * attachments.size());
  std::vector<Walk> stack{{0, 0, firstAttachment[0], false, Coord()}};
  while (!stack.empty()) {
    Walk& w = stack.back();
    const std::uint32_t size = rings.size(w.ring);
    if (!w.vertexDone) {
      if (w.step == size) {
        const bool hole = w.ring != 0;
        if (hole)
          outline.push_back(rings.coord(start[w.ring]));
        stack.pop_back();
        if (hole)
          outline.push_back(stack.back().back);
        continue;
      }
      const std::uint32_t v =
          rings.first(w.ring) + (start[w.ring] - rings.first(w.ring) + w.step) % size;
      outline.push_back(rings.coord(v));
      w.vertexDone = true;
      continue;
    }
    if (w.next < firstAttachment[w.ring + 1] && attachments[w.next].place == w.step) {
      const Attachment& a = attachments[w.next++];
      if (a.onEdge)
        outline.push_back(a.point);
      w.back = a.point;
      stack.push_back({a.hole, 0, firstAttachment[a.hole], false, Coord()});
      continue;
    }
    ++w.step;
    w.vertexDone = false;
  }
  return outline;
}

} // namespace qvl::render
