// SPDX-License-Identifier: Apache-2.0
// The pole of inaccessibility: shapes whose farthest interior point is known,
// a C shape whose centroid lies outside it, and outlines without area.
#include "PoleOfInaccessibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qvl::render::PlanePoint;
using qvl::render::Pole;
using qvl::render::poleOfInaccessibility;
using qvl::render::signedDistance;

using Outline = std::vector<PlanePoint>;

// The square [0, 10]² with the slot [3, 10] x [3, 7] cut from its right side.
const Outline C_SHAPE = {{0, 0}, {10, 0}, {10, 3}, {3, 3}, {3, 7}, {10, 7}, {10, 10}, {0, 10}};

PlanePoint centroid(const Outline& outline) {
  double area = 0, x = 0, y = 0;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const double f = outline[j].x * outline[i].y - outline[i].x * outline[j].y;
    x += (outline[j].x + outline[i].x) * f;
    y += (outline[j].y + outline[i].y) * f;
    area += f;
  }
  return {x / (3 * area), y / (3 * area)};
}

struct KnownPole {
  std::string name;
  Outline outline;
  double distance; // the largest distance from an interior point to the outline
};

// Rows print as their name (their padding bytes are not values).
void PrintTo(const KnownPole& row, std::ostream* out) {
  *out << row.name;
}

class PoleTest : public testing::TestWithParam<KnownPole> {};

TEST_P(PoleTest, IsInsideAndAsFarAsTheLargestInscribedCircle) {
  const KnownPole& row = GetParam();
  const double precision = 0.01;
  const Pole pole = poleOfInaccessibility(row.outline, precision);
  EXPECT_GT(signedDistance(row.outline, pole.point), 0);
  EXPECT_NEAR(signedDistance(row.outline, pole.point), pole.distance, 1e-9);
  EXPECT_LE(pole.distance, row.distance + 1e-9);
  EXPECT_GE(pole.distance, row.distance - precision);
}

// Inscribed circle of the right triangle with legs 3 and 4: r = (3 + 4 - 5) / 2.
// The C shape's best circle sits in the corner of its left and bottom bars,
// touching the slot's corner (3, 3): r = 3 sqrt(2) / (1 + sqrt(2)).
const KnownPole KNOWN_POLES[] = {
    {"Square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 2},
    {"ClockwiseSquare", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 2},
    {"ThinRectangle", {{0, 0}, {100, 0}, {100, 1}, {0, 1}}, 0.5},
    {"RightTriangle", {{0, 0}, {4, 0}, {0, 3}}, 1},
    {"CShape", C_SHAPE, 3 * std::sqrt(2.0) / (1 + std::sqrt(2.0))},
};

INSTANTIATE_TEST_SUITE_P(Shapes, PoleTest, testing::ValuesIn(KNOWN_POLES),
                         [](const testing::TestParamInfo<KnownPole>& info) { return info.param.name; });

TEST(PoleOfInaccessibility, LiesFartherInsideACShapeThanItsCentroid) {
  const PlanePoint middle = centroid(C_SHAPE);
  ASSERT_LT(signedDistance(C_SHAPE, middle), 0) << "the centroid lies in the slot, outside";
  const Pole pole = poleOfInaccessibility(C_SHAPE, 0.01);
  EXPECT_GT(signedDistance(C_SHAPE, pole.point), 0);
  EXPECT_GT(pole.distance, std::fabs(signedDistance(C_SHAPE, middle)));
}

TEST(PoleOfInaccessibility, OutlinesWithoutAreaGiveTheMiddleOfTheirBox) {
  const struct {
    Outline outline;
    PlanePoint middle;
  } rows[] = {
      {{{0, 0}, {10, 0}, {4, 0}}, {5, 0}}, // flat
      {{{0, 0}, {2, 4}}, {1, 2}},          // two points
      {{{3, 3}, {3, 3}, {3, 3}}, {3, 3}},  // one point thrice
  };
  for (const auto& row : rows) {
    const Pole pole = poleOfInaccessibility(row.outline, 0.01);
    EXPECT_EQ(pole.distance, 0);
    EXPECT_DOUBLE_EQ(pole.point.x, row.middle.x);
    EXPECT_DOUBLE_EQ(pole.point.y, row.middle.y);
  }
  EXPECT_EQ(poleOfInaccessibility({}, 0.01).distance, 0);
}

} // namespace
