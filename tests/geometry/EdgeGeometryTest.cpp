// SPDX-License-Identifier: Apache-2.0
// Edge ends on node outlines as drawn: sizes that are not square, rotations,
// concave outlines crossed several times, overlapping nodes and nodes with no
// outline, every end checked against a point worked out by hand; then the
// arrowhead cut from a segment's end.
#include "EdgeGeometry.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::render::clipEdge;
using qvl::render::EdgeSegment;
using qvl::render::NodeShape;
using qvl::render::PlanePoint;
using qvl::render::unitOutline;
using Point3 = std::array<double, 3>;

// Only the shape of an outline matters, not where its coordinates lie: a node is drawn centred on
// its layout position and stretched to its size. This square at (0, 0) with size 1 therefore has
// its right side at x = 0.5, not 1.
const CoordList kSquare{Coord(0, 0, 0), Coord(1, 0, 0), Coord(1, 1, 0), Coord(0, 1, 0)};
// [0, 4] x [0, 2] with a slot cut down from the top over x in [2.5, 3] to
// y = 0.5: its centre (2, 1) is inside, and the line y = 1 crosses it at
// x = 2.5, 3 and 4.
const CoordList kSlotted{Coord(0, 0, 0),   Coord(4, 0, 0),     Coord(4, 2, 0),   Coord(3, 2, 0),
                         Coord(3, 0.5, 0), Coord(2.5, 0.5, 0), Coord(2.5, 2, 0), Coord(0, 2, 0)};
// A U open towards +x: its centre (2, 2) lies in the opening, outside it.
const CoordList kOpenU{Coord(0, 0, 0), Coord(4, 0, 0), Coord(4, 1, 0), Coord(1, 1, 0),
                       Coord(1, 3, 0), Coord(4, 3, 0), Coord(4, 4, 0), Coord(0, 4, 0)};

struct Node {
  Coord layout;
  // Full extents, not half. A negative x mirrors the outline, and a zero in x or y leaves the node
  // without one, so its edge ends at the centre.
  Coord size;
  // In degrees, applied after the size: 4 x 1 turned by 90 reaches 0.5 along x and 2 along y.
  double rotation;
  CoordList outline; // empty: no outline
};

// Rows print as their names.
using qvl::test::PrintTo;

struct ClipCase {
  std::string name;
  Node source, target;
  Point3 from, to;
};

// In the slotted source the crossings lie 0.5, 1 and 2 from the centre, and the farthest one, 2,
// is the end. Overlapping nodes would end at x = 1 and x = 0.5, in reverse order, so both ends
// fall back to the centres. A source of size 10 has its side at 5, beyond the target's centre at
// 2, so only the target is clipped, to 1.5. Depth is interpolated: x = 0.5 of 4 is an eighth of
// the way, giving z = 0.25 of 2. The last row's centres are 6e38 apart, more than a float can
// hold, so the differences need double.
const ClipCase kClipCases[] = {
    {"SquaresSideBySide",
     {Coord(0, 0, 0), Coord(1, 1, 1), 0, kSquare},
     {Coord(3, 0, 0), Coord(1, 1, 1), 0, kSquare},
     {0.5, 0, 0},
     {2.5, 0, 0}},
    {"WideSourceTallTarget",
     {Coord(0, 0, 0), Coord(4, 1, 1), 0, kSquare},
     {Coord(0, 5, 0), Coord(1, 2, 1), 0, kSquare},
     {0, 0.5, 0},
     {0, 4, 0}},
    // Along (1, 1) out of the box [-1, 1] x [-0.5, 0.5]: through its top.
    {"DiagonalLeavesThroughTheLongSide",
     {Coord(0, 0, 0), Coord(2, 1, 1), 0, kSquare},
     {Coord(10, 10, 0), Coord(1, 1, 1), 0, {}},
     {0.5, 0.5, 0},
     {10, 10, 0}},
    {"TurnedAQuarterWideBecomesTall",
     {Coord(0, 0, 0), Coord(4, 1, 1), 90, kSquare},
     {Coord(5, 0, 0), Coord(1, 1, 1), 0, {}},
     {0.5, 0, 0},
     {5, 0, 0}},
    {"TurnedAQuarterAlongItsLength",
     {Coord(0, 0, 0), Coord(4, 1, 1), 90, kSquare},
     {Coord(0, 5, 0), Coord(1, 1, 1), 0, {}},
     {0, 2, 0},
     {0, 5, 0}},
    {"TurnedAnEighthEndsAtACorner",
     {Coord(0, 0, 0), Coord(1, 1, 1), 45, kSquare},
     {Coord(5, 0, 0), Coord(1, 1, 1), -45, kSquare},
     {M_SQRT1_2, 0, 0},
     {5 - M_SQRT1_2, 0, 0}},
    // The line leaves the slotted outline three times; the edge ends at the
    // crossing nearest the other node on both sides, the target turned round.
    {"ConcaveOutlinesEndAtTheCrossingNearestTheOtherNode",
     {Coord(0, 0, 0), Coord(4, 2, 1), 0, kSlotted},
     {Coord(10, 0, 0), Coord(4, 2, 1), 180, kSlotted},
     {2, 0, 0},
     {8, 0, 0}},
    {"MirroredBySize",
     {Coord(0, 0, 0), Coord(-4, 2, 1), 0, kSlotted},
     {Coord(-10, 0, 0), Coord(4, 2, 1), 0, kSlotted},
     {-2, 0, 0},
     {-8, 0, 0}},
    {"CentreInAnOpeningCrossesNothing",
     {Coord(0, 0, 0), Coord(4, 4, 1), 0, kOpenU},
     {Coord(10, 0, 0), Coord(1, 1, 1), 0, kSquare},
     {0, 0, 0},
     {9.5, 0, 0}},
    {"EndsWithoutOutlinesAreTheCentres",
     {Coord(0, 0, 0), Coord(1, 1, 1), 0, {}},
     {Coord(3, 0, 0), Coord(1, 1, 1), 0, {}},
     {0, 0, 0},
     {3, 0, 0}},
    {"ZeroSizeHasNoOutline",
     {Coord(0, 0, 0), Coord(0, 1, 1), 0, kSquare},
     {Coord(3, 0, 0), Coord(1, 0, 1), 0, kSquare},
     {0, 0, 0},
     {3, 0, 0}},
    {"OverlappingNodesJoinTheCentres",
     {Coord(0, 0, 0), Coord(2, 2, 1), 0, kSquare},
     {Coord(1.5, 0, 0), Coord(2, 2, 1), 0, kSquare},
     {0, 0, 0},
     {1.5, 0, 0}},
    {"TargetCentreInsideTheSource",
     {Coord(0, 0, 0), Coord(10, 10, 1), 0, kSquare},
     {Coord(2, 0, 0), Coord(1, 1, 1), 0, kSquare},
     {0, 0, 0},
     {1.5, 0, 0}},
    {"SameCentre",
     {Coord(1, 1, 0), Coord(1, 1, 1), 0, kSquare},
     {Coord(1, 1, 0), Coord(2, 2, 1), 0, kSquare},
     {1, 1, 0},
     {1, 1, 0}},
    {"DepthFollowsTheLine",
     {Coord(0, 0, 0), Coord(1, 1, 1), 0, kSquare},
     {Coord(4, 0, 2), Coord(1, 1, 1), 0, kSquare},
     {0.5, 0, 0.25},
     {3.5, 0, 1.75}},
    {"FarApartInSinglePrecision",
     {Coord(-3e38f, 0, 0), Coord(1e38f, 1e38f, 1), 0, kSquare},
     {Coord(3e38f, 0, 0), Coord(1e38f, 1e38f, 1), 0, kSquare},
     {-2.5e38, 0, 0},
     {2.5e38, 0, 0}},
};

class EdgeClipTest : public testing::TestWithParam<ClipCase> {};

void expectNear(const Point3& actual, const Point3& expected, const char* which) {
  // Relative to the expected x and y, but never below 1e-7. The far-apart row needs this: writing
  // 3e38 as a float can already shift it by about 1e31, while the tolerance there is 2.5e31. Depth
  // shares the tolerance without adding to it.
  const double tolerance = 1e-7 * std::max(1.0, std::fabs(expected[0]) + std::fabs(expected[1]));
  for (int i = 0; i < 3; ++i) {
    // A failed ASSERT returns from this helper only, so the remaining components are skipped but
    // the calling test goes on to its next point.
    ASSERT_TRUE(std::isfinite(actual[i])) << which;
    EXPECT_NEAR(actual[i], expected[i], tolerance) << which << " component " << i;
  }
}

TEST_P(EdgeClipTest, EndsWhereTheSegmentMeetsTheOutlines) {
  const ClipCase& c = GetParam();
  // NodeShape is given the addresses of these vectors, so they are named locals that outlive both
  // shapes and the clipEdge call. A row with an empty outline still passes a non-null pointer; the
  // null case has its own test.
  const std::vector<PlanePoint> sourceOutline = unitOutline(c.source.outline);
  const std::vector<PlanePoint> targetOutline = unitOutline(c.target.outline);
  const NodeShape source(c.source.layout, c.source.size, c.source.rotation, &sourceOutline);
  const NodeShape target(c.target.layout, c.target.size, c.target.rotation, &targetOutline);
  const EdgeSegment segment = clipEdge(source, target);
  expectNear(segment.from, c.from, "from");
  expectNear(segment.to, c.to, "to");
}

INSTANTIATE_TEST_SUITE_P(Nodes, EdgeClipTest, testing::ValuesIn(kClipCases), qvl::test::RowName());

// A plain TEST does not use the fixture class of the same name. The parameterised rows are
// registered under the prefix Nodes, which keeps the two suites apart.
TEST(EdgeClipTest, NullOutlineIsTheCentre) {
  const NodeShape source(Coord(0, 0, 0), Coord(1, 1, 1), 0, nullptr);
  const NodeShape target(Coord(2, 0, 0), Coord(1, 1, 1), 0, nullptr);
  // No crossing is reported as nullopt rather than as the centre; falling back to the centre shows
  // up in the result of clipEdge below.
  EXPECT_EQ(source.lastCrossing(target.centre()), std::nullopt);
  const EdgeSegment segment = clipEdge(source, target);
  // Compared exactly, since an unclipped end must be the centre itself and not a computed point
  // near it.
  EXPECT_EQ(segment.from, (Point3{0, 0, 0}));
  EXPECT_EQ(segment.to, (Point3{2, 0, 0}));
}

struct ArrowCase {
  std::string name;
  EdgeSegment segment;
  // length runs from the tip back to the base, halfWidth from the line out to either base corner.
  double length, halfWidth;
  // left and right are as seen looking from the start to the tip with y up: for a line along +x,
  // left has the larger y. shortenedTo is the middle of the base.
  Point3 tip, left, right, shortenedTo;
};

// In Diagonal the direction is (0.6, 0.8), so a head of length 5 has its base at the start and its
// left corner at (-0.8, 0.6). A line of length 1 under a head of length 2 halves the half width
// too, from 1 to 0.5. Sloping measures length in the plane: going back 1 of 4 in y also takes a
// quarter off the depth, 4 to 3.
const ArrowCase kArrowCases[] = {
    {"Long", {{0, 0, 0}, {10, 0, 0}}, 2, 1, {10, 0, 0}, {8, 1, 0}, {8, -1, 0}, {8, 0, 0}},
    {"Diagonal",
     {{0, 0, 0}, {3, 4, 0}},
     5,
     1,
     {3, 4, 0},
     {-0.8, 0.6, 0},
     {0.8, -0.6, 0},
     {0, 0, 0}},
    // Shorter than the arrowhead: shrunk to fit, its base at the start.
    {"ShorterThanTheHead",
     {{0, 0, 0}, {1, 0, 0}},
     2,
     1,
     {1, 0, 0},
     {0, 0.5, 0},
     {0, -0.5, 0},
     {0, 0, 0}},
    {"Sloping",
     {{0, 0, 0}, {0, -4, 4}},
     1,
     0.5,
     {0, -4, 4},
     {0.5, -3, 3},
     {-0.5, -3, 3},
     {0, -3, 3}},
};

class ArrowheadTest : public testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowheadTest, TipOnTheEndAndTheLineStopsAtItsBase) {
  const ArrowCase& c = GetParam();
  // A copy, because cutArrowhead moves the segment's end to the head's base; the row keeps the
  // original start for the last check.
  EdgeSegment segment = c.segment;
  const auto head = qvl::render::cutArrowhead(segment, c.length, c.halfWidth);
  // Must be an ASSERT, as head is dereferenced below.
  ASSERT_TRUE(head);
  expectNear(head->tip, c.tip, "tip");
  expectNear(head->left, c.left, "left");
  expectNear(head->right, c.right, "right");
  expectNear(segment.to, c.shortenedTo, "line end");
  expectNear(segment.from, c.segment.from, "line start");
}

INSTANTIATE_TEST_SUITE_P(Segments, ArrowheadTest, testing::ValuesIn(kArrowCases),
                         qvl::test::RowName());

TEST(ArrowheadTest, NoneOnASegmentWithoutLengthInThePlane) {
  // The ends differ only in depth, so there is no direction in the plane to point the head along,
  // although the segment is 5 long in space.
  EdgeSegment segment{{1, 1, 0}, {1, 1, 5}};
  EXPECT_FALSE(qvl::render::cutArrowhead(segment, 2, 1));
  EXPECT_EQ(segment.to, (Point3{1, 1, 5}));
  EdgeSegment some{{0, 0, 0}, {1, 0, 0}};
  // A head of zero length is refused even where the segment has a direction, and as above the
  // segment keeps its end when nothing is cut.
  EXPECT_FALSE(qvl::render::cutArrowhead(some, 0, 1));
  EXPECT_EQ(some.to, (Point3{1, 0, 0}));
}

} // namespace
