// SPDX-License-Identifier: Apache-2.0
// Which edges fan out: each edge's rank among those of its pair of nodes (in
// either direction) or its node's loops, their count, and the side it bows
// to, over small graphs whose fans are known.
#include "EdgeFan.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using qvl::render::EdgeFan;
using qvl::render::fanEdges;
using qvl::test::PrintTo;
using qvl::test::RowName;

struct Expected {
  std::uint32_t rank, count;
  bool loop;
  double offset; // in spacings, to the left of the edge's own direction
};

struct FanRow {
  const char* name;
  std::vector<std::array<std::uint32_t, 2>> ends;
  std::vector<Expected> fans; // empty: every edge a lone straight one
};

const FanRow kRows[] = {
    {"LoneEdgesFanNone", {{0, 1}, {1, 2}, {2, 0}, {3, 1}}, {}},
    {"NoEdges", {}, {}},
    {"TwoParallelBowApart",
     {{0, 1}, {2, 1}, {0, 1}},
     {{0, 2, false, -0.5}, {0, 1, false, 0}, {1, 2, false, 0.5}}},
    {"BothWaysTakeOppositeSides", {{1, 0}, {0, 1}}, {{0, 2, false, 0.5}, {1, 2, false, 0.5}}},
    {"ThreeKeepTheMiddleStraight",
     {{0, 1}, {1, 0}, {0, 1}},
     {{0, 3, false, -1}, {1, 3, false, 0}, {2, 3, false, 1}}},
    {"LoopsCountPerNode",
     {{2, 2}, {0, 1}, {2, 2}, {1, 1}},
     {{0, 2, true, -0.5}, {0, 1, false, 0}, {1, 2, true, 0.5}, {0, 1, true, 0}}},
    // Pairs that share one node are apart: (0, 2) and (1, 2) each lone.
    {"PairsSharingANodeAreApart",
     {{0, 2}, {1, 2}, {2, 0}, {2, 1}, {1, 2}},
     {{0, 2, false, -0.5},
      {0, 3, false, -1},
      {1, 2, false, -0.5},
      {1, 3, false, 0},
      {2, 3, false, 1}}},
};

class EdgeFanTest : public testing::TestWithParam<FanRow> {};

TEST_P(EdgeFanTest, RanksCountsAndSides) {
  const FanRow& row = GetParam();
  const std::vector<EdgeFan> fans = fanEdges(row.ends, 4);
  ASSERT_EQ(fans.size(), row.fans.size());
  for (std::size_t i = 0; i < fans.size(); ++i) {
    EXPECT_EQ(fans[i].rank, row.fans[i].rank) << "edge " << i;
    EXPECT_EQ(fans[i].count, row.fans[i].count) << "edge " << i;
    EXPECT_EQ(fans[i].loop, row.fans[i].loop) << "edge " << i;
    if (!fans[i].loop) {
      EXPECT_DOUBLE_EQ(fans[i].offset(), row.fans[i].offset) << "edge " << i;
    }
    EXPECT_EQ(fans[i].straight(), !row.fans[i].loop && row.fans[i].offset == 0) << "edge " << i;
  }
  // Edges of one pair share a group, edges of different pairs never do.
  for (std::size_t i = 0; i < fans.size(); ++i)
    for (std::size_t j = 0; j < fans.size(); ++j) {
      const auto pair = [&](std::size_t e) {
        return std::array{std::min(row.ends[e][0], row.ends[e][1]),
                          std::max(row.ends[e][0], row.ends[e][1])};
      };
      EXPECT_EQ(fans[i].group == fans[j].group, pair(i) == pair(j)) << i << ", " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, EdgeFanTest, testing::ValuesIn(kRows), RowName());

} // namespace
