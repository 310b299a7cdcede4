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

std::optional<double> NodeShape::crossing(const ScenePoint& a, const ScenePoint& b,
                                          bool last) const {
  if (outline == nullptr)
    return std::nullopt;
  // The segment in the glyph's square, from p by q; the placement is affine,
  // so a crossing's parameter there is its parameter in the world too.
  const PlanePoint p = placement.toGlyph({a[0], a[1]}), end = placement.toGlyph({b[0], b[1]});
  const double qx = end.x - p.x, qy = end.y - p.y;
  std::optional<double> found;
  const std::vector<PlanePoint>& points = *outline;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const double ax = points[j].x - p.x, ay = points[j].y - p.y;
    const double sx = points[i].x - points[j].x, sy = points[i].y - points[j].y;
    const double denominator = qx * sy - qy * sx;
    if (denominator == 0)
      continue; // parallel, or no segment at all
    const double t = (ax * sy - ay * sx) / denominator;
    const double u = (ax * qy - ay * qx) / denominator;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && (!found || (last ? t > *found : t < *found)))
      found = t;
  }
  return found;
}

namespace {

std::array<double, 3> along(const std::array<double, 3>& from, const std::array<double, 3>& to,
                            double t) {
  return {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
          from[2] + t * (to[2] - from[2])};
}

} // namespace

ScenePoint NodeShape::rim(double angle) const {
  // A point beyond every point of the node, however it is turned.
  const PlaneBox box = placement.squareBounds();
  const double far = box.width() + box.height();
  const ScenePoint beyond{centreXYZ[0] + far * std::cos(angle),
                          centreXYZ[1] + far * std::sin(angle), centreXYZ[2]};
  return along(centreXYZ, beyond, lastCrossing(beyond).value_or(0));
}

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

std::vector<ScenePoint> bowedCurve(const ScenePoint& from, const ScenePoint& to, double offset,
                                   std::size_t pieces) {
  const double dx = to[0] - from[0], dy = to[1] - from[1];
  const double span = std::hypot(dx, dy);
  const double leftX = span > 0 ? -dy / span : 0, leftY = span > 0 ? dx / span : 1;
  // The curve's middle, (from + 2 control + to) / 4, lies offset from the
  // chord's when the control lies twice as far.
  const ScenePoint control{(from[0] + to[0]) / 2 + 2 * offset * leftX,
                           (from[1] + to[1]) / 2 + 2 * offset * leftY, (from[2] + to[2]) / 2};
  std::vector<ScenePoint> points(pieces + 1);
  for (std::size_t i = 0; i <= pieces; ++i) {
    const double t = double(i) / double(pieces), s = 1 - t;
    for (std::size_t c = 0; c < 3; ++c)
      points[i][c] = s * s * from[c] + 2 * s * t * control[c] + t * t * to[c];
  }
  points.front() = from;
  points.back() = to;
  return points;
}

std::vector<ScenePoint> loopCurve(const ScenePoint& foot, double angle, double spread, double reach,
                                  std::size_t pieces) {
  // With both controls length from foot, the middle lies 3/4 length cos(spread) out.
  const double length = reach / (0.75 * std::cos(spread));
  const double outX = length * std::cos(angle - spread), outY = length * std::sin(angle - spread);
  const double backX = length * std::cos(angle + spread), backY = length * std::sin(angle + spread);
  std::vector<ScenePoint> points(pieces + 1, foot);
  for (std::size_t i = 1; i < pieces; ++i) {
    const double t = double(i) / double(pieces), s = 1 - t;
    const double first = 3 * s * s * t, second = 3 * s * t * t;
    points[i][0] += first * outX + second * backX;
    points[i][1] += first * outY + second * backY;
  }
  return points;
}

std::size_t bowPieces(double bow) {
  // A quadratic piece of 1/n of the curve strays |P0 - 2C + P2| / (4 n^2)
  // from its chord, and |P0 - 2C + P2| is four times the bow.
  constexpr double TOLERANCE = 0.1;
  const double pieces = std::ceil(std::sqrt(std::fabs(bow) / TOLERANCE));
  return std::size_t(std::clamp(pieces, 4.0, 64.0));
}

void clipCurve(std::vector<ScenePoint>& points, const NodeShape& source, const NodeShape& target,
               std::size_t sourceEnd, std::size_t targetStart) {
  const std::size_t pieces = points.size() - 1;
  // An end as its piece and the parameter along it.
  std::size_t startPiece = 0, endPiece = pieces - 1;
  double startT = 0, endT = 1;
  for (std::size_t i = std::min(sourceEnd, pieces); i-- > 0;)
    if (const std::optional<double> t = source.crossing(points[i], points[i + 1], true)) {
      startPiece = i;
      startT = *t;
      break;
    }
  for (std::size_t i = targetStart; i < pieces; ++i)
    if (const std::optional<double> t = target.crossing(points[i], points[i + 1], false)) {
      endPiece = i;
      endT = *t;
      break;
    }
  if (!(double(startPiece) + startT < double(endPiece) + endT))
    return;
  std::vector<ScenePoint> clipped;
  clipped.reserve(endPiece - startPiece + 2);
  clipped.push_back(along(points[startPiece], points[startPiece + 1], startT));
  for (std::size_t i = startPiece + 1; i <= endPiece; ++i)
    clipped.push_back(points[i]);
  clipped.push_back(along(points[endPiece], points[endPiece + 1], endT));
  points = std::move(clipped);
}

std::optional<Arrowhead> cutArrowhead(std::vector<ScenePoint>& line, double length,
                                      double halfWidth) {
  const auto planar = [&](std::size_t i) {
    return std::hypot(line[i + 1][0] - line[i][0], line[i + 1][1] - line[i][1]);
  };
  double span = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    span += planar(i);
  if (!(span > 0) || !(length > 0))
    return std::nullopt;
  const double shrink = std::min(1.0, span / length);
  // The piece the base lies on, walking back from the tip.
  double left = length * shrink;
  std::size_t piece = line.size() - 1;
  while (piece-- > 1 && planar(piece) < left)
    left -= planar(piece);
  const double pieceSpan = planar(piece);
  const ScenePoint base =
      along(line[piece + 1], line[piece], pieceSpan > 0 ? std::min(1.0, left / pieceSpan) : 0);
  Arrowhead head;
  head.tip = line.back();
  const double dx = head.tip[0] - base[0], dy = head.tip[1] - base[1];
  const double chord = std::hypot(dx, dy);
  const double side = chord > 0 ? halfWidth * shrink / chord : 0;
  head.left = {base[0] - dy * side, base[1] + dx * side, base[2]};
  head.right = {base[0] + dy * side, base[1] - dx * side, base[2]};
  line.resize(piece + 1);
  line.push_back(base);
  return head;
}

} // namespace qvl::render
