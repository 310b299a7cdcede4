// SPDX-License-Identifier: Apache-2.0
#include "EdgeGeometry.h"

#include <algorithm>
#include <cmath>

namespace qvl::render {

NodeShape::NodeShape(const Coord& layout, const Coord& size, double rotation,
                     const std::vector<PlanePoint>* outline)
    : centreXYZ{layout.x(), layout.y(), layout.z()}, placement(layout, size, rotation),
      outline(outline != nullptr && !outline->empty() && placement.invertible() ? outline
                                                                                : nullptr) {}

std::optional<double> NodeShape::lastCrossing(const std::array<double, 3>& other) const {
  if (outline == nullptr)
    return std::nullopt;
  // The other end in the glyph's square.
  const PlanePoint q = placement.toGlyph({other[0], other[1]});
  const double qx = q.x, qy = q.y;
  // The placement is affine, so a crossing's parameter along the segment from
  // the centre (the origin here) to q is its parameter in the world too.
  std::optional<double> last;
  const std::vector<PlanePoint>& points = *outline;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const PlanePoint& a = points[j];
    const double sx = points[i].x - a.x, sy = points[i].y - a.y;
    const double denominator = qx * sy - qy * sx;
    if (denominator == 0)
      continue; // parallel, or no segment at all
    const double t = (a.x * sy - a.y * sx) / denominator;
    const double u = (a.x * qy - a.y * qx) / denominator;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && (!last || t > *last))
      last = t;
  }
  return last;
}

namespace {

std::array<double, 3> along(const std::array<double, 3>& from, const std::array<double, 3>& to,
                            double t) {
  return {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
          from[2] + t * (to[2] - from[2])};
}

} // namespace

EdgeSegment clipEdge(const NodeShape& source, const NodeShape& target) {
  const std::array<double, 3>& from = source.centre();
  const std::array<double, 3>& to = target.centre();
  const double start = source.lastCrossing(to).value_or(0);
  const double end = 1 - target.lastCrossing(from).value_or(0);
  if (!(start < end))
    return {from, to};
  return {along(from, to, start), along(from, to, end)};
}

std::optional<Arrowhead> cutArrowhead(EdgeSegment& segment, double length, double halfWidth) {
  const double dx = segment.to[0] - segment.from[0], dy = segment.to[1] - segment.from[1];
  const double span = std::hypot(dx, dy);
  if (!(span > 0) || !(length > 0))
    return std::nullopt;
  const double shrink = std::min(1.0, span / length);
  const double back = length * shrink / span; // of the segment, from its end
  const double side = halfWidth * shrink / span;
  Arrowhead head;
  head.tip = segment.to;
  const std::array<double, 3> base = along(segment.to, segment.from, back);
  head.left = {base[0] - dy * side, base[1] + dx * side, base[2]};
  head.right = {base[0] + dy * side, base[1] - dx * side, base[2]};
  segment.to = base;
  return head;
}

} // namespace qvl::render
