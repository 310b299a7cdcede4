// SPDX-License-Identifier: Apache-2.0
// Boxes of a picture filed by the cells of a grid of whole pixels, so that
// the boxes a rectangle of the picture may meet are found from the cells it
// covers, not by testing every box: the spatial index a tiled drawing culls
// each tile by.
//
// Invariants: the grid covers [0, width) x [0, height) pixels (x to the
// right, y down) in cells of cellWidth x cellHeight, at most MAX_CELLS_ACROSS
// a side (cells are widened by whole multiples of the asked size to keep
// it so, so that cells stay aligned with tiles of that size); a box is filed
// in every cell it comes within FILING_MARGIN pixels of, and a box beyond the
// picture in the cells at its border; a box with a coordinate that is not a
// number, in every cell. So a query returns every filed box that meets the
// rectangle (edges included), and perhaps a few more.
#ifndef QUORVEL_RENDER_BOXGRID_H
#define QUORVEL_RENDER_BOXGRID_H

#include "Plane.h"

#include <cstdint>
#include <vector>

namespace qvl::render {

class BoxGrid {
public:
  static constexpr int MAX_CELLS_ACROSS = 256;
  // Wider than any rounding of a box's pixels (their coordinates are at most
  // 2^20), narrower than a pixel.
  static constexpr double FILING_MARGIN = 1.0 / 16;

  // Files boxes[i] for each i of filed, increasing indices (boxes in the
  // picture's pixels); width, height, cellWidth and cellHeight positive.
  BoxGrid(const std::vector<PlaneBox>& boxes, const std::vector<std::uint32_t>& filed, int width,
          int height, int cellWidth, int cellHeight);

  // Sets found to the filed indices whose boxes may meet the rectangle of
  // pixels [x, x + width] x [y, y + height], each once, in increasing order. Time: the entries of
  // the cells it covers (and a sort when it covers more than one).
  void candidates(int x, int y, int width, int height, std::vector<std::uint32_t>& found) const;

private:
  struct CellSpan {
    int first, last;
  };
  CellSpan columnsOf(double from, double to) const;
  CellSpan rowsOf(double from, double to) const;

  int cellWidth, cellHeight, across, down;
  std::vector<std::uint32_t> cellStart; // of each cell, row by row; the entry count last
  std::vector<std::uint32_t> entries;   // filed indices, cell by cell, increasing in each
};

} // namespace qvl::render

#endif
