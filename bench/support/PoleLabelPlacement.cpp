// SPDX-License-Identifier: Apache-2.0
#include "PoleLabelPlacement.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace qvl::bench {

namespace {

using render::PlaneBox;

double area(std::span<const render::PlanePoint> outline) {
  double twice = 0;
  // Shoelace sum over the edges from j to i, with j starting at the last point to close the ring.
  // The absolute value makes winding irrelevant: a 2 by 2 square sums to 8 or -8 and gives 4.
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    twice += outline[j].x * outline[i].y - outline[i].x * outline[j].y;
  return std::fabs(twice) / 2;
}

// Each box is copied into every cell it touches, so two boxes that share a point also share a
// cell, and a query need only search its own box's cells.
class BoxGrid {
public:
  explicit BoxGrid(double cellSide) : cellSide(cellSide) {}

  bool overlapsAny(const PlaneBox& box) const {
    bool found = false;
    forEachCell(box, [&](std::int64_t key) {
      const auto cell = cells.find(key);
      if (cell != cells.end())
        for (const PlaneBox& placed : cell->second)
          found = found || placed.overlaps(box);
    });
    return found;
  }

  void add(const PlaneBox& box) {
    forEachCell(box, [&](std::int64_t key) { cells[key].push_back(box); });
  }

private:
  template <typename Visit>
  void forEachCell(const PlaneBox& box, Visit visit) const {
    const auto column = [this](double x) {
      return static_cast<std::int64_t>(std::floor(x / cellSide));
    };
    // Both ends are inclusive, so a zero-size box still visits one cell. Keys are distinct while
    // rows fit in a signed 32-bit integer; cell (1, -1) gets 4294967295.
    for (std::int64_t x = column(box.min.x); x <= column(box.max.x); ++x)
      for (std::int64_t y = column(box.min.y); y <= column(box.max.y); ++y)
        visit(x * 0x100000000LL + y);
  }

  double cellSide;
  std::unordered_map<std::int64_t, std::vector<PlaneBox>> cells;
};

} // namespace

render::LabelPlacement placeLabelsAtPoles(std::span<const render::LabelCandidate> candidates,
                                          double typicalSide, const render::MeasureLabel& measure) {
  render::LabelPlacement placement;
  // Indexed like candidates, not by placing order; a label left out keeps its default entry.
  placement.boxes.resize(candidates.size());
  std::vector<double> areas;
  for (const render::LabelCandidate& c : candidates)
    areas.push_back(c.outline.size() < 3 ? 0 : area(c.outline));
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so nodes of equal area keep their input order and the result is repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
  // A typical side of 20 gives cells of 40; the floor of 1 keeps the divisor at least 2.
  BoxGrid grid(std::max(1.0, typicalSide) * 2);
  for (const std::size_t i : order) {
    const render::LabelCandidate& c = candidates[i];
    assert(c.pole && "the baseline is given every pole");
    const render::PlanePoint p = c.pole->point;
    if (grid.overlapsAny({p, p})) {
      ++placement.leftOut;
      continue;
    }
    const render::LabelSize size = measure(i);
    const PlaneBox box{{p.x - size.width / 2, p.y - size.height / 2},
                       {p.x + size.width / 2, p.y + size.height / 2}};
    if (grid.overlapsAny(box)) {
      ++placement.leftOut;
      continue;
    }
    // Only placed boxes enter the grid, so a label left out blocks no later one.
    grid.add(box);
    placement.boxes[i] = box;
    ++placement.placed;
  }
  return placement;
}

} // namespace qvl::bench
