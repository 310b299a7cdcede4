// SPDX-License-Identifier: Apache-2.0
// The stroked runs of an outline with edges left out: every edge not left
// out lies in exactly one run, runs never cross a left-out edge, and they
// come in order from the first stroked edge after the first left-out one.
#include "StrokeRuns.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvl::render::findStrokeRuns;
using qvl::render::StrokeRun;
using qvl::test::PrintTo; // rows print as their names

struct RunsCase {
  std::string name;
  std::vector<bool> skipped;
  std::vector<StrokeRun> runs;
};

const RunsCase kRunsCases[] = {
    {"NoneLeftOut", {false, false, false, false}, {{0, 4}}},
    {"AllLeftOut", {true, true, true}, {}},
    {"NoOutline", {}, {}},
    // One left out: the rest is one run that wraps past the end.
    {"OneLeftOutWraps", {false, false, true, false, false}, {{3, 4}}},
    {"TwoApart", {true, false, false, true, false, false}, {{1, 2}, {4, 2}}},
    {"TwoInARow", {false, true, true, false, false}, {{3, 3}}},
    {"LastLeftOut", {false, false, false, true}, {{0, 3}}},
    {"SingleEdges", {false, true, false, true}, {{2, 1}, {0, 1}}},
};

class StrokeRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(StrokeRunsTest, RunsCoverEveryStrokedEdgeOnce) {
  const RunsCase& c = GetParam();
  std::vector<StrokeRun> runs{{7, 7}}; // what a caller's buffer held before
  findStrokeRuns(c.skipped, runs);
  ASSERT_EQ(runs.size(), c.runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first, c.runs[i].first) << "run " << i;
    EXPECT_EQ(runs[i].count, c.runs[i].count) << "run " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Outlines, StrokeRunsTest, testing::ValuesIn(kRunsCases),
                         qvl::test::RowName());

} // namespace
