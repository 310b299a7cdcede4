// SPDX-License-Identifier: Apache-2.0
#include "BoxGrid.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qvl::render {

namespace {

// A cell side of at least asked pixels, a whole multiple of it, that cuts
// extent pixels into at most most cells.
int cellSideFor(int asked, int extent, int most) {
  const int cells = (extent + asked - 1) / asked;
  // Rounds the widening factor up: asked 10 over extent 5000 gives 500 cells, and with most 256 a
  // factor of 2, so cells of 20 pixels and 250 of them.
  return asked * ((cells + most - 1) / most);
}

int cellsAcross(int extent, int side) {
  return (extent + side - 1) / side;
}

} // namespace

// The widened sides are members declared before across and down, so they are set by the time the
// cell counts are derived from them through this->; a bare cellWidth here is the size asked for.
BoxGrid::BoxGrid(const std::vector<PlaneBox>& boxes, const std::vector<std::uint32_t>& filed,
                 int width, int height, int cellWidth, int cellHeight)
    : cellWidth(cellSideFor(cellWidth, width, MAX_CELLS_ACROSS)),
      cellHeight(cellSideFor(cellHeight, height, MAX_CELLS_ACROSS)),
      across(cellsAcross(width, this->cellWidth)), down(cellsAcross(height, this->cellHeight)) {
  assert(width > 0 && height > 0 && cellWidth > 0 && cellHeight > 0 && "a grid has cells");
  assert(std::is_sorted(filed.begin(), filed.end()) && "boxes are filed in increasing order");
  // Two passes: count each cell's entries, then place them.
  std::vector<std::uint32_t> count(size_t(across) * size_t(down) + 1, 0);
  // Both passes go through this one walk, so the places filled match the places counted.
  const auto eachCell = [&](const PlaneBox& box, auto visit) {
    const CellSpan columns = columnsOf(box.min.x, box.max.x), rows = rowsOf(box.min.y, box.max.y);
    for (int row = rows.first; row <= rows.last; ++row)
      for (int column = columns.first; column <= columns.last; ++column)
        visit(size_t(row) * size_t(across) + size_t(column));
  };
  for (const std::uint32_t i : filed)
    eachCell(boxes[i], [&](size_t cell) { ++count[cell]; });
  cellStart.assign(count.size(), 0);
  // Running sums: counts 2, 0, 3 and the spare last 0 become starts 0, 2, 2, 5, the last being the
  // total.
  for (size_t cell = 1; cell < count.size(); ++cell)
    cellStart[cell] = cellStart[cell - 1] + count[cell - 1];
  entries.resize(cellStart.back());
  std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
  // Taking filed in increasing order leaves each cell's entries increasing, which candidates
  // relies on when it skips its sort.
  for (const std::uint32_t i : filed)
    eachCell(boxes[i], [&](size_t cell) { entries[next[cell]++] = i; });
}

BoxGrid::CellSpan BoxGrid::columnsOf(double from, double to) const {
  if (std::isnan(from) || std::isnan(to))
    return {0, across - 1};
  const auto cell = [&](double at) {
    // Clamped while still a double, as converting an out-of-range value to int is undefined.
    return int(std::clamp(std::floor(at / cellWidth), 0.0, double(across - 1)));
  };
  // With cells of 20, a box starting at x = 40 is filed from column 1, since 39.9375 falls there.
  return {cell(from - FILING_MARGIN), cell(to + FILING_MARGIN)};
}

BoxGrid::CellSpan BoxGrid::rowsOf(double from, double to) const {
  if (std::isnan(from) || std::isnan(to))
    return {0, down - 1};
  const auto cell = [&](double at) {
    return int(std::clamp(std::floor(at / cellHeight), 0.0, double(down - 1)));
  };
  return {cell(from - FILING_MARGIN), cell(to + FILING_MARGIN)};
}

void BoxGrid::candidates(int x, int y, int width, int height,
                         std::vector<std::uint32_t>& found) const {
  found.clear();
  // Whole pixels: the cells of the rectangle's pixels; a box that only
  // touches its far edges was filed in them too, by the margin.
  const auto span = [](int from, int extent, int side, int cells) {
    const auto cell = [&](int at) { return std::clamp(at / side, 0, cells - 1); };
    // The last pixel, not the far edge, picks the last cell: x 0 and width 20 stay in cell 0 of
    // side 20.
    return CellSpan{cell(std::max(from, 0)), cell(std::max(from + std::max(extent, 1) - 1, 0))};
  };
  const CellSpan columns = span(x, width, cellWidth, across);
  const CellSpan rows = span(y, height, cellHeight, down);
  for (int row = rows.first; row <= rows.last; ++row) {
    const size_t first = size_t(row) * size_t(across);
    // A row's cells lie side by side in entries, so one copy takes them all.
    found.insert(found.end(), entries.begin() + cellStart[first + size_t(columns.first)],
                 entries.begin() + cellStart[first + size_t(columns.last) + 1]);
  }
  // A box spanning several cells turns up once for each; a single cell is already sorted and
  // without repeats.
  if (columns.first != columns.last || rows.first != rows.last) {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }
}

} // namespace qvl::render
