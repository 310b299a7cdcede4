// SPDX-License-Identifier: Apache-2.0
// The entity's two triangulations, compiled into this test from the rendering
// library's sources (they are internal to it).
#include "PolygonTriangulation.h"
#include "RingBridge.h"

#include <quorvel/GlComplexPolygon.h>

#include "support/OffscreenFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using qvl::Coord;
using qvl::CoordList;
namespace triangulation = qvl::triangulation;

double twiceSignedArea(const Coord& a, const Coord& b, const Coord& c) {
  return (double(b.x()) - a.x()) * (double(c.y()) - a.y()) -
         (double(b.y()) - a.y()) * (double(c.x()) - a.x());
}

double shoelace(const CoordList& points) {
  double twice = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Coord& a = points[i];
    const Coord& b = points[(i + 1) % points.size()];
    twice += double(a.x()) * b.y() - double(b.x()) * a.y();
  }
  return twice / 2;
}

// The triangles of a triangulation, as index triples.
std::vector<std::array<uint32_t, 3>> triangles(const std::vector<uint32_t>& indices) {
  EXPECT_EQ(indices.size() % 3, 0u);
  std::vector<std::array<uint32_t, 3>> result;
  for (size_t i = 0; i + 2 < indices.size(); i += 3)
    result.push_back({indices[i], indices[i + 1], indices[i + 2]});
  return result;
}

// Checks that the clipping covers the outline's area once, with every
// triangle turning the outline's way.
void expectPartition(const CoordList& points, const std::vector<uint32_t>& indices) {
  const double area = shoelace(points);
  double covered = 0;
  EXPECT_LE(triangles(indices).size(), points.size() - 2);
  for (const auto& t : triangles(indices)) {
    for (const uint32_t i : t)
      ASSERT_LT(i, points.size());
    const double twice = twiceSignedArea(points[t[0]], points[t[1]], points[t[2]]);
    EXPECT_GT(twice * area, 0) << "a triangle turns against the outline, or is flat";
    covered += twice / 2;
  }
  EXPECT_NEAR(covered, area, 1e-9 * std::fabs(area) + 1e-12);
}

double tessellatedArea(const CoordList& points) {
  std::vector<float> vertices;
  EXPECT_EQ(triangulation::tessellate(points.data(), points.size(), vertices),
            triangulation::Tessellated::TRIANGLES);
  double area = 0;
  for (size_t i = 0; i + 8 < vertices.size(); i += 9) {
    const Coord a(vertices[i], vertices[i + 1], 0), b(vertices[i + 3], vertices[i + 4], 0),
        c(vertices[i + 6], vertices[i + 7], 0);
    area += std::fabs(twiceSignedArea(a, b, c)) / 2;
  }
  return area;
}

struct OutlineCase {
  const char* name;
  CoordList points;
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
  *os << c.name;
}

const OutlineCase kSimple[] = {
    {"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    {"Square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {"ClockwiseSquare", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {"StraightCornersAndRepeats",
     {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
    {"Arrow", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {0.5f, 1, 0}}},
    {"U", {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}},
    // A reflex corner exactly on the diagonal of the first candidate ear.
    {"ReflexOnDiagonal", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}},
    {"Comb",
     {{0, 0, 0},
      {5, 0, 0},
      {5, 3, 0},
      {4, 3, 0},
      {4, 1, 0},
      {3, 1, 0},
      {3, 3, 0},
      {2, 3, 0},
      {2, 1, 0},
      {1, 1, 0},
      {1, 3, 0},
      {0, 3, 0}}},
    // Corners whose neighbours become collinear once an ear is clipped.
    {"Chevron", {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {4, 4, 0}, {2, 6, 0}, {0, 4, 0}}},
    // Touching outlines fill like simple ones, each region once.
    {"TwoLoopsThroughOnePoint", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}},
    {"SquareWithBridgedSquareHole",
     {{0, 0, 0},
      {4, 0, 0},
      {4, 4, 0},
      {0, 4, 0},
      {0, 0, 0},
      {1, 1, 0},
      {1, 3, 0},
      {3, 3, 0},
      {3, 1, 0},
      {1, 1, 0}}},
    {"TwoBridgedHolesFromOneCorner",
     {{0, 0, 0},
      {6, 0, 0},
      {6, 3, 0},
      {0, 3, 0},
      {0, 0, 0},
      {1, 1, 0},
      {1, 2, 0},
      {2, 2, 0},
      {2, 1, 0},
      {1, 1, 0},
      {0, 0, 0},
      {4, 1, 0},
      {4, 2, 0},
      {5, 2, 0},
      {5, 1, 0},
      {4, 1, 0}}},
    {"HoleTouchingTheOutlineAtACorner",
     {{0, 0, 0},
      {2, -1, 0},
      {4, 0, 0},
      {4, 4, 0},
      {0, 4, 0},
      {0, 0, 0},
      {1, 2, 0},
      {2, 3, 0},
      {2, 1, 0}}},
    {"HoleBridgedThroughAnotherHole",
     {{0, 0, 0},
      {6, 0, 0},
      {6, 3, 0},
      {0, 3, 0},
      {0, 0, 0},
      {1, 1, 0},
      {1, 2, 0},
      {2, 2, 0},
      {4, 1, 0},
      {4.5f, 2, 0},
      {5, 1, 0},
      {4, 1, 0},
      {2, 2, 0},
      {2, 1, 0},
      {1, 1, 0}}},
    // Two squares joined by a zero-width passage outside both, either way
    // round: the gap between its two edges is outside here, not inside.
    {"PassageBetweenTwoSquares",
     {{0, 0, 0},
      {1, 0, 0},
      {1, 1, 0},
      {2, 2, 0},
      {3, 2, 0},
      {3, 3, 0},
      {2, 3, 0},
      {2, 2, 0},
      {1, 1, 0},
      {0, 1, 0}}},
    {"ClockwisePassageBetweenTwoSquares",
     {{0, 1, 0},
      {1, 1, 0},
      {2, 2, 0},
      {2, 3, 0},
      {3, 3, 0},
      {3, 2, 0},
      {2, 2, 0},
      {1, 1, 0},
      {1, 0, 0},
      {0, 0, 0}}},
    // Three loops through one point, the outline passing from each to the
    // one across.
    {"ThreeLoopsThroughOnePoint",
     {{0, 0, 0},
      {2, -1, 0},
      {2, 1, 0},
      {0, 0, 0},
      {-1, 2, 0},
      {-2, 1, 0},
      {0, 0, 0},
      {-1, -2, 0},
      {1, -2, 0}}},
};

class SimpleOutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(SimpleOutlineTest, CoversTheOutlineOnce) {
  const OutlineCase& c = GetParam();
  std::vector<uint32_t> indices;
  ASSERT_TRUE(triangulation::triangulateSimple(c.points.data(), c.points.size(), indices));
  expectPartition(c.points, indices);
  EXPECT_NEAR(tessellatedArea(c.points), std::fabs(shoelace(c.points)), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Outlines, SimpleOutlineTest, testing::ValuesIn(kSimple),
                         [](const auto& info) { return std::string(info.param.name); });

const OutlineCase kNotSimple[] = {
    {"BowTie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}},
    {"Pentagram",
     {{0, 1, 0},
      {-0.588f, -0.809f, 0},
      {0.951f, 0.309f, 0},
      {-0.951f, 0.309f, 0},
      {0.588f, -0.809f, 0}}},
    {"Spike", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
    {"CornerOnAnEdge", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 0, 0}, {0, 2, 0}}},
    {"OverlappingEdges",
     {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, -1, 0}, {0, -1, 0}}},
    {"AllOnALine", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
    // Two loops through one corner that cross there.
    {"LoopsCrossingAtACorner",
     {{0, 0, 0}, {1, 1, 0}, {2, 3, 0}, {3, 1, 0}, {1, 1, 0}, {0, 2, 0}, {-1, 1, 0}}},
    // A bridged hole run the outline's way: inside it the winding is 2, so
    // the odd rule leaves it empty and ear clipping would fill it.
    {"BridgedHoleRunTheOutlinesWay",
     {{0, 0, 0},
      {4, 0, 0},
      {4, 4, 0},
      {0, 4, 0},
      {0, 0, 0},
      {1, 1, 0},
      {3, 1, 0},
      {3, 3, 0},
      {1, 3, 0},
      {1, 1, 0}}},
    {"PassageBetweenLoopsOfOppositeTurns",
     {{0, 0, 0},
      {1, 0, 0},
      {1, 1, 0},
      {2, 2, 0},
      {2, 3, 0},
      {3, 3, 0},
      {3, 2, 0},
      {2, 2, 0},
      {1, 1, 0},
      {0, 1, 0}}},
    {"LoopInsideALoopTouchingIt",
     {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}},
};

class NotSimpleOutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(NotSimpleOutlineTest, IsLeftToTheTessellator) {
  const OutlineCase& c = GetParam();
  std::vector<uint32_t> indices;
  EXPECT_FALSE(triangulation::triangulateSimple(c.points.data(), c.points.size(), indices));
}

INSTANTIATE_TEST_SUITE_P(Outlines, NotSimpleOutlineTest, testing::ValuesIn(kNotSimple),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TriangulateSimpleTest, NothingInsideGivesNoTriangles) {
  for (const CoordList& points :
       {CoordList{}, CoordList{{1, 1, 0}}, CoordList{{0, 0, 0}, {1, 1, 0}, {0, 0, 0}},
        CoordList{{2, 2, 0}, {2, 2, 5}, {2, 2, 1}}}) {
    std::vector<uint32_t> indices{7};
    EXPECT_TRUE(triangulation::triangulateSimple(points.data(), points.size(), indices));
    EXPECT_TRUE(indices.empty());
  }
}

// Random star-shaped outlines: simple by construction, concave mostly.
CoordList randomStar(std::mt19937& random, int corners) {
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(0.05, 1);
  std::vector<double> angles(corners);
  for (double& a : angles)
    a = angle(random);
  std::sort(angles.begin(), angles.end());
  CoordList points;
  for (const double a : angles) {
    const double r = radius(random);
    points.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0);
  }
  return points;
}

TEST(TriangulateSimpleTest, RandomStarsAreClippedExactly) {
  std::mt19937 random(12345);
  int clipped = 0;
  for (int round = 0; round < 400; ++round) {
    const CoordList points = randomStar(random, 3 + round % 60);
    std::vector<uint32_t> indices;
    // A turn too close to call is left to the tessellator; that is rare.
    if (!triangulation::triangulateSimple(points.data(), points.size(), indices))
      continue;
    ++clipped;
    expectPartition(points, indices);
    EXPECT_NEAR(tessellatedArea(points), std::fabs(shoelace(points)), 1e-5) << "round " << round;
  }
  EXPECT_GT(clipped, 390);
}

TEST(TriangulateSimpleTest, RandomScribblesAreClippedOnlyWhenSimple) {
  // Random points in a square cross themselves mostly; when the clipper
  // takes one, its triangles must still cover the tessellator's area.
  std::mt19937 random(777);
  std::uniform_real_distribution<float> coordinate(-1, 1);
  for (int round = 0; round < 2000; ++round) {
    CoordList points(4 + round % 6);
    for (Coord& p : points)
      p = Coord(coordinate(random), coordinate(random), 0);
    std::vector<uint32_t> indices;
    if (!triangulation::triangulateSimple(points.data(), points.size(), indices))
      continue;
    expectPartition(points, indices);
    EXPECT_NEAR(tessellatedArea(points), std::fabs(shoelace(points)), 1e-5) << "round " << round;
  }
}

TEST(TriangulateSimpleTest, RandomGridOutlinesAreClippedOnlyWhenTheyFillOnce) {
  // Corners on a 4 x 4 grid repeat, touch and run along each other: the
  // clipper's triangles, when it takes one, must cover what the odd rule
  // fills, each point once (so their area is the tessellator's).
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> coordinate(0, 3);
  int clipped = 0;
  for (int round = 0; round < 20000; ++round) {
    CoordList points(4 + round % 9);
    for (Coord& p : points)
      p = Coord(float(coordinate(random)), float(coordinate(random)), 0);
    std::vector<uint32_t> indices;
    if (!triangulation::triangulateSimple(points.data(), points.size(), indices) || indices.empty())
      continue;
    ++clipped;
    expectPartition(points, indices);
    ASSERT_NEAR(tessellatedArea(points), std::fabs(shoelace(points)), 1e-5) << "round " << round;
  }
  EXPECT_GT(clipped, 1000);
}

TEST(TriangulateSimpleTest, StarsSnappedToAGridAreClippedOnlyWhenTheyFillOnce) {
  // Snapped to a coarse grid (some sheared or mirrored), stars have runs of
  // collinear corners, corners of equal x or y and corners on one point.
  std::mt19937 random(5);
  int clipped = 0;
  for (int round = 0; round < 30000; ++round) {
    const float grid = float(2 + round % 9);
    CoordList points;
    for (const Coord& p : randomStar(random, 4 + round % 40)) {
      const float x = std::round(p.x() * grid), y = std::round(p.y() * grid);
      points.push_back(round % 3 == 0   ? Coord(x, y, 0)
                       : round % 3 == 1 ? Coord(y, x, 0)
                                        : Coord(x + 0.5f * y, y, 0));
    }
    std::vector<uint32_t> indices;
    if (!triangulation::triangulateSimple(points.data(), points.size(), indices) || indices.empty())
      continue;
    ++clipped;
    expectPartition(points, indices);
    ASSERT_NEAR(tessellatedArea(points), std::fabs(shoelace(points)), 1e-4) << "round " << round;
  }
  EXPECT_GT(clipped, 5000);
}

// A star-shaped outline of corners at the given angles (radians, ascending
// from 0), radii drawn from [low, high).
CoordList starAt(std::mt19937& random, const std::vector<double>& angles, double low, double high) {
  std::uniform_real_distribution<double> radius(low, high);
  CoordList points;
  for (const double a : angles) {
    const double r = radius(random);
    points.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0);
  }
  return points;
}

// Angles from 0, one in each of corners equal sectors.
std::vector<double> sortedAngles(std::mt19937& random, int corners) {
  std::uniform_real_distribution<double> jitter(0, 0.8);
  std::vector<double> angles{0};
  for (int i = 1; i < corners; ++i)
    angles.push_back(2 * M_PI * (i + jitter(random)) / corners);
  return angles;
}

// An outer star (8 corners or more, so that it holds the circle of radius
// 0.4) with a star hole, joined by a bridge along the x axis from the
// outline's corner at angle 0 to the hole's, the hole run the other way.
CoordList bridgedStar(std::mt19937& random, int outerCorners, int holeCorners) {
  CoordList outline = starAt(random, sortedAngles(random, outerCorners), 0.6, 1);
  CoordList hole = starAt(random, sortedAngles(random, holeCorners), 0.1, 0.4);
  const Coord start = outline.front();
  outline.push_back(start);
  outline.push_back(hole.front());
  for (size_t i = hole.size(); i-- > 1;)
    outline.push_back(hole[i]);
  outline.push_back(hole.front());
  return outline;
}

TEST(TriangulateSimpleTest, BridgedHolesStayEmpty) {
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    const CoordList points = bridgedStar(random, 8 + round % 40, 3 + round % 17);
    std::vector<uint32_t> indices;
    ASSERT_TRUE(triangulation::triangulateSimple(points.data(), points.size(), indices))
        << "round " << round;
    expectPartition(points, indices);
    EXPECT_NEAR(tessellatedArea(points), std::fabs(shoelace(points)), 1e-5) << "round " << round;
  }
}

TEST(TriangulateSimpleTest, LargeOutlinesAreClippedExactly) {
  // Past the few hundred corners where the z-ordered search takes over.
  std::mt19937 random(31);
  for (const int corners : {1000, 20000}) {
    const CoordList star = randomStar(random, corners);
    const CoordList bridged = bridgedStar(random, corners, corners / 3);
    for (const CoordList* points : {&star, &bridged}) {
      std::vector<uint32_t> indices;
      ASSERT_TRUE(triangulation::triangulateSimple(points->data(), points->size(), indices))
          << corners;
      expectPartition(*points, indices);
    }
  }
}

// A ring of count corners about (x, y), alternately at radius outer and inner.
CoordList regularStar(float x, float y, float outer, float inner, int count) {
  CoordList ring;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * i / count, r = i % 2 == 0 ? outer : inner;
    ring.emplace_back(float(x + r * std::cos(angle)), float(y + r * std::sin(angle)), 0);
  }
  return ring;
}

CoordList rectangle(float left, float bottom, float right, float top) {
  return {{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}};
}

struct MapCase {
  const char* name;
  CoordList outer;
  std::vector<CoordList> holes;
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<MapCase> mapCases() {
  std::vector<CoordList> starHoles;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j)
      starHoles.push_back(
          regularStar(float(50 + i), float(50 + j), 0.4f, 0.2f, 6 + (i + j) % 5 * 2));
  std::vector<CoordList> grid;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      grid.push_back(
          rectangle(float(1 + 3 * i), float(1 + 3 * j), float(2 + 3 * i), float(2 + 3 * j)));
  return {
      {"OneHole", rectangle(0, 0, 4, 4), {rectangle(1, 1, 3, 3)}},
      {"GridOfHoles", rectangle(0, 0, 9, 9), grid},
      {"HolesInAConcaveOuter",
       regularStar(0, 0, 10, 6, 24),
       {regularStar(2, 0, 1.5f, 0.8f, 10), regularStar(-2, 1, 1, 0.6f, 8),
        rectangle(-1, -4, 1, -3)}},
      // Bridges level with the holes' bottom edges, landing on corners.
      {"HolesSideBySide",
       rectangle(0, 0, 10, 4),
       {rectangle(1, 1, 2, 3), rectangle(4, 1, 5, 3), rectangle(7, 1, 8, 3)}},
      {"HoleBehindHole",
       rectangle(0, 0, 10, 10),
       {rectangle(5, 4, 6, 6), rectangle(2, 2, 3, 8), rectangle(7, 1, 8, 9)}},
      // 10^4 concave holes, rows level with each other: bridges that land on
      // holes' corners, and inside the outer ring's edges.
      {"TenThousandHoles", regularStar(150, 150, 220, 160, 64), starHoles},
  };
}

class BridgedMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(BridgedMapTest, TriangulatesAsOneSimpleOutline) {
  const MapCase& c = GetParam();
  const CoordList outline = qvl::render::bridgeRings(c.outer, c.holes);
  std::vector<uint32_t> indices;
  ASSERT_TRUE(triangulation::triangulateSimple(outline.data(), outline.size(), indices));
  expectPartition(outline, indices);
  double land = std::fabs(shoelace(c.outer));
  for (const CoordList& hole : c.holes)
    land -= std::fabs(shoelace(hole));
  // The bridges' new corners are rounded onto the ring edges they meet.
  EXPECT_NEAR(std::fabs(shoelace(outline)), land, 1e-6 * land);
}

INSTANTIATE_TEST_SUITE_P(Maps, BridgedMapTest, testing::ValuesIn(mapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every k-th corner of a regular polygon of count corners, in one stroke: a
// star that crosses itself about count * (k - 1) times.
CoordList crossingStar(int count, int k) {
  CoordList points;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * double((i * k) % count) / count;
    points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0);
  }
  return points;
}

TEST(TessellationBudgetTest, EachLimitRefusesTheOutlineBeforeGluRuns) {
  const CoordList bowTie{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  const CoordList star = crossingStar(3001, 1500); // millions of crossings
  struct Case {
    const char* name;
    const CoordList* points;
    triangulation::TessellationBudget budget;
    triangulation::Tessellated expected;
  };
  const Case cases[] = {
      {"bow tie", &bowTie, {}, triangulation::Tessellated::TRIANGLES},
      {"bow tie, no crossing allowed",
       &bowTie,
       {4, 100, 0, 1},
       triangulation::Tessellated::OVER_BUDGET},
      {"bow tie, too many points",
       &bowTie,
       {3, 100, 10, 8},
       triangulation::Tessellated::OVER_BUDGET},
      {"bow tie, too many edge pairs",
       &bowTie,
       {4, 1, 10, 8},
       triangulation::Tessellated::OVER_BUDGET},
      {"3001-point star", &star, {}, triangulation::Tessellated::OVER_BUDGET},
      {"3001-point star, edge pairs unbounded",
       &star,
       {1 << 20, size_t(-1), 100'000, 8},
       triangulation::Tessellated::OVER_BUDGET},
      {"3001-point star, crossings unbounded",
       &star,
       {1 << 20, 1'000'000, size_t(-1), 1 << 20},
       triangulation::Tessellated::OVER_BUDGET},
  };
  for (const Case& c : cases) {
    std::vector<float> vertices{1, 2, 3};
    EXPECT_EQ(triangulation::tessellate(c.points->data(), c.points->size(), vertices, c.budget),
              c.expected)
        << c.name;
    if (c.expected == triangulation::Tessellated::OVER_BUDGET) {
      EXPECT_TRUE(vertices.empty()) << c.name;
    }
  }
}

TEST(TessellationBudgetTest, AStarWithinTheBudgetIsFilledByTheOddRule) {
  // {7/3}: 14 crossings; the odd rule fills the tips and the centre.
  const CoordList star = crossingStar(7, 3);
  EXPECT_GT(tessellatedArea(star), 0.5);
}

// The clipped polygon and the tessellated one light the very same pixels
// (the entity's fill also smooths its edge, outside them).
class TriangulationPixelTest : public qvl::test::OffscreenFixture {
protected:
  std::vector<uint8_t> drawTessellated(const CoordList& points) {
    clear();
    std::vector<float> vertices;
    EXPECT_EQ(triangulation::tessellate(points.data(), points.size(), vertices),
              triangulation::Tessellated::TRIANGLES);
    glColor3ub(255, 0, 0);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < vertices.size(); i += 3)
      glVertex3fv(&vertices[i]);
    glEnd();
    return readBack();
  }
  std::vector<uint8_t> drawEntity(const CoordList& points) {
    clear();
    qvl::GlComplexPolygon polygon(points, qvl::Color(255, 0, 0), qvl::Color(0, 0, 255));
    polygon.setOutlineSize(0);
    polygon.draw(0, nullptr);
    readBack();
    // The pixels wholly covered (the edge's blend over them keeps their red
    // but not their alpha), as the tessellated triangles draw them.
    std::vector<uint8_t> whole(pixels.size(), 0);
    for (size_t i = 0; i < whole.size(); i += 4)
      if (pixels[i] == 255) {
        whole[i] = 255;
        whole[i + 3] = 255;
      }
    return whole;
  }
};

TEST_F(TriangulationPixelTest, ClippedAndTessellatedFillsAreIdentical) {
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    const CoordList points = randomStar(random, 5 + round * 3);
    const std::vector<uint8_t> tessellated = drawTessellated(points);
    EXPECT_EQ(drawEntity(points), tessellated) << "round " << round;
  }
}

} // namespace
