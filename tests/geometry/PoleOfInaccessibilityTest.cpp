// SPDX-License-Identifier: Apache-2.0
// The pole of inaccessibility: shapes whose farthest interior point is known,
// a C shape whose centroid lies outside it, outlines without area, and
// polygons with holes, bridged in as the scene bridges them, against
// shapely's polylabel.
#include "PoleOfInaccessibility.h"

#include "GraphDocument.h"
#include "RingBridge.h"
#include "support/Polylabel.h"

#include <quorvel/OutlineBridges.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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
                         [](const testing::TestParamInfo<KnownPole>& info) {
                           return info.param.name;
                         });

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

TEST(PoleOfInaccessibility, OutlineOfBridgesOnlyStaysFinite) {
  const Outline there = {{0, 0}, {4, 0}, {4, 3}};
  const Outline andBack = {{0, 0}, {4, 0}, {4, 3}, {4, 0}};
  const qvl::render::BridgeEdges everyEdge(andBack.size(), true);
  const Pole pole = poleOfInaccessibility(andBack, 0.01, everyEdge);
  EXPECT_TRUE(std::isfinite(pole.distance));
  EXPECT_TRUE(std::isfinite(poleOfInaccessibility(there, 0.01, {true, false}).distance))
      << "flags that are not one per edge are ignored";
}

// ---- Polygons with holes ----

using qvl::test::ShapelyPolygon;

struct HoledPolygon {
  std::string name;
  ShapelyPolygon rings; // the outer ring, then its holes
};

void PrintTo(const HoledPolygon& row, std::ostream* out) {
  *out << row.name;
}

// A polygon of a GeoJSON file of the tests' data: the first of its nodes.
ShapelyPolygon polygonOf(const std::string& file) {
  const std::string text = readText(std::filesystem::path(QVL_TESTS_DATA_DIR) / file);
  const qvl::render::ParseOutcome outcome = qvl::render::parseGraphDocument(text, file);
  if (!outcome.document || outcome.document->nodes.empty())
    throw std::runtime_error(file + ": " + outcome.error);
  const qvl::render::NodeRecord& node = outcome.document->nodes[0];
  ShapelyPolygon rings(1);
  for (const qvl::Coord& p : *node.attributes.coords)
    rings[0].push_back({p.x(), p.y()});
  for (const qvl::CoordList& hole : node.holes) {
    rings.emplace_back();
    for (const qvl::Coord& p : hole)
      rings.back().push_back({p.x(), p.y()});
  }
  return rings;
}

std::vector<HoledPolygon> holedPolygons() {
  return {
      // The largest circle touches the left, top and bottom sides and the
      // hole's left side; the hole's bridge runs left along y = 2, through it.
      {"HoleOnTheRightBridgedThroughThePole",
       {{{0, 0}, {10, 0}, {10, 6}, {0, 6}}, {{6, 2}, {6, 4}, {7.8, 4}, {7.8, 2}}}},
      // The right hole's bridge runs left past the pole and ends on the left
      // hole's edge, at a new vertex.
      {"HoleBridgedOntoAnotherHole",
       {{{0, 0}, {16, 0}, {6, 12}},
        {{2.6, 3.6}, {2.9, 4.6}, {3.2, 3.6}},
        {{10.5, 4}, {11, 5}, {11.3, 4.2}}}},
      // A hole right of a triangle's incentre, whose bridge runs left through
      // where the pole lies.
      {"TriangleWithAHoleRightOfItsIncentre",
       {{{0, 0}, {12, 0}, {5, 9}}, {{8, 3}, {8.2, 3.9}, {8.6, 3.6}}}},
      // Real: Alaska's 538-point outline with two of its lakes.
      {"AlaskaWithTwoLakes", polygonOf("maps/stray-line-alaska.geojson")},
  };
}

class HoledPoleTest : public testing::TestWithParam<HoledPolygon> {};

// Our pole of the outline the scene draws (the holes bridged in) lies where
// shapely's polylabel puts the pole of the polygon itself.
TEST_P(HoledPoleTest, AgreesWithShapelysPolylabel) {
  const ShapelyPolygon& rings = GetParam().rings;
  qvl::CoordList outer;
  std::vector<qvl::CoordList> holes;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    qvl::CoordList& ring = r == 0 ? outer : holes.emplace_back();
    for (const auto& p : rings[r])
      ring.emplace_back(float(p[0]), float(p[1]), 0);
  }
  const qvl::CoordList bridged = qvl::render::bridgeRings(outer, holes);
  qvl::render::BridgeEdges bridges;
  ASSERT_TRUE(qvl::findBridgeEdges(bridged.data(), bridged.size(), bridges));
  Outline outline;
  for (const qvl::Coord& p : bridged)
    outline.push_back({p.x(), p.y()});
  double minX = outline[0].x, maxX = minX;
  for (const PlanePoint& p : outline) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  const double width = maxX - minX;

  // The rings as they reach the scene, in floats.
  ShapelyPolygon asFloats;
  for (const qvl::CoordList& ring : [&] {
         std::vector<qvl::CoordList> all{outer};
         all.insert(all.end(), holes.begin(), holes.end());
         return all;
       }()) {
    asFloats.emplace_back();
    for (const qvl::Coord& p : ring)
      asFloats.back().push_back({p.x(), p.y()});
  }
  const qvl::test::ShapelyPole expected = qvl::test::shapelyPoles({asFloats}, width * 1e-4)[0];
  const Pole pole = poleOfInaccessibility(outline, width * 1e-3, bridges);
  EXPECT_LE(std::hypot(pole.point.x - expected.x, pole.point.y - expected.y), 0.02 * width)
      << "ours (" << pole.point.x << ", " << pole.point.y << "), shapely's (" << expected.x << ", "
      << expected.y << ")";
  EXPECT_NEAR(pole.distance, expected.distance, 0.02 * width) << "from the rings, not the bridges";
  EXPECT_NEAR(signedDistance(outline, pole.point, bridges), pole.distance, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Holes, HoledPoleTest, testing::ValuesIn(holedPolygons()),
                         [](const testing::TestParamInfo<HoledPolygon>& info) {
                           return info.param.name;
                         });

} // namespace
