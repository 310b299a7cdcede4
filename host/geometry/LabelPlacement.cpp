// SPDX-License-Identifier: Apache-2.0
#include "LabelPlacement.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace qvl::render {

namespace {

double area(std::span<const PlanePoint> outline) {
  double twice = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    twice += outline[j].x * outline[i].y - outline[i].x * outline[j].y;
  return std::fabs(twice) / 2;
}

// Whether the segment from a to b has a point strictly inside box
// (Liang-Barsky clipping against the open box).
bool segmentEntersBox(PlanePoint a, PlanePoint b, const PlaneBox& box) {
  double enter = 0, leave = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.min.x, box.max.x - a.x, a.y - box.min.y, box.max.y - a.y};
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

// Even-odd: whether p lies inside the closed outline.
bool pointInside(std::span<const PlanePoint> outline, PlanePoint p) {
  bool inside = false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint a = outline[i], b = outline[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

PlaneBox centredBox(PlanePoint centre, LabelSize size) {
  return {{centre.x - size.width / 2, centre.y - size.height / 2},
          {centre.x + size.width / 2, centre.y + size.height / 2}};
}

PlaneBox pointBox(PlanePoint p) {
  return {p, p};
}

double meanLargerSide(std::span<const LabelCandidate> candidates) {
  double sum = 0;
  for (const LabelCandidate& c : candidates)
    sum += std::max(c.width, c.height);
  return std::max(1.0, sum / std::max<std::size_t>(1, candidates.size()));
}

// 1) A node's positions beside its outline, in the order they are tried:
// dx, dy of -1, 0 or 1 say on which side of the outline the box lies on
// each axis (0: centred on the pole).
struct Beside {
  int dx, dy;
  PlanePoint anchor; // the outline's extreme point on that side
};

constexpr std::array<std::array<int, 2>, 8> COMPASS = {
    {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

// The places beside the outline (whose box is box), in COMPASS's order; a
// diagonal one at the outline's point farthest along the diagonal, so that
// a box cornered there (and off by the gap) leaves the outline clear.
std::array<Beside, COMPASS.size()> besideOutline(std::span<const PlanePoint> outline,
                                                 const PlaneBox& box, PlanePoint pole) {
  // The farthest points along x + y, x - y, -x + y and -x - y, in one pass.
  std::array<PlanePoint, 4> farthest{outline[0], outline[0], outline[0], outline[0]};
  for (const PlanePoint p : outline) {
    if (p.x + p.y > farthest[0].x + farthest[0].y)
      farthest[0] = p;
    if (p.x - p.y > farthest[1].x - farthest[1].y)
      farthest[1] = p;
    if (p.y - p.x > farthest[2].y - farthest[2].x)
      farthest[2] = p;
    if (-p.x - p.y > -farthest[3].x - farthest[3].y)
      farthest[3] = p;
  }
  std::array<Beside, COMPASS.size()> places{};
  for (std::size_t k = 0; k < COMPASS.size(); ++k) {
    const auto [dx, dy] = COMPASS[k];
    if (dx != 0 && dy != 0)
      places[k] = {dx, dy, farthest[(dx < 0 ? 2 : 0) + (dy < 0 ? 1 : 0)]};
    else
      places[k] = {dx,
                   dy,
                   {dx == 0 ? pole.x : (dx > 0 ? box.max.x : box.min.x),
                    dy == 0 ? pole.y : (dy > 0 ? box.max.y : box.min.y)}};
  }
  return places;
}

// The box of size on the side of the outline beside says.
PlaneBox besideBox(const Beside& beside, PlanePoint pole, LabelSize size) {
  const auto span = [](int side, double anchor, double centre, double extent) {
    if (side > 0)
      return std::pair{anchor + CANDIDATE_GAP, anchor + CANDIDATE_GAP + extent};
    if (side < 0)
      return std::pair{anchor - CANDIDATE_GAP - extent, anchor - CANDIDATE_GAP};
    return std::pair{centre - extent / 2, centre + extent / 2};
  };
  const auto [left, right] = span(beside.dx, beside.anchor.x, pole.x, size.width);
  const auto [bottom, top] = span(beside.dy, beside.anchor.y, pole.y, size.height);
  return {{left, bottom}, {right, top}};
}

// A box that every box of at least known's size at the same place holds
// strictly inside: if it is taken, so is every such box.
PlaneBox innerBox(const PlaneBox& box) {
  constexpr double INSET = 0.125;
  const double x = (box.min.x + box.max.x) / 2, y = (box.min.y + box.max.y) / 2;
  return {{std::min(x, box.min.x + INSET), std::min(y, box.min.y + INSET)},
          {std::max(x, box.max.x - INSET), std::max(y, box.max.y - INSET)}};
}

// 2) An area's label centres: its pole, then the pole moved by quarters of
// the label's width and halves of its height, nearest the pole first.
constexpr int AREA_REACH_ACROSS = 2; // quarters of the width
constexpr int AREA_REACH_UP = 4;     // halves of the height

std::vector<PlanePoint> areaCentres(PlanePoint pole, LabelSize size) {
  std::vector<PlanePoint> centres;
  for (int i = -AREA_REACH_ACROSS; i <= AREA_REACH_ACROSS; ++i)
    for (int j = -AREA_REACH_UP; j <= AREA_REACH_UP; ++j)
      centres.push_back({pole.x + i * size.width / 4, pole.y + j * size.height / 2});
  std::stable_sort(centres.begin(), centres.end(), [&](PlanePoint a, PlanePoint b) {
    return std::hypot(a.x - pole.x, a.y - pole.y) < std::hypot(b.x - pole.x, b.y - pole.y);
  });
  return centres;
}

struct Placer {
  std::span<const LabelCandidate> candidates;
  LabelMode mode;
  const MeasureLabel& measure;
  LabelSpace& space;

  bool fits(const LabelCandidate& c, const Pole& pole, const PlaneBox& outlineBox,
            const PlaneBox& box, LabelSize size) const {
    // A box within the pole's circle needs no edge test, one beyond the
    // outline's box no more than that.
    return std::hypot(size.width, size.height) / 2 <= pole.distance ||
           (outlineBox.holds(box) && boxInside(c.outline, box, c.bridges));
  }

  // Inside when it fits, else beside the outline, else over it; clear of
  // other nodes where one of these is, else (but in LabelMode::CLEAR) over
  // them. outlineBox: the outline's bounding box.
  std::optional<PlaneBox> placeNode(std::size_t i, const Pole& pole, const PlaneBox& outlineBox,
                                    std::optional<std::size_t> owner) const {
    const LabelCandidate& c = candidates[i];
    const bool clearOnly = mode == LabelMode::CLEAR;
    const bool beside = mode != LabelMode::INSIDE;
    const std::array<Beside, COMPASS.size()> places =
        besideOutline(c.outline, outlineBox, pole.point);
    const auto place = [&](std::size_t k) -> const Beside& { return places[k]; };
    // Places taken for the label's least size are taken for it.
    const LabelSize least{std::max(0.0, c.width), std::max(0.0, c.height)};
    const bool centreOpen = space.isFree(innerBox(centredBox(pole.point, least)), owner, clearOnly);
    bool anyOpen = centreOpen;
    for (std::size_t k = 0; beside && !anyOpen && k < COMPASS.size(); ++k)
      anyOpen = space.isFree(innerBox(besideBox(place(k), pole.point, least)), owner, clearOnly);
    if (!anyOpen)
      return std::nullopt; // taken whatever the label's size: not measured
    const LabelSize size = measure(i);
    const PlaneBox centred = centredBox(pole.point, size);
    const bool centredFits = centreOpen && fits(c, pole, outlineBox, centred, size);
    for (const bool avoidNodes : {true, false}) {
      if (!avoidNodes && clearOnly)
        break;
      if (centredFits && space.isFree(centred, owner, avoidNodes))
        return centred;
      for (std::size_t k = 0; beside && k < COMPASS.size(); ++k)
        if (const PlaneBox box = besideBox(place(k), pole.point, size);
            space.isFree(box, owner, avoidNodes))
          return box;
      if (beside && centreOpen && !centredFits && space.isFree(centred, owner, avoidNodes))
        return centred;
    }
    return std::nullopt;
  }

  // The free centre nearest the pole that lies inside (INSIDE: fits inside).
  std::optional<PlaneBox> placeArea(std::size_t i, const Pole& pole,
                                    const PlaneBox& outlineBox) const {
    const LabelCandidate& c = candidates[i];
    const LabelSize size = measure(i);
    for (const PlanePoint centre : areaCentres(pole.point, size)) {
      const PlaneBox box = centredBox(centre, size);
      if (!space.isFree(box, std::nullopt, false))
        continue;
      const bool atPole = centre.x == pole.point.x && centre.y == pole.point.y;
      // A label still marks its area when it covers the pole or is centred inside.
      const bool within = mode == LabelMode::INSIDE
                              ? (atPole ? fits(c, pole, outlineBox, box, size)
                                        : boxInside(c.outline, box, c.bridges))
                              : box.overlaps(pointBox(pole.point)) ||
                                    signedDistance(c.outline, centre, c.bridges) > 0;
      if (within)
        return box;
    }
    return std::nullopt;
  }
};

} // namespace

bool outlineMeetsBox(std::span<const PlanePoint> outline, const PlaneBox& box) {
  if (outline.size() < 3)
    return false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    if (segmentEntersBox(outline[j], outline[i], box))
      return true;
  return pointInside(outline, {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2});
}

LabelSpace::LabelSpace(std::optional<PlaneBox> bounds, double labelCellSide,
                       double obstacleCellSide)
    : bounds(bounds), labelCells(std::max(1.0, labelCellSide)),
      obstacleCells(std::max(1.0, obstacleCellSide)) {}

std::size_t LabelSpace::addObstacle(std::span<const PlanePoint> outline, const PlaneBox& box) {
  assert(outline.size() >= 3 && "an obstacle encloses an area");
  obstacles.push_back({box, outline});
  obstacleCells.enter(clipped(box), std::uint32_t(obstacles.size() - 1));
  return obstacles.size() - 1;
}

void LabelSpace::place(const PlaneBox& box) {
  labels.push_back(box);
  labelCells.enter(clipped(box), std::uint32_t(labels.size() - 1));
}

PlaneBox LabelSpace::clipped(const PlaneBox& box) const {
  if (!bounds) // nothing outside the bounds is ever asked for
    return box;
  return {{std::max(box.min.x, bounds->min.x), std::max(box.min.y, bounds->min.y)},
          {std::min(box.max.x, bounds->max.x), std::min(box.max.y, bounds->max.y)}};
}

bool LabelSpace::withinBounds(const PlaneBox& box) const {
  // On an axis where the box is longer than the bounds, its middle suffices.
  const auto within = [](double low, double high, double min, double max) {
    return high - low <= max - min ? min <= low && high <= max
                                   : min <= (low + high) / 2 && (low + high) / 2 <= max;
  };
  return within(box.min.x, box.max.x, bounds->min.x, bounds->max.x) &&
         within(box.min.y, box.max.y, bounds->min.y, bounds->max.y);
}

LabelSpace::Grid::Grid(double cellSide) : cellSide(cellSide) {}

// An entry over more cells than this goes to the list every query reads:
// a label or node a picture's width across would otherwise fill thousands.
constexpr double MAX_CELLS = 64;

double LabelSpace::Grid::cellsOf(const PlaneBox& box) const {
  const double columns = std::floor(box.max.x / cellSide) - std::floor(box.min.x / cellSide) + 1;
  const double rows = std::floor(box.max.y / cellSide) - std::floor(box.min.y / cellSide) + 1;
  return columns * rows;
}

void LabelSpace::Grid::enter(const PlaneBox& box, std::uint32_t index) {
  ++count;
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y))
    return;
  if (!(cellsOf(box) <= MAX_CELLS)) {
    large.push_back(index);
    return;
  }
  const auto cell = [this](double v) {
    return static_cast<std::int64_t>(std::floor(v / cellSide));
  };
  for (std::int64_t x = cell(box.min.x); x <= cell(box.max.x); ++x)
    for (std::int64_t y = cell(box.min.y); y <= cell(box.max.y); ++y)
      cells[x * 0x100000000LL + y].push_back(index);
}

template <typename Visit>
bool LabelSpace::Grid::any(const PlaneBox& box, Visit visit) const {
  for (const std::uint32_t index : large)
    if (visit(index))
      return true;
  if (!(cellsOf(box) <= MAX_CELLS)) { // a wide box reads every entry
    for (std::uint32_t index = 0; index < count; ++index)
      if (visit(index))
        return true;
    return false;
  }
  const auto cell = [this](double v) {
    return static_cast<std::int64_t>(std::floor(v / cellSide));
  };
  for (std::int64_t x = cell(box.min.x); x <= cell(box.max.x); ++x)
    for (std::int64_t y = cell(box.min.y); y <= cell(box.max.y); ++y)
      if (const auto found = cells.find(x * 0x100000000LL + y); found != cells.end())
        for (const std::uint32_t index : found->second)
          if (visit(index))
            return true;
  return false;
}

bool LabelSpace::meetsObstacle(const PlaneBox& box, std::uint32_t i,
                               std::optional<std::size_t> owner) const {
  const Obstacle& obstacle = obstacles[i];
  return !(owner && *owner == i) && obstacle.box.overlaps(box) &&
         outlineMeetsBox(obstacle.outline, box);
}

bool LabelSpace::isFree(const PlaneBox& box, std::optional<std::size_t> owner,
                        bool avoidObstacles) const {
  if (bounds && !withinBounds(box))
    return false;
  // PlaneBox::overlaps holds for a box of no size (a point asked for)
  // strictly inside the other, so points and boxes are asked alike.
  if (labelCells.any(box, [&](std::uint32_t i) { return labels[i].overlaps(box); }))
    return false;
  return !avoidObstacles ||
         !obstacleCells.any(box, [&](std::uint32_t i) { return meetsObstacle(box, i, owner); });
}

std::optional<LabelMode> parseLabelMode(std::string_view text) {
  if (text == "all")
    return LabelMode::ALL;
  if (text == "clear")
    return LabelMode::CLEAR;
  if (text == "inside")
    return LabelMode::INSIDE;
  if (text == "none")
    return LabelMode::NONE;
  return std::nullopt;
}

bool boxInside(std::span<const PlanePoint> outline, const PlaneBox& box,
               const BridgeEdges& bridges) {
  const PlanePoint centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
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
  return placeLabels(candidates, mode, {}, meanLargerSide(candidates), [&](std::size_t i) {
    return LabelSize{candidates[i].width, candidates[i].height};
  });
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           const PlacementArea& area, double typicalSide,
                           const MeasureLabel& measure) {
  double obstacleSides = 0;
  std::size_t obstacleCount = 0;
  for (const LabelCandidate& c : candidates)
    if (c.kind == LabelKind::NODE && c.outline.size() >= 3) {
      const PlaneBox box = boundsOf(c.outline);
      obstacleSides += std::max(box.max.x - box.min.x, box.max.y - box.min.y);
      ++obstacleCount;
    }
  // Cells the size of the typical label, and twice the typical node.
  LabelSpace space(area.bounds, std::max(1.0, typicalSide),
                   2 * obstacleSides / double(std::max<std::size_t>(1, obstacleCount)));
  for (const std::vector<PlanePoint>& outline : area.obstacles)
    if (outline.size() >= 3)
      space.addObstacle(outline, boundsOf(outline));
  return placeLabels(candidates, mode, space, measure);
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           LabelSpace& space, const MeasureLabel& measure) {
  LabelPlacement placement;
  placement.boxes.resize(candidates.size());
  std::vector<PlaneBox> outlineBoxes;
  outlineBoxes.reserve(candidates.size());
  for (const LabelCandidate& c : candidates)
    outlineBoxes.push_back(c.outline.empty() ? PlaneBox{} : boundsOf(c.outline));
  // Every node is an obstacle to the labels of the others.
  std::vector<std::optional<std::size_t>> obstacleOf(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].kind == LabelKind::NODE && candidates[i].outline.size() >= 3)
      obstacleOf[i] = space.addObstacle(candidates[i].outline, outlineBoxes[i]);

  std::vector<double> areas;
  areas.reserve(candidates.size());
  for (const LabelCandidate& c : candidates)
    areas.push_back(c.outline.size() < 3 ? 0 : qvl::render::area(c.outline));
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });

  const Placer placer{candidates, mode, measure, space};
  std::unordered_set<std::size_t> labelledGroups;
  for (const std::size_t i : order) {
    const LabelCandidate& c = candidates[i];
    if (c.group && !labelledGroups.insert(*c.group).second)
      continue; // a larger part of the feature has the label
    if (c.outline.empty() || mode == LabelMode::NONE) {
      ++placement.leftOut;
      continue;
    }
    const PlaneBox& outlineBox = outlineBoxes[i];
    const double side =
        std::max(outlineBox.max.x - outlineBox.min.x, outlineBox.max.y - outlineBox.min.y);
    const Pole pole =
        c.pole ? *c.pole : poleOfInaccessibility(c.outline, side * POLE_PRECISION, c.bridges);
    const std::optional<PlaneBox> box =
        c.kind == LabelKind::NODE ? placer.placeNode(i, pole, outlineBoxes[i], obstacleOf[i])
                                  : placer.placeArea(i, pole, outlineBox);
    if (!box) {
      ++placement.leftOut;
      continue;
    }
    space.place(*box);
    placement.boxes[i] = *box;
    ++placement.placed;
  }
  return placement;
}

} // namespace qvl::render
