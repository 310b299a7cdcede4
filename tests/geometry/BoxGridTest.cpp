// SPDX-License-Identifier: Apache-2.0
// The grid of boxes against every box tested: each query's candidates hold
// every filed box that meets the rectangle (edges included), in increasing
// order and once each, for boxes that stress the filing: ending on cell
// edges, beyond the picture, not a number, over many cells, and grids whose
// cells are widened to keep their count bounded.
#include "BoxGrid.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qvl::render::BoxGrid;
using qvl::render::PlaneBox;
using qvl::test::PrintTo;

struct GridCase {
  const char* name;
  int width, height, cellWidth, cellHeight;
  // Boxes in the picture's pixels; every other one is filed.
  std::vector<PlaneBox> (*make)(std::mt19937& random, int width, int height);
};

PlaneBox around(double x, double y, double halfWidth, double halfHeight) {
  return {{x - halfWidth, y - halfHeight}, {x + halfWidth, y + halfHeight}};
}

const GridCase kGrids[] = {
    {"SmallBoxesOnTiles", 1024, 768, 256, 256,
     [](std::mt19937& random, int width, int height) {
       std::uniform_real_distribution<double> x(0, width), y(0, height), half(0, 20);
       std::vector<PlaneBox> boxes;
       for (int i = 0; i < 400; ++i)
         boxes.push_back(around(x(random), y(random), half(random), half(random)));
       return boxes;
     }},
    {"EndingOnCellEdges", 512, 512, 64, 32,
     [](std::mt19937& random, int width, int height) {
       // Boxes whose sides lie on the grid's lines, or a hair inside or out.
       std::uniform_int_distribution<int> column(0, width / 64), row(0, height / 32), span(0, 3);
       std::uniform_int_distribution<int> nudge(-1, 1);
       std::vector<PlaneBox> boxes;
       for (int i = 0; i < 400; ++i) {
         const double x = column(random) * 64.0 + nudge(random) * 1e-9;
         const double y = row(random) * 32.0 + nudge(random) * 1e-9;
         boxes.push_back({{x, y}, {x + span(random) * 64.0, y + span(random) * 32.0}});
       }
       return boxes;
     }},
    {"BeyondThePictureAndNotANumber", 300, 200, 100, 50,
     [](std::mt19937& random, int width, int height) {
       std::uniform_real_distribution<double> x(-2.0 * width, 3.0 * width),
           y(-2.0 * height, 3.0 * height), half(0, 150);
       std::vector<PlaneBox> boxes;
       for (int i = 0; i < 300; ++i)
         boxes.push_back(around(x(random), y(random), half(random), half(random)));
       const double nan = std::nan("");
       boxes.push_back({{nan, 10}, {nan, 20}});
       boxes.push_back({{10, nan}, {20, 30}});
       boxes.push_back({{-INFINITY, -INFINITY}, {INFINITY, INFINITY}});
       boxes.push_back({{1e300, 5}, {1e301, 6}});
       return boxes;
     }},
    {"WidenedCells", 1 << 20, 1 << 18, 16, 16,
     [](std::mt19937& random, int width, int height) {
       std::uniform_real_distribution<double> x(0, width), y(0, height), half(0, 5000);
       std::vector<PlaneBox> boxes;
       for (int i = 0; i < 500; ++i)
         boxes.push_back(around(x(random), y(random), half(random), half(random)));
       return boxes;
     }},
};

class BoxGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(BoxGridTest, CandidatesHoldEveryFiledBoxThatMeetsTheRectangleInOrder) {
  const GridCase& c = GetParam();
  std::mt19937 random(7);
  const std::vector<PlaneBox> boxes = c.make(random, c.width, c.height);
  std::vector<std::uint32_t> filed;
  for (std::uint32_t i = 0; i < boxes.size(); i += 2)
    filed.push_back(i);
  const BoxGrid grid(boxes, filed, c.width, c.height, c.cellWidth, c.cellHeight);
  // Rectangles on the tiles of the asked cell size, bands of them, and
  // rectangles anywhere.
  std::uniform_int_distribution<int> column(0, (c.width - 1) / c.cellWidth),
      row(0, (c.height - 1) / c.cellHeight), count(1, 3), x(0, c.width - 1), y(0, c.height - 1),
      side(1, std::max(c.width, c.height) / 3);
  std::vector<std::uint32_t> found;
  for (int query = 0; query < 300; ++query) {
    int left, top, width, height;
    if (query % 2 == 0) {
      left = column(random) * c.cellWidth;
      top = row(random) * c.cellHeight;
      width = count(random) * c.cellWidth;
      height = count(random) * c.cellHeight;
    } else {
      left = x(random);
      top = y(random);
      width = side(random);
      height = side(random);
    }
    const PlaneBox rectangle{{double(left), double(top)},
                             {double(left) + width, double(top) + height}};
    grid.candidates(left, top, width, height, found);
    SCOPED_TRACE(testing::Message()
                 << "rectangle " << left << "," << top << " " << width << "x" << height);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "each once";
    for (const std::uint32_t i : found)
      EXPECT_TRUE(std::binary_search(filed.begin(), filed.end(), i)) << i << " was not filed";
    for (const std::uint32_t i : filed)
      if (boxes[i].meets(rectangle)) {
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), i))
            << "box " << i << " meets the rectangle but is not a candidate";
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, BoxGridTest, testing::ValuesIn(kGrids), qvl::test::RowName{});

TEST(BoxGridCellsTest, ATileOfOneCellGetsOnlyTheBoxesNearIt) {
  // Without the cells a tile would test every box: the grid is the culling.
  std::vector<PlaneBox> boxes;
  std::vector<std::uint32_t> filed;
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column) {
      filed.push_back(std::uint32_t(boxes.size()));
      boxes.push_back(around(column * 256 + 128, row * 256 + 128, 10, 10));
    }
  const BoxGrid grid(boxes, filed, 4096, 4096, 256, 256);
  std::vector<std::uint32_t> found;
  grid.candidates(512, 768, 256, 256, found);
  EXPECT_EQ(found, std::vector<std::uint32_t>{3 * 16 + 2});
}

} // namespace
