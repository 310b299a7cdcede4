// SPDX-License-Identifier: Apache-2.0
#include "PoleOfInaccessibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace qvl::render {

namespace {

// A square of half-side half about centre, with its centre's distance and
// the largest distance any of its points may have.
struct Cell {
  Cell(PlanePoint centre, double half, std::span<const PlanePoint> outline)
      : centre(centre), half(half), distance(signedDistance(outline, centre)),
        bound(distance + half * std::sqrt(2.0)) {}

  PlanePoint centre;
  double half;
  double distance;
  double bound;
};

struct SmallerBound {
  bool operator()(const Cell& a, const Cell& b) const { return a.bound < b.bound; }
};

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

// The area-weighted centroid, or the first point when there is no area.
Cell centroidCell(std::span<const PlanePoint> outline) {
  double area = 0, x = 0, y = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint a = outline[i], b = outline[j];
    const double f = a.x * b.y - b.x * a.y;
    x += (a.x + b.x) * f;
    y += (a.y + b.y) * f;
    area += f * 3;
  }
  if (area == 0)
    return Cell(outline[0], 0, outline);
  return Cell(PlanePoint{x / area, y / area}, 0, outline);
}

} // namespace

double signedDistance(std::span<const PlanePoint> outline, PlanePoint p) {
  bool inside = false;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint a = outline[i], b = outline[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
    nearest = std::min(nearest, squaredSegmentDistance(p, a, b));
  }
  return (inside ? 1 : -1) * std::sqrt(nearest);
}

PlaneBox boundsOf(std::span<const PlanePoint> outline) {
  PlaneBox box{outline[0], outline[0]};
  for (const PlanePoint& p : outline) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  }
  return box;
}

Pole poleOfInaccessibility(std::span<const PlanePoint> outline, double precision) {
  if (outline.empty())
    return {};
  const PlaneBox box = boundsOf(outline);
  const PlanePoint middle{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  if (outline.size() < 3 || !(std::min(box.width(), box.height()) > 0))
    return {middle, 0};

  // One square cell over the whole box, so that a thin polygon does not
  // start with a row of many small cells.
  std::priority_queue<Cell, std::vector<Cell>, SmallerBound> cells;
  cells.emplace(middle, std::max(box.width(), box.height()) / 2, outline);
  Cell best = centroidCell(outline);
  if (const Cell box(middle, 0, outline); box.distance > best.distance)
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
        cells.emplace(PlanePoint{cell.centre.x + dx, cell.centre.y + dy}, quarter, outline);
  }
  return {best.centre, std::max(0.0, best.distance)};
}

} // namespace qvl::render
