// SPDX-License-Identifier: Apache-2.0
#include "PoleOfInaccessibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace qvl::render {

namespace {

// bridges, or none when they are not one flag per edge of the outline or
// leave no edge to measure from.
const BridgeEdges& usableBridges(std::span<const PlanePoint> outline, const BridgeEdges& bridges) {
  static const BridgeEdges NONE;
  if (bridges.size() != outline.size() ||
      std::find(bridges.begin(), bridges.end(), false) == bridges.end())
    return NONE;
  return bridges;
}

double squaredSegmentDistance(PlanePoint p, PlanePoint a, PlanePoint b) {
  double x = a.x, y = a.y;
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dx != 0 || dy != 0) {
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    if (t > 1) {
      x = b.x;
      y = b.y;
    } else if (t > 0) {
      x += dx * t;
      y += dy * t;
    }
  }
  return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
}

// signedDistance with the edges skipped marks (none when empty) left out.
double distanceSkipping(std::span<const PlanePoint> outline, PlanePoint p,
                        const BridgeEdges& skipped) {
  bool inside = false;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint a = outline[i], b = outline[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
    // Edge j runs from point j to point i.
    if (skipped.empty() || !skipped[j])
      nearest = std::min(nearest, squaredSegmentDistance(p, a, b));
  }
  return (inside ? 1 : -1) * std::sqrt(nearest);
}

// A square of half-side half about centre, with its centre's distance (from
// the edges bridges, usableBridges' outcome, leaves) and the largest distance
// any of its points may have.
struct Cell {
  Cell(PlanePoint centre, double half, std::span<const PlanePoint> outline,
       const BridgeEdges& bridges)
      : centre(centre), half(half), distance(distanceSkipping(outline, centre, bridges)),
        bound(distance + half * std::sqrt(2.0)) {}

  PlanePoint centre;
  double half;
  double distance;
  double bound;
};

struct SmallerBound {
  bool operator()(const Cell& a, const Cell& b) const { return a.bound < b.bound; }
};

// The area-weighted centroid, or the first point when there is no area.
Cell centroidCell(std::span<const PlanePoint> outline, const BridgeEdges& bridges) {
  double area = 0, x = 0, y = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint a = outline[i], b = outline[j];
    const double f = a.x * b.y - b.x * a.y;
    x += (a.x + b.x) * f;
    y += (a.y + b.y) * f;
    area += f * 3;
  }
  if (area == 0)
    return Cell(outline[0], 0, outline, bridges);
  return Cell(PlanePoint{x / area, y / area}, 0, outline, bridges);
}

} // namespace

double signedDistance(std::span<const PlanePoint> outline, PlanePoint p,
                      const BridgeEdges& bridges) {
  return distanceSkipping(outline, p, usableBridges(outline, bridges));
}

PlaneBox boundsOf(std::span<const PlanePoint> outline) {
  PlaneBox box{outline[0], outline[0]};
  for (const PlanePoint& p : outline)
    box.include(p);
  return box;
}

Pole poleOfInaccessibility(std::span<const PlanePoint> outline, double precision,
                           const BridgeEdges& givenBridges) {
  if (outline.empty())
    return {};
  const PlaneBox box = boundsOf(outline);
  const PlanePoint middle{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  if (outline.size() < 3 || !(std::min(box.width(), box.height()) > 0))
    return {middle, 0};

  // One square cell over the whole box, so that a thin polygon does not
  // start with a row of many small cells.
  const BridgeEdges& bridges = usableBridges(outline, givenBridges);
  std::priority_queue<Cell, std::vector<Cell>, SmallerBound> cells;
  cells.emplace(middle, std::max(box.width(), box.height()) / 2, outline, bridges);
  Cell best = centroidCell(outline, bridges);
  if (const Cell box(middle, 0, outline, bridges); box.distance > best.distance)
    best = box;
  while (!cells.empty()) {
    const Cell cell = cells.top();
    cells.pop();
    if (cell.distance > best.distance)
      best = cell;
    // Cells are taken by decreasing bound: once one cannot beat the best by
    // more than the precision, none left can.
    if (cell.bound - best.distance <= precision)
      break;
    const double quarter = cell.half / 2;
    for (const double dx : {-quarter, quarter})
      for (const double dy : {-quarter, quarter})
        cells.emplace(PlanePoint{cell.centre.x + dx, cell.centre.y + dy}, quarter, outline,
                      bridges);
  }
  return {best.centre, std::max(0.0, best.distance)};
}

} // namespace qvl::render
