// SPDX-License-Identifier: Apache-2.0
#include "LabelPlacement.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace qvl::render {

namespace {

// A candidate's outline box, its area (0 without an area) and its points
// farthest along x + y, x - y, -x + y and -x - y (where the diagonal places
// beside it are cornered), found in one pass.
struct OutlineFacts {
  PlaneBox box;
  double area = 0;
  std::array<PlanePoint, 4> farthest{};
};

OutlineFacts factsOf(std::span<const PlanePoint> outline) {
  if (outline.empty())
    return {};
  OutlineFacts facts{{outline[0], outline[0]}, 0, {}};
  std::array<double, 4> reach{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
  std::array<std::size_t, 4> at{};
  double twice = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const PlanePoint p = outline[i];
    facts.box.include(p);
    twice += outline[j].x * p.y - p.x * outline[j].y;
    const std::array<double, 4> along{p.x + p.y, p.x - p.y, p.y - p.x, -p.x - p.y};
    for (std::size_t d = 0; d < along.size(); ++d)
      if (along[d] > reach[d]) {
        reach[d] = along[d];
        at[d] = i;
      }
  }
  for (std::size_t d = 0; d < at.size(); ++d)
    facts.farthest[d] = outline[at[d]];
  if (outline.size() >= 3)
    facts.area = std::fabs(twice) / 2;
  return facts;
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

// The places beside an outline, in COMPASS's order: a diagonal one at the
// outline's point farthest along its diagonal, so that a box cornered there
// (and off by the gap) leaves the outline clear.
std::array<Beside, COMPASS.size()> besideOutline(const OutlineFacts& facts, PlanePoint pole) {
  const PlaneBox& box = facts.box;
  std::array<Beside, COMPASS.size()> places{};
  for (std::size_t k = 0; k < COMPASS.size(); ++k) {
    const auto [dx, dy] = COMPASS[k];
    if (dx != 0 && dy != 0)
      places[k] = {dx, dy, facts.farthest[(dx < 0 ? 2 : 0) + (dy < 0 ? 1 : 0)]};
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
  // them. facts: the outline's.
  std::optional<PlaneBox> placeNode(std::size_t i, const Pole& pole, const OutlineFacts& facts,
                                    std::optional<std::size_t> owner) const {
    const LabelCandidate& c = candidates[i];
    const PlaneBox& outlineBox = facts.box;
    const bool beside = mode != LabelMode::INSIDE;
    const std::array<Beside, COMPASS.size()> places = besideOutline(facts, pole.point);
    // 1) Places taken for the label's least size are taken for it: the
    // centre, and every place beside before the first open one (with
    // CLEAR, places over other nodes are as taken).
    const bool clearOnly = mode == LabelMode::CLEAR;
    const LabelSize least{std::max(0.0, c.width), std::max(0.0, c.height)};
    const bool centreOpen = space.isFree(innerBox(centredBox(pole.point, least)), owner, clearOnly);
    std::size_t firstBeside = beside ? 0 : COMPASS.size();
    while (firstBeside < COMPASS.size() &&
           !space.isFree(innerBox(besideBox(places[firstBeside], pole.point, least)), owner,
                         clearOnly))
      ++firstBeside;
    if (!centreOpen && firstBeside == COMPASS.size())
      return std::nullopt; // taken whatever the label's size: not measured
    // 2) The label's own boxes, in the order they are tried, and which of
    // them are clear of labels and within the picture.
    const LabelSize size = measure(i);
    const PlaneBox centred = centredBox(pole.point, size);
    const bool centredFits = centreOpen && fits(c, pole, outlineBox, centred, size);
    std::array<PlaneBox, COMPASS.size() + 2> tried;
    std::size_t count = 0;
    if (centredFits)
      tried[count++] = centred;
    for (std::size_t k = firstBeside; k < COMPASS.size(); ++k)
      tried[count++] = besideBox(places[k], pole.point, size);
    if (beside && centreOpen && !centredFits)
      tried[count++] = centred;
    std::array<bool, COMPASS.size() + 2> open{};
    // 3) The first open box clear of other nodes, else (but in CLEAR) the first open box.
    for (std::size_t k = 0; k < count; ++k) {
      open[k] = space.isFree(tried[k], owner, false);
      if (open[k] && !space.coversObstacle(tried[k], owner))
        return tried[k];
    }
    if (clearOnly)
      return std::nullopt;
    for (std::size_t k = 0; k < count; ++k)
      if (open[k])
        return tried[k];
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

// Coverage cells per typical label side: a label of a twelfth of its width
// in height (a 12-pixel line of 15 characters) still covers a row.
constexpr double COVERAGE_CELLS_PER_LABEL = 16;
// The most coverage cells: 2 MiB of bits, whatever the bounds.
constexpr double MAX_COVERAGE_CELLS = double(1 << 24);

LabelSpace::Coverage::Coverage(const std::optional<PlaneBox>& bounds, double side) {
  if (!bounds || !(bounds->min.x <= bounds->max.x && bounds->min.y <= bounds->max.y))
    return;
  const double width = bounds->max.x - bounds->min.x, height = bounds->max.y - bounds->min.y;
  // Cells no smaller than the bounds allow within MAX_COVERAGE_CELLS.
  cellSide = std::max(side, std::sqrt((width + side) * (height + side) / MAX_COVERAGE_CELLS));
  if (!(std::isfinite(cellSide) && cellSide > 0))
    return;
  originX = bounds->min.x;
  originY = bounds->min.y;
  columns = std::int64_t(std::floor(width / cellSide)) + 1;
  rows = std::int64_t(std::floor(height / cellSide)) + 1;
  wordsPerRow = (columns + 63) / 64;
  bits.assign(std::size_t(wordsPerRow * rows), 0);
}

std::pair<std::int64_t, std::int64_t>
LabelSpace::Coverage::meeting(double low, double high, double origin, std::int64_t count) const {
  const auto edge = [&](std::int64_t c) { return origin + double(c) * cellSide; };
  if (!(high >= origin && low <= edge(count)))
    return {0, -1};
  std::int64_t first = std::int64_t(std::clamp((low - origin) / cellSide, 0.0, double(count - 1)));
  std::int64_t last = std::int64_t(std::clamp((high - origin) / cellSide, 0.0, double(count - 1)));
  // Each cell c spans [edge(c), edge(c + 1)] as inside() computes it.
  while (first <= last && edge(first + 1) < low)
    ++first;
  while (first <= last && edge(last) > high)
    --last;
  return {first, last};
}

std::pair<std::int64_t, std::int64_t>
LabelSpace::Coverage::inside(double low, double high, double origin, std::int64_t count) const {
  const auto edge = [&](std::int64_t c) { return origin + double(c) * cellSide; };
  auto [first, last] = meeting(low, high, origin, count);
  while (first <= last && !(edge(first) > low))
    ++first;
  while (first <= last && !(edge(last + 1) < high))
    --last;
  return {first, last};
}

void LabelSpace::Coverage::cover(const PlaneBox& label) {
  if (bits.empty())
    return;
  const auto [left, right] = inside(label.min.x, label.max.x, originX, columns);
  const auto [bottom, top] = inside(label.min.y, label.max.y, originY, rows);
  for (std::int64_t y = bottom; y <= top; ++y)
    for (std::int64_t x = left; x <= right; ++x)
      bits[std::size_t(y * wordsPerRow + x / 64)] |= std::uint64_t(1) << (x % 64);
}

bool LabelSpace::Coverage::meets(const PlaneBox& box) const {
  if (bits.empty())
    return false;
  const auto [left, right] = meeting(box.min.x, box.max.x, originX, columns);
  const auto [bottom, top] = meeting(box.min.y, box.max.y, originY, rows);
  if (left > right)
    return false;
  for (std::int64_t y = bottom; y <= top; ++y) {
    const std::uint64_t* row = &bits[std::size_t(y * wordsPerRow)];
    for (std::int64_t word = left / 64; word <= right / 64; ++word) {
      // The columns of [left, right] within this word.
      const std::int64_t from = std::max(left, word * 64) - word * 64;
      const std::int64_t to = std::min(right, word * 64 + 63) - word * 64;
      const std::uint64_t mask = (~std::uint64_t(0) >> (63 - (to - from))) << from;
      if (row[word] & mask)
        return true;
    }
  }
  return false;
}

LabelSpace::LabelSpace(std::optional<PlaneBox> bounds, double labelCellSide,
                       double obstacleCellSide)
    : bounds(bounds), covered(bounds, std::max(1.0, labelCellSide) / COVERAGE_CELLS_PER_LABEL),
      labelCells(std::max(1.0, labelCellSide), bounds),
      obstacleCells(std::max(1.0, obstacleCellSide), bounds) {}

std::size_t LabelSpace::addObstacle(std::span<const PlanePoint> outline, const PlaneBox& box) {
  assert(outline.size() >= 3 && "an obstacle encloses an area");
  obstacles.push_back({box, outline});
  obstacleCells.enter(clipped(box), std::uint32_t(obstacles.size() - 1));
  return obstacles.size() - 1;
}

void LabelSpace::place(const PlaneBox& box) {
  covered.cover(box);
  labelCells.enter(clipped(box), box);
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

// An entry over more cells than this goes to the list every query reads:
// a label or node a picture's width across would otherwise fill thousands.
constexpr double MAX_CELLS = 64;
// The most cells a dense array holds (6 MiB of empty cells); bounds that
// need more keep their cells in a hash map.
constexpr double MAX_DENSE_CELLS = 1 << 18;

template <typename Entry>
LabelSpace::Grid<Entry>::Grid(double cellSide, const std::optional<PlaneBox>& bounds)
    : cellSide(cellSide) {
  if (!bounds || !(bounds->min.x <= bounds->max.x && bounds->min.y <= bounds->max.y))
    return;
  const double across = std::floor((bounds->max.x - bounds->min.x) / cellSide) + 1;
  const double up = std::floor((bounds->max.y - bounds->min.y) / cellSide) + 1;
  if (!(across * up <= MAX_DENSE_CELLS))
    return;
  originX = bounds->min.x;
  originY = bounds->min.y;
  columns = std::int64_t(across);
  rows = std::int64_t(up);
  dense.resize(std::size_t(columns * rows));
}

template <typename Entry>
typename LabelSpace::Grid<Entry>::CellRange
LabelSpace::Grid<Entry>::cellsOf(const PlaneBox& given) const {
  // An inverted box is asked for over the cells between its edges.
  const PlaneBox box{{std::min(given.min.x, given.max.x), std::min(given.min.y, given.max.y)},
                     {std::max(given.min.x, given.max.x), std::max(given.min.y, given.max.y)}};
  if (columns > 0) {
    // Entries lie within the bounds, so cells beyond them hold none: the
    // range is clamped to the array.
    const auto cell = [this](double v, double origin, std::int64_t count) {
      return std::int64_t(std::clamp((v - origin) / cellSide, 0.0, double(count - 1)));
    };
    const CellRange range{cell(box.min.x, originX, columns), cell(box.min.y, originY, rows),
                          cell(box.max.x, originX, columns), cell(box.max.y, originY, rows)};
    const double count =
        double(range.right - range.left + 1) * double(range.top - range.bottom + 1);
    return count <= MAX_CELLS ? range : CellRange{.wide = true};
  }
  const auto cell = [this](double v) { return std::floor(v / cellSide); };
  const double left = cell(box.min.x), bottom = cell(box.min.y), right = cell(box.max.x),
               top = cell(box.max.y);
  if (!((right - left + 1) * (top - bottom + 1) <= MAX_CELLS))
    return {.wide = true};
  return {std::int64_t(left), std::int64_t(bottom), std::int64_t(right), std::int64_t(top)};
}

template <typename Entry>
std::vector<Entry>* LabelSpace::Grid<Entry>::cellAt(std::int64_t column, std::int64_t row) {
  if (columns > 0)
    return &dense[std::size_t(row * columns + column)];
  return &cells[column * 0x100000000LL + row];
}

template <typename Entry>
const std::vector<Entry>* LabelSpace::Grid<Entry>::cellAt(std::int64_t column,
                                                          std::int64_t row) const {
  if (columns > 0)
    return &dense[std::size_t(row * columns + column)];
  const auto found = cells.find(column * 0x100000000LL + row);
  return found == cells.end() ? nullptr : &found->second;
}

template <typename Entry>
void LabelSpace::Grid<Entry>::enter(const PlaneBox& box, const Entry& entry) {
  all.push_back(entry);
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y))
    return;
  const CellRange range = cellsOf(box);
  if (range.wide) {
    large.push_back(entry);
    return;
  }
  for (std::int64_t x = range.left; x <= range.right; ++x)
    for (std::int64_t y = range.bottom; y <= range.top; ++y)
      cellAt(x, y)->push_back(entry);
}

template <typename Entry>
template <typename Visit>
bool LabelSpace::Grid<Entry>::any(const PlaneBox& box, Visit visit) const {
  if (std::isnan(box.min.x) || std::isnan(box.min.y) || std::isnan(box.max.x) ||
      std::isnan(box.max.y))
    return false; // a box of NaN shares no point with any
  for (const Entry& entry : large)
    if (visit(entry))
      return true;
  const CellRange range = cellsOf(box);
  if (range.wide) { // a wide box reads every entry
    for (const Entry& entry : all)
      if (visit(entry))
        return true;
    return false;
  }
  for (std::int64_t x = range.left; x <= range.right; ++x)
    for (std::int64_t y = range.bottom; y <= range.top; ++y)
      if (const std::vector<Entry>* cell = cellAt(x, y))
        for (const Entry& entry : *cell)
          if (visit(entry))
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
  if (covered.meets(box) ||
      labelCells.any(box, [&](const PlaneBox& label) { return label.overlaps(box); }))
    return false;
  return !avoidObstacles || !coversObstacle(box, owner);
}

bool LabelSpace::coversObstacle(const PlaneBox& box, std::optional<std::size_t> owner) const {
  return obstacleCells.any(box, [&](std::uint32_t i) { return meetsObstacle(box, i, owner); });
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

namespace {

std::vector<OutlineFacts> factsOf(std::span<const LabelCandidate> candidates) {
  std::vector<OutlineFacts> facts;
  facts.reserve(candidates.size());
  for (const LabelCandidate& c : candidates)
    facts.push_back(factsOf(c.outline));
  return facts;
}

LabelPlacement placeInSpace(std::span<const LabelCandidate> candidates, LabelMode mode,
                            LabelSpace& space, const MeasureLabel& measure,
                            const std::vector<OutlineFacts>& facts) {
  LabelPlacement placement;
  placement.boxes.resize(candidates.size());
  // Every node is an obstacle to the labels of the others.
  std::vector<std::optional<std::size_t>> obstacleOf(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].kind == LabelKind::NODE && candidates[i].outline.size() >= 3)
      obstacleOf[i] = space.addObstacle(candidates[i].outline, facts[i].box);

  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return facts[a].area > facts[b].area; });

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
    const PlaneBox& outlineBox = facts[i].box;
    const double side =
        std::max(outlineBox.max.x - outlineBox.min.x, outlineBox.max.y - outlineBox.min.y);
    const Pole pole =
        c.pole ? *c.pole : poleOfInaccessibility(c.outline, side * POLE_PRECISION, c.bridges);
    const std::optional<PlaneBox> box = c.kind == LabelKind::NODE
                                            ? placer.placeNode(i, pole, facts[i], obstacleOf[i])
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

// The space placeLabels places candidates in: area's bounds and obstacles,
// cells the size of the typical label and twice the typical node.
LabelSpace spaceOf(std::span<const LabelCandidate> candidates,
                   const std::vector<OutlineFacts>& facts, const PlacementArea& area,
                   double typicalSide) {
  double obstacleSides = 0;
  std::size_t obstacleCount = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].kind == LabelKind::NODE && candidates[i].outline.size() >= 3) {
      const PlaneBox& box = facts[i].box;
      obstacleSides += std::max(box.max.x - box.min.x, box.max.y - box.min.y);
      ++obstacleCount;
    }
  // Without a labelled node (only edges' labels to place), the others size the cells.
  if (obstacleCount == 0)
    for (const std::vector<PlanePoint>& outline : area.obstacles)
      if (outline.size() >= 3) {
        const PlaneBox box = boundsOf(outline);
        obstacleSides += std::max(box.max.x - box.min.x, box.max.y - box.min.y);
        ++obstacleCount;
      }
  LabelSpace space(area.bounds, std::max(1.0, typicalSide),
                   2 * obstacleSides / double(std::max<std::size_t>(1, obstacleCount)));
  for (const std::vector<PlanePoint>& outline : area.obstacles)
    if (outline.size() >= 3)
      space.addObstacle(outline, boundsOf(outline));
  return space;
}

} // namespace

LabelSpace labelSpaceFor(std::span<const LabelCandidate> candidates, const PlacementArea& area,
                         double typicalSide) {
  return spaceOf(candidates, factsOf(candidates), area, typicalSide);
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           const PlacementArea& area, double typicalSide,
                           const MeasureLabel& measure) {
  const std::vector<OutlineFacts> facts = factsOf(candidates);
  LabelSpace space = spaceOf(candidates, facts, area, typicalSide);
  return placeInSpace(candidates, mode, space, measure, facts);
}

LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           LabelSpace& space, const MeasureLabel& measure) {
  return placeInSpace(candidates, mode, space, measure, factsOf(candidates));
}

namespace {

// The point fraction of the way along line, by arc length, and the
// direction of the piece it lies on.
std::pair<PlanePoint, PlanePoint> pointAlong(std::span<const PlanePoint> line, double fraction) {
  double length = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    length += std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
  double left = length * fraction;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const PlanePoint direction{line[i + 1].x - line[i].x, line[i + 1].y - line[i].y};
    const double piece = std::hypot(direction.x, direction.y);
    if (piece >= left && piece > 0) {
      const double t = left / piece;
      return {{line[i].x + t * direction.x, line[i].y + t * direction.y}, direction};
    }
    left -= piece;
  }
  return {line.front(), {line.back().x - line.front().x, line.back().y - line.front().y}};
}

// The distance from point to the polyline line (at least one point).
double distanceToLine(std::span<const PlanePoint> line, const PlanePoint& point) {
  double nearest = std::hypot(point.x - line.front().x, point.y - line.front().y);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const PlanePoint a = line[i], b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, squared = dx * dx + dy * dy;
    const double t =
        squared > 0 ? std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / squared, 0.0, 1.0)
                    : 0.0;
    nearest = std::min(nearest, std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy)));
  }
  return nearest;
}

// Whether point lies nearer line than every one of others.
bool nearestIsOwn(const EdgeLabelPath& path, const PlanePoint& point) {
  const double own = distanceToLine(path.line, point);
  return std::none_of(path.neighbours.begin(), path.neighbours.end(),
                      [&](const std::vector<PlanePoint>& other) {
                        return !other.empty() && distanceToLine(other, point) <= own;
                      });
}

// Half the extent of a width by height box along the unit vector direction.
double halfExtent(const PlanePoint& direction, double width, double height) {
  return (std::fabs(direction.x) * width + std::fabs(direction.y) * height) / 2;
}

// The centres an edge label may take, in the order they are tried.
std::vector<PlanePoint> edgeLabelCentres(const EdgeLabelPath& path, double width, double height) {
  std::vector<PlanePoint> centres;
  if (path.loop) {
    // Beyond the loop's far point, away from where it leaves its node.
    const PlanePoint far = pointAlong(path.line, 0.5).first;
    const PlanePoint base{(path.line.front().x + path.line.back().x) / 2,
                          (path.line.front().y + path.line.back().y) / 2};
    const double length = std::hypot(far.x - base.x, far.y - base.y);
    const PlanePoint out = length > 0
                               ? PlanePoint{(far.x - base.x) / length, (far.y - base.y) / length}
                               : PlanePoint{0, 1};
    const double beyond = halfExtent(out, width, height) + CANDIDATE_GAP;
    centres.push_back({far.x + beyond * out.x, far.y + beyond * out.y});
  }
  for (const double stop : EDGE_LABEL_STOPS) {
    const auto [at, direction] = pointAlong(path.line, stop);
    const double length = std::hypot(direction.x, direction.y);
    const PlanePoint left =
        length > 0 ? PlanePoint{-direction.y / length, direction.x / length} : PlanePoint{0, 1};
    // How far the box's centre moves for the box to clear the line beside it.
    const double across = halfExtent(left, width, height) + CANDIDATE_GAP;
    // A loop's label never sits on its line: it would cut the loop.
    for (const double side : {0.0, 1.0, -1.0})
      if (!(path.loop && side == 0))
        centres.push_back({at.x + side * across * left.x, at.y + side * across * left.y});
  }
  return centres;
}

} // namespace

std::optional<PlaneBox> placeEdgeLabel(LabelSpace& space, const EdgeLabelPath& path, double width,
                                       double height) {
  assert(!path.line.empty() && "an edge is drawn somewhere");
  std::optional<PlaneBox> fallback; // the first free box nearer another edge of the fan
  for (const PlanePoint& centre : edgeLabelCentres(path, width, height)) {
    const PlaneBox box{{centre.x - width / 2, centre.y - height / 2},
                       {centre.x + width / 2, centre.y + height / 2}};
    if (!space.isFree(box, std::nullopt, true))
      continue;
    if (nearestIsOwn(path, centre)) {
      fallback = box;
      break;
    }
    if (!fallback)
      fallback = box;
  }
  if (fallback)
    space.place(*fallback);
  return fallback;
}

} // namespace qvl::render
