// SPDX-License-Identifier: Apache-2.0
#include "NearestNeighbours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace qvl::render {

namespace {

// Below this many points a subtree is searched point by point.
constexpr std::size_t LEAF_POINTS = 8;

double coordinate(const PlanePoint& p, int axis) {
  return axis == 0 ? p.x : p.y;
}

// The k-d tree is the order of an index array: the median of each range
// [begin, end) along its axis (x at even depths) sits at its middle, the
// smaller coordinates before it and the larger after.
class KdTree {
public:
  explicit KdTree(const std::vector<PlanePoint>& points) : points(points), order(points.size()) {
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    split(0, order.size(), 0);
  }

  // The squared distance from point i to the nearest other point.
  double nearestSquared(std::size_t i) const {
    double best = std::numeric_limits<double>::infinity();
    search(i, 0, order.size(), 0, best);
    return best;
  }

private:
  // 1) Building: the median of each range along its axis, then both halves.
  void split(std::size_t begin, std::size_t end, int axis) {
    if (end - begin <= LEAF_POINTS)
      return;
    const std::size_t middle = begin + (end - begin) / 2;
    std::nth_element(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(middle),
                     order.begin() + std::ptrdiff_t(end), [&](std::size_t a, std::size_t b) {
                       return coordinate(points[a], axis) < coordinate(points[b], axis);
                     });
    split(begin, middle, 1 - axis);
    split(middle + 1, end, 1 - axis);
  }

  void consider(std::size_t query, std::size_t other, double& best) const {
    if (other == query)
      return;
    const double dx = points[other].x - points[query].x, dy = points[other].y - points[query].y;
    best = std::min(best, dx * dx + dy * dy);
  }

  // 2) Searching: the half that holds the query first, the other only when
  // the splitting line lies nearer than the best found.
  void search(std::size_t query, std::size_t begin, std::size_t end, int axis, double& best) const {
    if (end - begin <= LEAF_POINTS) {
      for (std::size_t k = begin; k < end; ++k)
        consider(query, order[k], best);
      return;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    consider(query, order[middle], best);
    const double gap = coordinate(points[query], axis) - coordinate(points[order[middle]], axis);
    const bool lowFirst = gap < 0;
    if (lowFirst)
      search(query, begin, middle, 1 - axis, best);
    else
      search(query, middle + 1, end, 1 - axis, best);
    if (gap * gap < best) {
      if (lowFirst)
        search(query, middle + 1, end, 1 - axis, best);
      else
        search(query, begin, middle, 1 - axis, best);
    }
  }

  const std::vector<PlanePoint>& points;
  std::vector<std::size_t> order;
};

} // namespace

std::vector<double> nearestNeighbourDistances(const std::vector<PlanePoint>& points) {
  if (points.size() < 2)
    return {};
  const KdTree tree(points);
  std::vector<double> distances(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    distances[i] = std::sqrt(tree.nearestSquared(i));
  return distances;
}

} // namespace qvl::render
