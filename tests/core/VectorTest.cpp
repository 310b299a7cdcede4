// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Coord.h>

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qvl::Coord;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct CompareCase {
  const char* name;
  Coord a;
  Coord b;
  // The test expects != to be the exact negation of this.
  bool equal;
  bool less;
};

// The tolerance is about 0.000345, so a difference of 0.0003 counts as equal and 0.0004 does not.
// A NaN matches the 5 opposite it: in {NaN, 0, 0} against {5, 1, 0} x is passed over and y
// decides, 0 < 1.
const CompareCase kCompareCases[] = {
    {"Identical", {1, 2, 3}, {1, 2, 3}, true, false},
    {"WithinBand", {0, 0, 0}, {0.0003f, 0, 0}, true, false},
    {"OutsideBand", {0, 0, 0}, {0.0004f, 0, 0}, false, true},
    {"OutsideBandOtherWay", {0.0004f, 0, 0}, {0, 0, 0}, false, false},
    {"FirstComponentDecides", {1, 0, 0}, {0, 5, 0}, false, false},
    {"LaterComponentDecides", {0, 0, 0}, {0, 0, 1}, false, true},
    {"NaNIsWithin", {kNaN, 0, 0}, {5, 0, 0}, true, false},
    {"NaNDoesNotOrder", {kNaN, 0, 0}, {5, 1, 0}, false, true},
    {"NegativeZero", {-0.0f, 0, 0}, {0, 0, 0}, true, false},
};

class CoordCompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CoordCompareTest, EqualityAndOrder) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(c.a != c.b, !c.equal);
  // Just a < b is evaluated, so the reverse order needs its own row, as OutsideBandOtherWay is for
  // OutsideBand.
  EXPECT_EQ(c.a < c.b, c.less);
}

INSTANTIATE_TEST_SUITE_P(Coord, CoordCompareTest, testing::ValuesIn(kCompareCases),
                         qvl::test::RowName());

TEST(CoordTest, ToleranceIsSquareRootOfFloatEpsilon) {
  EXPECT_DOUBLE_EQ(Coord::tolerance(), 0.00034526698300124393);
}

TEST(CoordTest, ListsCompareElementwiseAndLexicographically) {
  const qvl::CoordList empty;
  const qvl::CoordList origin{{0, 0, 0}};
  const qvl::CoordList two{{0, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(empty < origin);
  EXPECT_TRUE(origin < two);
  EXPECT_FALSE(two < origin);
  // Lists inherit the tolerance of their elements. The extra parentheses keep the macro from
  // splitting its argument at the commas inside the braces.
  EXPECT_EQ(origin, (qvl::CoordList{{0.0003f, 0, 0}}));
  EXPECT_NE(origin, two);
}

} // namespace
