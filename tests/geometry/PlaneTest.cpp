// SPDX-License-Identifier: Apache-2.0
// The host's one box of the plane and its three predicates, whose rules at
// the edges and for a coordinate that is not a number differ on purpose:
// culling (meets) keeps what touches and what is unknown, label placement
// (overlaps) lets labels touch and never counts an unknown box as taken, and
// holds takes edges as inside.
#include "Plane.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using qvl::render::PlaneBox;
using qvl::test::PrintTo; // rows print as their names

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each case against the box [0, 10] x [0, 10].
struct BoxCase {
  std::string name;
  PlaneBox other;
  bool meets, overlaps, holds;
};

const BoxCase kBoxCases[] = {
    {"Inside", {{2, 2}, {8, 8}}, true, true, true},
    {"ItsOwnEdges", {{0, 0}, {10, 10}}, true, true, true},
    {"TouchingItsRightEdge", {{10, 2}, {12, 8}}, true, false, false},
    {"TouchingACornerOnly", {{10, 10}, {12, 12}}, true, false, false},
    {"Across", {{5, -5}, {15, 5}}, true, true, false},
    {"Apart", {{11, 0}, {12, 10}}, false, false, false},
    {"APointInside", {{5, 5}, {5, 5}}, true, true, true},
    {"APointOnTheEdge", {{10, 5}, {10, 5}}, true, false, true},
    {"NotANumber", {{NaN, 0}, {NaN, 10}}, true, false, false},
};

class PlaneBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(PlaneBoxTest, PredicatesKeepTheirEdgeAndNotANumberRules) {
  const BoxCase& c = GetParam();
  const PlaneBox box{{0, 0}, {10, 10}};
  EXPECT_EQ(box.meets(c.other), c.meets) << "meets";
  EXPECT_EQ(c.other.meets(box), c.meets) << "meets, the other way";
  EXPECT_EQ(box.overlaps(c.other), c.overlaps) << "overlaps";
  EXPECT_EQ(c.other.overlaps(box), c.overlaps) << "overlaps, the other way";
  EXPECT_EQ(box.holds(c.other), c.holds) << "holds";
}

INSTANTIATE_TEST_SUITE_P(Boxes, PlaneBoxTest, testing::ValuesIn(kBoxCases), qvl::test::RowName());

} // namespace
