// SPDX-License-Identifier: Apache-2.0
// The glyph's rescaling of outlines into its square, and the placement of a
// node in the scene: corners worked out by hand for sizes that are not
// square and quarter turns, the inverse map, and the culling box.
#include "NodePlacement.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::render::NodePlacement;
using qvl::render::PlaneBox;
using qvl::render::PlanePoint;
using qvl::render::unitOutline;
using qvl::test::PrintTo; // rows print as their names

struct OutlineCase {
  std::string name;
  CoordList coords;
  std::vector<PlanePoint> outline;
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

const OutlineCase kOutlineCases[] = {
    {"EachAxisOnItsOwn",
     {Coord(0, 0, 0), Coord(2, 0, 0), Coord(2, 1, 0), Coord(0, 1, 0)},
     {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}},
    {"ZDropped",
     {Coord(10, 10, 5), Coord(20, 10, 7), Coord(15, 30, 9)},
     {{-0.5, -0.5}, {0.5, -0.5}, {0, 0.5}}},
    {"TwoPoints", {Coord(0, 0, 0), Coord(1, 1, 0)}, {}},
    {"Flat", {Coord(0, 0, 0), Coord(1, 0, 0), Coord(2, 0, 0)}, {}},
    {"NotANumber", {Coord(0, 0, 0), Coord(NaN, 1, 0), Coord(1, 1, 0)}, {}},
    {"InfiniteSpan", {Coord(0, 0, 0), Coord(INFINITY, 1, 0), Coord(1, 1, 0)}, {}},
};

class UnitOutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(UnitOutlineTest, RescalesAsTheGlyphDraws) {
  const OutlineCase& c = GetParam();
  const std::vector<PlanePoint> outline = unitOutline(c.coords);
  ASSERT_EQ(outline.size(), c.outline.size());
  for (size_t i = 0; i < outline.size(); ++i) {
    EXPECT_DOUBLE_EQ(outline[i].x, c.outline[i].x) << "point " << i;
    EXPECT_DOUBLE_EQ(outline[i].y, c.outline[i].y) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Outlines, UnitOutlineTest, testing::ValuesIn(kOutlineCases),
                         qvl::test::RowName());

struct PlacementCase {
  std::string name;
  Coord centre, size;
  double rotation;
  PlanePoint glyph, scene; // glyph's point and where it lands
};

const PlacementCase kPlacementCases[] = {
    {"Moved", Coord(10, 20, 0), Coord(1, 1, 1), 0, {0.5, 0.5}, {10.5, 20.5}},
    {"ScaledEachAxis", Coord(0, 0, 0), Coord(4, 2, 1), 0, {0.5, -0.5}, {2, -1}},
    // Scaled first, then turned: (2, 0) turned a quarter left is (0, 2).
    {"ScaledThenTurned", Coord(1, 1, 0), Coord(4, 2, 1), 90, {0.5, 0}, {1, 3}},
    {"TurnedBack", Coord(0, 0, 0), Coord(4, 2, 1), -90, {0, 0.5}, {1, 0}},
    {"HalfTurn", Coord(5, 5, 0), Coord(2, 2, 1), 180, {0.5, 0.5}, {4, 4}},
};

class NodePlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(NodePlacementTest, PlacesTheGlyphsPointAndFindsItBack) {
  const PlacementCase& c = GetParam();
  const NodePlacement placement(c.centre, c.size, c.rotation);
  const PlanePoint scene = placement.toScene(c.glyph);
  EXPECT_NEAR(scene.x, c.scene.x, 1e-12);
  EXPECT_NEAR(scene.y, c.scene.y, 1e-12);
  const PlanePoint back = placement.toGlyph(c.scene);
  EXPECT_NEAR(back.x, c.glyph.x, 1e-12);
  EXPECT_NEAR(back.y, c.glyph.y, 1e-12);
  // The culling box holds the square's corners, however it is turned.
  const PlaneBox box = placement.squareBounds();
  for (const PlanePoint corner : {PlanePoint{-0.5, -0.5}, PlanePoint{0.5, -0.5},
                                  PlanePoint{0.5, 0.5}, PlanePoint{-0.5, 0.5}}) {
    const PlanePoint p = placement.toScene(corner);
    EXPECT_TRUE(box.meets({p, p})) << "corner (" << corner.x << ", " << corner.y << ")";
  }
  EXPECT_TRUE(placement.invertible());
}

INSTANTIATE_TEST_SUITE_P(Placements, NodePlacementTest, testing::ValuesIn(kPlacementCases),
                         qvl::test::RowName());

TEST(NodePlacementInverseTest, ASizeOfZeroOnAnAxisCannotBeUndone) {
  EXPECT_FALSE(NodePlacement(Coord(0, 0, 0), Coord(0, 1, 1), 0).invertible());
  EXPECT_FALSE(NodePlacement(Coord(0, 0, 0), Coord(1, 0, 1), 30).invertible());
}

} // namespace
