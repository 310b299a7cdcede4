// SPDX-License-Identifier: Apache-2.0
// Nearest-neighbour distances from the k-d tree against every pair compared,
// on point sets that stress its splits: spread, clustered, on one line, with
// points that coincide.
#include "NearestNeighbours.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using qvl::render::nearestNeighbourDistances;
using qvl::render::PlanePoint;
using qvl::test::PrintTo;

// Quadratic reference for the tree. It skips a point by index, not by coordinates, so two points
// that coincide are 0 apart. A lone point would keep its starting infinity.
std::vector<double> everyPair(const std::vector<PlanePoint>& points) {
  std::vector<double> nearest(points.size(), std::numeric_limits<double>::infinity());
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = 0; j < points.size(); ++j)
      if (i != j)
        nearest[i] =
            std::min(nearest[i], std::hypot(points[i].x - points[j].x, points[i].y - points[j].y));
  return nearest;
}

// The maker is a plain function pointer, so the lambdas in the table can't capture; randomness
// reaches them through the argument alone.
struct PointSetCase {
  const char* name;
  std::vector<PlanePoint> (*make)(std::mt19937& random);
};

const PointSetCase kPointSets[] = {
    {"Spread",
     [](std::mt19937& random) {
       std::uniform_real_distribution<double> at(-1, 1);
       std::vector<PlanePoint> points(3000);
       for (PlanePoint& p : points)
         p = {at(random), at(random)};
       return points;
     }},
    {"ClusteredFarApart",
     [](std::mt19937& random) {
       // Near x = 1.9e7, the last cluster, doubles are about 4e-9 apart, so a spread of 1e-6 still
       // survives the rounding.
       std::normal_distribution<double> near(0, 1e-6);
       std::vector<PlanePoint> points;
       for (int cluster = 0; cluster < 20; ++cluster)
         for (int i = 0; i < 100; ++i)
           points.push_back({cluster * 1e6 + near(random), near(random)});
       return points;
     }},
    {"OnOneVerticalLine",
     [](std::mt19937& random) {
       std::uniform_real_distribution<double> at(0, 100);
       std::vector<PlanePoint> points(2000);
       for (PlanePoint& p : points)
         p = {5, at(random)};
       return points;
     }},
    {"GridWithDuplicates",
     [](std::mt19937& random) {
       std::vector<PlanePoint> points;
       // Column and row by remainder and integer division: i = 41 gives (1, 1). Grid neighbours
       // are 1 apart.
       for (int i = 0; i < 1600; ++i)
         points.push_back({double(i % 40), double(i / 40)});
       // Both bounds are inclusive, and the range is set before the copies are added, so only grid
       // points are picked.
       std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
       for (int i = 0; i < 50; ++i)
         points.push_back(points[pick(random)]);
       return points;
     }},
    {"TwoPoints",
     [](std::mt19937&) {
       return std::vector<PlanePoint>{{0, 0}, {3, 4}};
     }},
};

class NearestNeighboursTest : public testing::TestWithParam<PointSetCase> {};

TEST_P(NearestNeighboursTest, AgreeWithEveryPairCompared) {
  // A fixed seed gives the same points on every run with the same standard library.
  std::mt19937 random(7);
  const std::vector<PlanePoint> points = GetParam().make(random);
  const std::vector<double> expected = everyPair(points);
  const std::vector<double> found = nearestNeighbourDistances(points);
  // Stops here on a size mismatch, since the loop indexes both vectors by the point's number.
  ASSERT_EQ(found.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i)
    ASSERT_DOUBLE_EQ(found[i], expected[i]) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(Sets, NearestNeighboursTest, testing::ValuesIn(kPointSets),
                         qvl::test::RowName());

// Kept out of the table because everyPair returns one infinity for a single point, where an empty
// result is expected.
TEST(NearestNeighboursTest, FewerThanTwoPointsHaveNone) {
  EXPECT_TRUE(nearestNeighbourDistances({}).empty());
  EXPECT_TRUE(nearestNeighbourDistances({{1, 2}}).empty());
}

} // namespace
