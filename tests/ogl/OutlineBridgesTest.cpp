// SPDX-License-Identifier: Apache-2.0
// findBridgeEdges on small outlines, and what it is for, through a real
// context: a square with a square hole, bridged, filled over the bridge and
// with no border along it.
#include "support/OffscreenFixture.h"

#include <quorvel/GlComplexPolygon.h>
#include <quorvel/OutlineBridges.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;

struct BridgeFlagsCase {
  std::string name;
  CoordList outline;
  std::vector<bool> isBridge;
};

void PrintTo(const BridgeFlagsCase& c, std::ostream* os) {
  *os << c.name;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

// 0..3 the outer square, 4 and 9 the bridge's ends again, 5..8 the hole.
const CoordList kBridgedSquare{Coord(0, 0, 0), Coord(4, 0, 0), Coord(4, 4, 0), Coord(0, 4, 0),
                               Coord(0, 0, 0), Coord(1, 1, 0), Coord(1, 3, 0), Coord(3, 3, 0),
                               Coord(3, 1, 0), Coord(1, 1, 0)};

const BridgeFlagsCase kFlagCases[] = {
    {"Square",
     {Coord(0, 0, 0), Coord(1, 0, 0), Coord(1, 1, 0), Coord(0, 1, 0)},
     {false, false, false, false}},
    // The bridge 0→1 of the square's corner to the hole, and its way back 9→0.
    {"SquareWithBridgedHole",
     kBridgedSquare,
     {false, false, false, false, true, false, false, false, false, true}},
    // A spike out and back is a bridge too: it has no width to fill or stroke.
    {"Spike",
     {Coord(0, 0, 0), Coord(2, 0, 0), Coord(3, 0, 0), Coord(2, 0, 0), Coord(2, 2, 0)},
     {false, true, true, false, false}},
    // Two edges the same way over the same points are two sides of a thin
    // region (or a ring drawn twice), not a bridge.
    {"SameWayTwice",
     {Coord(0, 0, 0), Coord(1, 0, 0), Coord(1, 1, 0), Coord(0, 0, 0), Coord(1, 0, 0),
      Coord(0, 1, 0)},
     {false, false, false, false, false, false}},
    {"ZeroLengthEdgesAreNone",
     {Coord(0, 0, 0), Coord(0, 0, 0), Coord(1, 0, 0), Coord(1, 1, 0)},
     {false, false, false, false}},
    // Points that are not numbers have no order; they never make a bridge.
    {"NotANumber",
     {Coord(0, 0, 0), Coord(NaN, 0, 0), Coord(0, 0, 0), Coord(NaN, 0, 0)},
     {false, false, false, false}},
    // Equal in x and y, not in z: different points.
    {"ZTellsPointsApart",
     {Coord(0, 0, 0), Coord(1, 0, 0), Coord(0, 0, 1), Coord(0, 1, 0)},
     {false, false, false, false}},
    {"Empty", {}, {}},
};

class BridgeFlagsTest : public testing::TestWithParam<BridgeFlagsCase> {};

TEST_P(BridgeFlagsTest, FlagsEdgesWhoseReverseIsAnEdge) {
  const BridgeFlagsCase& c = GetParam();
  std::vector<bool> isBridge{true, true}; // replaced, not extended
  const bool any = qvl::findBridgeEdges(c.outline.data(), c.outline.size(), isBridge);
  EXPECT_EQ(isBridge, c.isBridge);
  bool expectedAny = false;
  for (const bool b : c.isBridge)
    expectedAny = expectedAny || b;
  EXPECT_EQ(any, expectedAny);
}

INSTANTIATE_TEST_SUITE_P(Outlines, BridgeFlagsTest, testing::ValuesIn(kFlagCases),
                         [](const testing::TestParamInfo<BridgeFlagsCase>& info) {
                           return info.param.name;
                         });

class BridgedPolygonDrawTest : public qvl::test::OffscreenFixture {};

// The bridged square of side 4 with its hole of side 2, drawn over
// [-0.5, 4.5]² (51.2 pixels to the unit): red inside, the hole and the
// outside transparent, the border blue along the rings only.
TEST_F(BridgedPolygonDrawTest, FillsOverTheBridgeAndStrokesOnlyTheRings) {
  setWorld(-0.5, 4.5, -0.5, 4.5);
  qvl::GlComplexPolygon polygon(kBridgedSquare, Color(255, 0, 0, 255), Color(0, 0, 255, 255));
  polygon.setOutlineSize(3);
  polygon.draw(0, nullptr);
  readBack();
  const Color red(255, 0, 0, 255), blue(0, 0, 255, 255), none(0, 0, 0, 0);
  // The bridge runs from (0, 0) to (1, 1): points on it, away from the rings.
  for (const double t : {0.3, 0.5, 0.7})
    EXPECT_EQ(pixelAtWorld(t, t), red) << "on the bridge at " << t;
  EXPECT_EQ(pixelAtWorld(2, 2), none) << "the hole";
  EXPECT_EQ(pixelAtWorld(4.3, 2), none) << "outside";
  EXPECT_EQ(pixelAtWorld(0.5, 2), red);
  EXPECT_EQ(pixelAtWorld(3.5, 0.5), red);
  // The border is drawn on both rings.
  EXPECT_EQ(pixelAtWorld(4, 2), blue);
  EXPECT_EQ(pixelAtWorld(1, 2), blue);
  EXPECT_EQ(pixelAtWorld(2, 3), blue);
}

} // namespace
