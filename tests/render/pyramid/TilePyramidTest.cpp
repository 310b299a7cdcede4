// SPDX-License-Identifier: Apache-2.0
// The pyramid's shape, the tiles that boxes reach into (against a check of
// every tile), and the split of tiles into shards.
#include "TilePyramid.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <tuple>

namespace {

using namespace qvl::render::pyramid;

// One row of topLevelFor's table. smallestSide is the smallest node's side in pixels at level 0,
// and an empty maxZoom means that the caller sets no limit.
struct TopLevelCase {
  const char* name;
  double smallestSide;
  int tileSize;
  std::optional<int> maxZoom;
  int top;
};

// Rows are named by their name alone in test listings.
void PrintTo(const TopLevelCase& row, std::ostream* out) {
  *out << row.name;
}

class TopLevelTest : public testing::TestWithParam<TopLevelCase> {};

TEST_P(TopLevelTest, EndsWhereTheSmallestNodeIsSixteenPixelsWide) {
  const TopLevelCase& c = GetParam();
  EXPECT_EQ(PyramidShape::topLevelFor(c.smallestSide, c.tileSize, c.maxZoom), c.top);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A level doubles the side, so the expected top is the first z where smallestSide * 2^z reaches
// 16: 1 gets there at level 4, while 0.75 has 12 at level 4 and needs the 24 of level 5. For tiny
// sides the tile size sets the depth instead: 256 * 2^12, 4096 * 2^8 and 1024 * 2^10 are each
// 1048576 pixels. Zero, NaN and infinite sides give level 0, not the deepest.
INSTANTIATE_TEST_SUITE_P(Levels, TopLevelTest,
                         testing::ValuesIn(std::vector<TopLevelCase>{
                             {"AlreadySixteen", 16, 256, {}, 0},
                             {"JustUnderSixteen", 15.99, 256, {}, 1},
                             {"OnePixel", 1, 256, {}, 4},
                             {"ThreeQuartersOfOne", 0.75, 256, {}, 5},
                             {"MaxZoomIsLower", 1, 256, 2, 2},
                             {"MaxZoomIsHigher", 1, 256, 9, 4},
                             {"MaxZoomZero", 0.01, 256, 0, 0},
                             {"TinyNodesStopAtTheDeepestLevel", 1e-9, 256, {}, 12},
                             {"LargeTilesHaveFewerLevels", 1e-9, 4096, {}, 8},
                             {"MaxZoomBeyondTheDeepest", 1e-9, 1024, 40, 10},
                             {"NoNodeSize", 0, 256, {}, 0},
                             {"NotANumber", NaN, 256, {}, 0},
                             {"Infinite", std::numeric_limits<double>::infinity(), 256, {}, 0},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PyramidShapeTest, LevelsDoubleAndStayWithinTheLargestSide) {
  for (int tileSize : {MIN_TILE_SIZE, 100, 256, 3000, MAX_TILE_SIZE}) {
    const int deepest = PyramidShape::deepestLevel(tileSize);
    const PyramidShape shape(tileSize, deepest);
    EXPECT_LE(shape.levelSide(deepest), MAX_LEVEL_SIDE) << tileSize;
    EXPECT_LE(deepest, MAX_LEVEL) << tileSize;
    // The two checks above would also pass for a depth that is too small. This one asks that the
    // depth end for a reason: MAX_LEVEL is reached, or one more doubling would pass
    // MAX_LEVEL_SIDE.
    EXPECT_TRUE(deepest == MAX_LEVEL || shape.levelSide(deepest) * 2 > MAX_LEVEL_SIDE) << tileSize;
    for (int z = 0; z <= deepest; ++z)
      EXPECT_EQ(shape.levelSide(z), tileSize * shape.tilesAcross(z));
  }
}

// Every tile of level z checked against every box, closed at both ends.
std::vector<TileWork> everyTileChecked(const std::vector<ReachBox>& boxes,
                                       const PyramidShape& shape, int z) {
  std::vector<TileWork> tiles;
  // Box edges are in level-0 pixels and grow by 2^z, but reach is added after the scaling, so it
  // stays the same number of pixels whatever the level.
  const double scale = std::ldexp(1.0, z);
  const double t = shape.tileSize();
  for (int y = 0; y < shape.tilesAcross(z); ++y)
    for (int x = 0; x < shape.tilesAcross(z); ++x) {
      double work = 0;
      bool reached = false;
      for (const ReachBox& b : boxes) {
        // Strict comparisons keep a tile that the box merely touches: at level 2 a box ending at
        // 64 scales to 256, and 256 < 1 * 256 is false, so column 1 is reached. With <= such tiles
        // would be lost.
        const bool misses =
            b.maxX * scale + b.reach < x * t || b.minX * scale - b.reach > (x + 1) * t ||
            b.maxY * scale + b.reach < y * t || b.minY * scale - b.reach > (y + 1) * t;
        if (!misses) {
          reached = true;
          work += b.work;
        }
      }
      // reached is kept apart from work, so a box that adds no work still lists its tile.
      // TILE_WORK is added once per listed tile, however many boxes share it.
      if (reached)
        tiles.push_back({{z, x, y}, TILE_WORK + work});
    }
  return tiles;
}

void expectSameTiles(const std::vector<TileWork>& found, const std::vector<TileWork>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].key, expected[i].key) << "tile " << i;
    // The work is a sum of doubles, and adding the boxes in another order may round differently,
    // hence a tolerance here where the keys must be equal.
    EXPECT_NEAR(found[i].work, expected[i].work, 1e-9) << "tile " << i;
  }
}

struct ReachCase {
  const char* name;
  std::vector<ReachBox> boxes;
  int z;
  std::vector<std::tuple<int, int>> tiles; // x, y
};

// Rows are named by their name alone in test listings.
void PrintTo(const ReachCase& row, std::ostream* out) {
  *out << row.name;
}

class TilesReachedTest : public testing::TestWithParam<ReachCase> {};

TEST_P(TilesReachedTest, FindsTheTilesOfEachBox) {
  const ReachCase& c = GetParam();
  const PyramidShape shape(256, 3);
  std::vector<std::tuple<int, int>> found;
  for (const TileWork& tile : tilesReached(c.boxes, shape, c.z))
    found.emplace_back(tile.key.x, tile.key.y);
  EXPECT_EQ(found, c.tiles);
}

// At level 1 a tile covers 128 level-0 pixels. ReachGrowsTheBox has no width, yet 125 * 2 + 6 =
// 256 touches the left edge of column 1. PartlyOutsideIsClamped runs from 500 to 800 in y and from
// -100 to 20 in x, which leaves row 1 of column 0. In NotANumberSpansItsAxis the first box takes
// both columns of row 0, the second both rows of column 0, and the tile they share is listed once.
INSTANTIATE_TEST_SUITE_P(
    Boxes, TilesReachedTest,
    testing::ValuesIn(std::vector<ReachCase>{
        {"InsideOneTile", {{10, 10, 20, 20}}, 1, {{0, 0}}},
        {"OnTheMiddleOfLevelOne", {{127, 127, 129, 129}}, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        // Ending on a tile's edge reaches into it, as culling keeps it.
        {"EndingOnAnEdge", {{0, 0, 64, 10}}, 2, {{0, 0}, {1, 0}}},
        {"ReachGrowsTheBox", {{125, 10, 125, 10, 6}}, 1, {{0, 0}, {1, 0}}},
        {"Outside", {{-50, -50, -10, -10}, {300, 0, 400, 10}}, 1, {}},
        {"PartlyOutsideIsClamped", {{-50, 250, 10, 400}}, 1, {{0, 1}}},
        {"NotANumberSpansItsAxis", {{NaN, 0, 1, 1}, {0, NaN, 1, 1}}, 1, {{0, 0}, {1, 0}, {0, 1}}},
        {"RowsFromTheTopColumnsFromTheLeft",
         {{200, 200, 210, 210}, {10, 10, 20, 20}, {200, 10, 210, 20}},
         1,
         {{0, 0}, {1, 0}, {1, 1}}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TilesReachedTest, AgreesWithEveryTileCheckedOnRandomBoxes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(-40, 300), size(0, 60), reach(0, 8), work(0.5, 4);
  std::vector<ReachBox> boxes;
  for (int i = 0; i < 300; ++i) {
    const double x = where(random), y = where(random);
    // Some boxes on tile edges exactly: 32 level-0 pixels is a level-3 tile.
    const double snap = i % 5 == 0 ? 32 : 0;
    // An x of 100 becomes round(3.125) * 32 = 96, which at level 3 is 96 * 8 = 768, exactly the
    // left edge of column 3. Unsnapped random positions would hardly ever test such an edge.
    const double x0 = snap > 0 ? std::round(x / snap) * snap : x;
    const double y0 = snap > 0 ? std::round(y / snap) * snap : y;
    // Braces evaluate their values from left to right, so the draws from random keep one order.
    // Adding or moving a draw changes the boxes that follow.
    boxes.push_back({x0, y0, x0 + size(random) * (i % 7 == 0 ? 4 : 1), y0 + size(random),
                     i % 3 == 0 ? reach(random) : 0, work(random)});
  }
  const PyramidShape shape(256, 4);
  for (int z = 0; z <= 4; ++z) {
    SCOPED_TRACE(z);
    expectSameTiles(tilesReached(boxes, shape, z), everyTileChecked(boxes, shape, z));
  }
}

struct ShardTextCase {
  const char* text;
  std::optional<Shard> shard;
  const char* error; // a part of the message
};

void PrintTo(const ShardTextCase& row, std::ostream* out) {
  *out << '"' << row.text << '"';
}

class ParseShardTest : public testing::TestWithParam<ShardTextCase> {};

TEST_P(ParseShardTest, ReadsKOfN) {
  const ShardTextCase& c = GetParam();
  std::string error;
  const std::optional<Shard> shard = parseShard(c.text, error);
  // The shard is read through the optional below, so a mismatch must end the test here.
  ASSERT_EQ(shard.has_value(), c.shard.has_value()) << error;
  if (shard) {
    EXPECT_EQ(shard->index, c.shard->index);
    EXPECT_EQ(shard->count, c.shard->count);
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// 1/2000000 is a number above the limit, while 1/99999999999 does not fit a 32-bit int and is
// refused as no whole number. A leading sign or space is refused as well, though strtol would take
// both. No name generator is passed, since gtest names allow no slash; PrintTo shows the text
// instead.
INSTANTIATE_TEST_SUITE_P(Texts, ParseShardTest,
                         testing::ValuesIn(std::vector<ShardTextCase>{
                             {"1/1", Shard{1, 1}, ""},
                             {"3/8", Shard{3, 8}, ""},
                             {"8/8", Shard{8, 8}, ""},
                             {"0/4", {}, "K must be from 1 to N"},
                             {"5/4", {}, "K must be from 1 to N"},
                             {"1/0", {}, "N must be from 1 to"},
                             {"1/2000000", {}, "N must be from 1 to"},
                             {"1/99999999999", {}, "two whole numbers"},
                             {"a/b", {}, "two whole numbers"},
                             {"2", {}, "two whole numbers"},
                             {"/4", {}, "two whole numbers"},
                             {"1/", {}, "two whole numbers"},
                             {"+1/2", {}, "two whole numbers"},
                             {" 1/2", {}, "two whole numbers"},
                             {"1/2/3", {}, "two whole numbers"},
                         }));

// The total work of each part, from 1.
std::map<int, double> partWorks(const std::vector<double>& works, const std::vector<int>& parts) {
  // A part without tiles gets no entry, so the caller's loop judges only parts that hold a tile.
  std::map<int, double> sums;
  for (size_t i = 0; i < works.size(); ++i)
    sums[parts[i]] += works[i];
  return sums;
}

TEST(ShardOfEachTest, RunsOfAboutEqualWork) {
  std::mt19937 random(3);
  // Heavy tiles among light ones, as a dense middle of a graph makes them.
  std::vector<double> works;
  for (int i = 0; i < 2000; ++i)
    works.push_back(TILE_WORK +
                    (i % 97 == 0 ? 5000 : std::uniform_real_distribution<>(0, 50)(random)));
  const double total = std::accumulate(works.begin(), works.end(), 0.0);
  const double largest = *std::max_element(works.begin(), works.end());
  for (int count : {1, 2, 3, 7, 16}) {
    SCOPED_TRACE(count);
    const std::vector<int> parts = shardOfEach(works, count);
    ASSERT_EQ(parts.size(), works.size());
    // Part numbers in rising order mean that each part is one unbroken run of the tiles.
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end())) << "runs of the order";
    EXPECT_EQ(parts.front(), 1);
    EXPECT_EQ(parts.back(), count);
    // A run can end only between two tiles, so a part may miss the equal share total / count, but
    // by no more than the largest tile.
    for (const auto& [part, work] : partWorks(works, parts))
      EXPECT_LE(std::abs(work - total / count), largest) << "part " << part;
  }
}

// In the second case 9 and nine ones make 18, so a part's share is 9: the first tile alone, then
// the other nine. Splitting by count would give 13 and 5.
TEST(ShardOfEachTest, EqualTilesSplitEvenlyNotByCount) {
  EXPECT_EQ(shardOfEach({1, 1, 1, 1, 1, 1, 1, 1}, 4), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
  // One heavy tile is a part of its own.
  EXPECT_EQ(shardOfEach({9, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2),
            (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST(ShardOfEachTest, FewerTilesThanPartsGiveEachTileAPartOfItsOwn) {
  const std::vector<int> parts = shardOfEach({5, 5}, 4);
  ASSERT_EQ(parts.size(), 2u);
  // Which two of the four parts are used is left open; sharing one would be the failure.
  EXPECT_NE(parts[0], parts[1]);
  EXPECT_TRUE(shardOfEach({}, 3).empty());
}

} // namespace
