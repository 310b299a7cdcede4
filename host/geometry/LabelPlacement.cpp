// SPDX-License-Identifier: Apache-2.0
#include "LabelPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace qvl::render {

namespace {

double area(std::span<const PlanePoint> outline) {
  double twice = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    twice += outline[j].x * outline[i].y - outline[i].x * outline[j].y;
  return std::fabs(twice) / 2;
}

double largerSide(std::span<const PlanePoint> outline) {
  const auto [minX, maxX] = std::minmax_element(
      outline.begin(), outline.end(), [](PlanePoint a, PlanePoint b) { return a.x < b.x; });
  const auto [minY, maxY] = std::minmax_element(
      outline.begin(), outline.end(), [](PlanePoint a, PlanePoint b) { return a.y < b.y; });
  return std::max(maxX->x - minX->x, maxY->y - minY->y);
}

// Whether the segment from a to b has a point strictly inside box
// (Liang-Barsky clipping against the open box).
bool segmentEntersBox(PlanePoint a, PlanePoint b, const LabelBox& box) {
  double enter = 0, leave = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.bottom, box.top - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] <= 0)
        return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      enter = std::max(enter, t);
    else
      leave = std::min(leave, t);
  }
  return enter < leave;
}

// The placed boxes, found by the grid cells they cover.
class BoxGrid {
public:
  explicit BoxGrid(double cellSide) : cellSide(cellSide) {}

  bool overlapsAny(const LabelBox& box) const {
    bool found = false;
    forEachCell(box, [&](std::int64_t key) {
      const auto cell = cells.find(key);
      if (cell == cells.end())
        return;
      for (const LabelBox& placed : cell->second)
        found = found || placed.overlaps(box);
    });
    return found;
  }

  // Whether point lies inside (not on the edge of) a placed box.
  bool covers(PlanePoint point) const {
    return overlapsAny(LabelBox{point.x, point.y, point.x, point.y});
  }

  void add(const LabelBox& box) {
    forEachCell(box, [&](std::int64_t key) { cells[key].push_back(box); });
  }

private:
  template <typename Visit>
  void forEachCell(const LabelBox& box, Visit visit) const {
    const auto column = [this](double x) {
      return static_cast<std::int64_t>(std::floor(x / cellSide));
    };
    for (std::int64_t x = column(box.left); x <= column(box.right); ++x)
      for (std::int64_t y = column(box.bottom); y <= column(box.top); ++y)
        visit(x * 0x100000000LL + y);
  }

  double cellSide;
  std::unordered_map<std::int64_t, std::vector<LabelBox>> cells;
};

double meanLargerSide(std::span<const LabelCandidate> candidates) {
  double sum = 0;
  for (const LabelCandidate& c : candidates)
    sum += std::max(c.width, c.height);
  return std::max(1.0, sum / std::max<std::size_t>(1, candidates.size()));
}

} // namespace

std::optional<LabelMode> parseLabelMode(std::string_view text) {
  if (text == "all")
    return LabelMode::ALL;
  if (text == "inside")
    return LabelMode::INSIDE;
  if (text == "none")
    return LabelMode::NONE;
  return std::nullopt;
}

bool boxInside(std::span<const PlanePoint> outline, const LabelBox& box,
               const BridgeEdges& bridges) {
  const PlanePoint centre{(box.left + box.right) / 2, (box.bottom + box.top) / 2};
  if (outline.size() < 3 || signedDistance(outline, centre, bridges) <= 0)
    return false;
  const bool flagged = bridges.size() == outline.size();
  // Edge j runs from point j to point i.
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    if (!(flagged && bridges[j]) && segmentEntersBox(outline[j], outline[i], box))
      return false;
  return true;
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode) {
  return placeLabels(candidates, mode, meanLargerSide(candidates), [&](std::size_t i) {
    return LabelSize{candidates[i].width, candidates[i].height};
  });
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           double typicalSide, const MeasureLabel& measure) {
  LabelPlacement placement;
  placement.boxes.resize(candidates.size());
  std::vector<double> areas;
  areas.reserve(candidates.size());
  for (const LabelCandidate& c : candidates)
    areas.push_back(c.outline.size() < 3 ? 0 : area(c.outline));
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });

  // Boxes are rarely larger than the typical one, so a cell holds a few.
  BoxGrid grid(std::max(1.0, typicalSide) * 2);
  std::unordered_set<std::size_t> labelledGroups;
  for (const std::size_t i : order) {
    const LabelCandidate& c = candidates[i];
    if (c.group && !labelledGroups.insert(*c.group).second)
      continue; // a larger part of the feature has the label
    if (c.outline.empty() || mode == LabelMode::NONE) {
      ++placement.leftOut;
      continue;
    }
    const Pole pole =
        c.pole
            ? *c.pole
            : poleOfInaccessibility(c.outline, largerSide(c.outline) * POLE_PRECISION, c.bridges);
    if (grid.covers(pole.point)) {
      ++placement.leftOut;
      continue;
    }
    const LabelSize size = measure(i);
    const LabelBox box{pole.point.x - size.width / 2, pole.point.y - size.height / 2,
                       pole.point.x + size.width / 2, pole.point.y + size.height / 2};
    // A box within the pole's circle needs no edge test.
    const auto fits = [&] {
      return std::hypot(size.width, size.height) / 2 <= pole.distance ||
             boxInside(c.outline, box, c.bridges);
    };
    if (grid.overlapsAny(box) || (mode == LabelMode::INSIDE && !fits())) {
      ++placement.leftOut;
      continue;
    }
    grid.add(box);
    placement.boxes[i] = box;
    ++placement.placed;
  }
  return placement;
}

} // namespace qvl::render
