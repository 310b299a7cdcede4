// SPDX-License-Identifier: Apache-2.0
// bridgeRings: polygons with holes become one outline whose even-odd inside
// is the polygon's, whose bridges (edges whose reverse is an edge too, what
// finds them) come in reversed pairs and cross nothing, and whose rings keep
// every point, outer counter-clockwise and holes clockwise.
#include "RingBridge.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::render::bridgeRings;

CoordList rectangle(float left, float bottom, float right, float top) {
  return {Coord(left, bottom, 0), Coord(right, bottom, 0), Coord(right, top, 0),
          Coord(left, top, 0)};
}

CoordList reversed(CoordList ring) {
  return CoordList(ring.rbegin(), ring.rend());
}

// A concave ring: count points alternating between two radii.
CoordList star(float cx, float cy, float outer, float inner, int count) {
  CoordList ring;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * i / count;
    const double r = i % 2 == 0 ? outer : inner;
    ring.emplace_back(float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle)), 0);
  }
  return ring;
}

// Even-odd inside test of a closed chain, independent of the code under test.
bool insideEvenOdd(const CoordList& ring, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i].x(), yi = ring[i].y(), xj = ring[j].x(), yj = ring[j].y();
    if ((yi > y) != (yj > y) && x < xj + (y - yj) * (xi - xj) / (yi - yj))
      inside = !inside;
  }
  return inside;
}

double doubleArea(const CoordList& ring) {
  double sum = 0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    sum += double(ring[j].x()) * ring[i].y() - double(ring[i].x()) * ring[j].y();
  return sum;
}

// Whether segments ab and cd cross at a point inside both (touching at an
// end, or lying on one line, is not crossing).
bool properlyCross(const Coord& a, const Coord& b, const Coord& c, const Coord& d) {
  const auto side = [](const Coord& p, const Coord& q, const Coord& r) {
    const double v = (double(q.x()) - p.x()) * (double(r.y()) - p.y()) -
                     (double(q.y()) - p.y()) * (double(r.x()) - p.x());
    return (v > 0) - (v < 0);
  };
  const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  return s1 * s2 < 0 && s3 * s4 < 0;
}

// The edges of the closed chain whose reverse is an edge of it too.
size_t bridgeEdges(const CoordList& outline) {
  using Edge = std::array<float, 4>;
  std::set<Edge> edges;
  const size_t n = outline.size();
  const auto edge = [&](size_t i) {
    const Coord &a = outline[i], &b = outline[(i + 1) % n];
    return Edge{a.x(), a.y(), b.x(), b.y()};
  };
  for (size_t i = 0; i < n; ++i)
    edges.insert(edge(i));
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const Edge e = edge(i);
    count += (e[0] != e[2] || e[1] != e[3]) && edges.count({e[2], e[3], e[0], e[1]}) ? 1 : 0;
  }
  return count;
}

struct BridgeCase {
  std::string name;
  CoordList outer;
  std::vector<CoordList> holes;
  size_t bridgedHoles; // holes that count (of 3 or more distinct points and some area)
};

void PrintTo(const BridgeCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<BridgeCase> bridgeCases() {
  return {
      {"NoHole", rectangle(0, 0, 4, 4), {}, 0},
      {"OneHole", rectangle(0, 0, 4, 4), {rectangle(1, 1, 3, 3)}, 1},
      {"ClockwiseOuterAndCounterClockwiseHole",
       reversed(rectangle(0, 0, 4, 4)),
       {reversed(rectangle(1, 1, 2, 2))},
       1},
      {"HolesSideBySide",
       rectangle(0, 0, 10, 4),
       {rectangle(1, 1, 2, 3), rectangle(4, 1, 5, 3), rectangle(7, 1, 8, 3)},
       3},
      // A hole right of another, level with it: its bridge must go around or
      // to the first hole, never across it.
      {"HoleBehindHole",
       rectangle(0, 0, 10, 10),
       {rectangle(5, 4, 6, 6), rectangle(2, 2, 3, 8), rectangle(7, 1, 8, 9)},
       3},
      {"HolesInAConcaveOuter",
       star(0, 0, 10, 6, 24),
       {star(2, 0, 1.5f, 0.8f, 10), star(-2, 1, 1, 0.6f, 8), rectangle(-1, -4, 1, -3)},
       3},
      {"GridOfHoles",
       rectangle(0, 0, 9, 9),
       {rectangle(1, 1, 2, 2), rectangle(4, 1, 5, 2), rectangle(7, 1, 8, 2), rectangle(1, 4, 2, 5),
        rectangle(4, 4, 5, 5), rectangle(7, 4, 8, 5), rectangle(1, 7, 2, 8), rectangle(4, 7, 5, 8),
        rectangle(7, 7, 8, 8)},
       9},
      {"ClosedRingsAndRepeatedPoints",
       {Coord(0, 0, 0), Coord(4, 0, 0), Coord(4, 0, 0), Coord(4, 4, 0), Coord(0, 4, 0),
        Coord(0, 0, 0)},
       {{Coord(1, 1, 0), Coord(1, 3, 0), Coord(3, 3, 0), Coord(3, 1, 0), Coord(1, 1, 0)}},
       1},
      {"DegenerateHolesLeftOut",
       rectangle(0, 0, 4, 4),
       {{Coord(1, 1, 0), Coord(2, 2, 0)},
        {Coord(1, 1, 0), Coord(2, 2, 0), Coord(3, 3, 0)},
        rectangle(1, 1, 2, 2)},
       1},
  };
}

class RingBridgeTest : public testing::TestWithParam<BridgeCase> {};

TEST_P(RingBridgeTest, EvenOddInsideIsTheOuterRingLessItsHoles) {
  const BridgeCase& c = GetParam();
  const CoordList outline = bridgeRings(c.outer, c.holes);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const Coord& p : c.outer) {
    minX = std::min(minX, double(p.x()));
    maxX = std::max(maxX, double(p.x()));
    minY = std::min(minY, double(p.y()));
    maxY = std::max(maxY, double(p.y()));
  }
  // Sample points off every grid line, so that none lies on a ring.
  for (double x = minX - 0.5; x <= maxX + 0.5; x += 0.0913)
    for (double y = minY - 0.5; y <= maxY + 0.5; y += 0.0871) {
      bool expected = insideEvenOdd(c.outer, x, y);
      for (const CoordList& hole : c.holes)
        expected = expected && !(hole.size() >= 3 && insideEvenOdd(hole, x, y));
      ASSERT_EQ(insideEvenOdd(outline, x, y), expected) << "at (" << x << ", " << y << ")";
    }
}

TEST_P(RingBridgeTest, BridgesComeInReversedPairsAndCrossNothing) {
  const BridgeCase& c = GetParam();
  const CoordList outline = bridgeRings(c.outer, c.holes);
  EXPECT_EQ(bridgeEdges(outline), 2 * c.bridgedHoles);
  const size_t n = outline.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      EXPECT_FALSE(
          properlyCross(outline[i], outline[(i + 1) % n], outline[j], outline[(j + 1) % n]))
          << "edges " << i << " and " << j << " cross";
}

TEST_P(RingBridgeTest, KeepsEveryPointAndOrientsTheRings) {
  const BridgeCase& c = GetParam();
  const CoordList outline = bridgeRings(c.outer, c.holes);
  const auto count = [&](const CoordList& ring) {
    for (const Coord& p : ring) {
      bool found = false;
      for (const Coord& q : outline)
        found = found || (q.x() == p.x() && q.y() == p.y());
      EXPECT_TRUE(found) << "(" << p.x() << ", " << p.y() << ") is lost";
    }
  };
  count(c.outer);
  // The bridged area: the outer ring's, counter-clockwise, less the holes'.
  double expected = std::fabs(doubleArea(c.outer));
  for (const CoordList& hole : c.holes)
    if (hole.size() >= 4 || (hole.size() == 3 && doubleArea(hole) != 0)) {
      count(hole);
      expected -= std::fabs(doubleArea(hole));
    }
  EXPECT_NEAR(doubleArea(outline), expected, 1e-6 * expected);
}

INSTANTIATE_TEST_SUITE_P(Polygons, RingBridgeTest, testing::ValuesIn(bridgeCases()),
                         [](const testing::TestParamInfo<BridgeCase>& info) {
                           return info.param.name;
                         });

TEST(RingBridgeDegenerateTest, OuterRingWithoutAreaComesBackUnchanged) {
  const CoordList line{Coord(0, 0, 0), Coord(1, 1, 0), Coord(2, 2, 0)};
  EXPECT_EQ(bridgeRings(line, {rectangle(0, 0, 1, 1)}), line);
  EXPECT_EQ(bridgeRings({}, {rectangle(0, 0, 1, 1)}), CoordList());
}

// A hole whose corner lies on the outer ring's edge: an edge starts on
// another, which the sweep must order all the same.
TEST(RingBridgeDegenerateTest, HoleTouchingTheOuterRingKeepsTheInside) {
  const CoordList hole{Coord(1, 1, 0), Coord(2, 3, 0), Coord(4, 2, 0)};
  const CoordList outline = bridgeRings(rectangle(0, 0, 4, 4), {hole});
  EXPECT_FALSE(insideEvenOdd(outline, 2.5, 2.2));
  EXPECT_TRUE(insideEvenOdd(outline, 0.5, 2.2));
  EXPECT_TRUE(insideEvenOdd(outline, 3.5, 3.5));
  EXPECT_TRUE(insideEvenOdd(outline, 3.5, 0.5));
}

// Holes enough that searching a bridge for each in turn would take minutes.
TEST(RingBridgeManyHolesTest, InsideStaysExact) {
  constexpr int kSide = 200;
  const CoordList outer = rectangle(0, 0, 3 * kSide, 3 * kSide);
  std::vector<CoordList> holes;
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j)
      holes.push_back(
          rectangle(float(1 + 3 * i), float(1 + 3 * j), float(2 + 3 * i), float(2 + 3 * j)));
  const CoordList outline = bridgeRings(outer, holes);
  EXPECT_EQ(bridgeEdges(outline), 2 * holes.size());
  EXPECT_NEAR(doubleArea(outline), 2 * (9.0 * kSide * kSide - holes.size()), 1e-3);
  // Sampled along one row and one column of holes: the holes' middles
  // outside, the land between them inside. The points are off the rows of
  // the holes' corners, where the bridges run.
  for (int i = 0; i < kSide; i += 7) {
    const double middle = 1.5 + 3 * i;
    EXPECT_FALSE(insideEvenOdd(outline, middle + 0.0123, 1.5017)) << "hole " << i;
    EXPECT_TRUE(insideEvenOdd(outline, middle + 1.5123, 1.5017)) << "land after hole " << i;
    EXPECT_FALSE(insideEvenOdd(outline, 1.5017, middle + 0.0123)) << "hole " << i;
    EXPECT_TRUE(insideEvenOdd(outline, 0.5017, middle + 0.2123)) << "coast beside hole " << i;
  }
}

} // namespace
