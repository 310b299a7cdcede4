// SPDX-License-Identifier: Apache-2.0
#include "EdgeGeometry.h"

#include <algorithm>
#include <cmath>

namespace qvl::render {

std::vector<Point2> unitOutline(const CoordList& coords) {
  if (coords.size() < 3)
    return {};
  // The glyph's bounds: strict comparisons in single precision, so that a
  // coordinate that is not a number never becomes a bound.
  float minX = coords.front().x(), maxX = minX, minY = coords.front().y(), maxY = minY;
  for (const Coord& p : coords) {
    if (std::isnan(p.x()) || std::isnan(p.y()))
      return {};
    minX = p.x() < minX ? p.x() : minX;
    maxX = p.x() > maxX ? p.x() : maxX;
    minY = p.y() < minY ? p.y() : minY;
    maxY = p.y() > maxY ? p.y() : maxY;
  }
  const float width = maxX - minX, height = maxY - minY;
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return {};
  std::vector<Point2> outline;
  outline.reserve(coords.size());
  for (const Coord& p : coords)
    outline.push_back(
        {(double(p.x()) - minX) / width - 0.5, (double(p.y()) - minY) / height - 0.5});
  return outline;
}

NodeShape::NodeShape(const Coord& layout, const Coord& size, double rotation,
                     const std::vector<Point2>* outline)
    : centreXYZ{layout.x(), layout.y(), layout.z()}, cosine(std::cos(rotation * M_PI / 180)),
      sine(std::sin(rotation * M_PI / 180)), inverseX(1 / double(size.x())),
      inverseY(1 / double(size.y())),
      outline(outline != nullptr && !outline->empty() && std::isfinite(inverseX) &&
                      std::isfinite(inverseY)
                  ? outline
                  : nullptr) {}

std::optional<double> NodeShape::lastCrossing(const std::array<double, 3>& other) const {
  if (outline == nullptr)
    return std::nullopt;
  // The other end in the glyph's square: the rotation undone, then the size.
  const double dx = other[0] - centreXYZ[0], dy = other[1] - centreXYZ[1];
  const double qx = (cosine * dx + sine * dy) * inverseX;
  const double qy = (cosine * dy - sine * dx) * inverseY;
  // The placement is affine, so a crossing's parameter along the segment from
  // the centre (the origin here) to q is its parameter in the world too.
  std::optional<double> last;
  const std::vector<Point2>& points = *outline;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const Point2& a = points[j];
    const double sx = points[i][0] - a[0], sy = points[i][1] - a[1];
    const double denominator = qx * sy - qy * sx;
    if (denominator == 0)
      continue; // parallel, or no segment at all
    const double t = (a[0] * sy - a[1] * sx) / denominator;
    const double u = (a[0] * qy - a[1] * qx) / denominator;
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
