// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/PngImage.h>

#include "support/OffscreenFixture.h"
#include "support/Palette.h"
#include "support/PngFiles.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::GlComplexPolygon;

using namespace qvl::test::palette;

// The regular polygon's corners, or a star's when inner > 0 (alternating
// outer radius 1 and inner radius), centred on the origin.
CoordList star(int spikes, double inner) {
  // There are 2 * spikes points, a step of pi / spikes apart from the top. Even ones lie at radius
  // 0.9 and odd ones at 0.9 * inner, so inner = 1 gives a regular polygon: star(4, 1) is an
  // octagon.
  CoordList points;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double angle = M_PI / 2 + i * M_PI / spikes;
    const double radius = i % 2 == 0 ? 0.9 : 0.9 * inner;
    points.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0);
  }
  return points;
}

// The five-pointed star drawn in one stroke: its outline crosses itself
// five times and encloses the central pentagon twice.
CoordList pentagram() {
  CoordList points;
  for (int i = 0; i < 5; ++i) {
    // A step of 4 pi / 5, or 144 degrees, skips a corner each time: 90, 234, 18, 162 and 306
    // degrees. A step of 72 would give a plain pentagon.
    const double angle = M_PI / 2 + i * 4 * M_PI / 5;
    points.emplace_back(float(0.9 * std::cos(angle)), float(0.9 * std::sin(angle)), 0);
  }
  return points;
}

// The area of an outline that does not cross itself, in either direction: the sum's sign depends
// on the direction, and fabs drops it. The modulo adds the edge from the last point to the first.
// A unit square sums to 2 or -2 and gives 1.
double shoelace(const CoordList& points) {
  double twice = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Coord& a = points[i];
    const Coord& b = points[(i + 1) % points.size()];
    twice += double(a.x()) * b.y() - double(b.x()) * a.y();
  }
  return std::fabs(twice) / 2;
}

// The area of the regular polygon of n corners at distance radius.
double regularArea(int n, double radius) {
  // The polygon is n triangles with their tip at the centre, each of area radius² * sin(2 pi / n)
  // / 2. For n = 8 and radius 0.9 that makes about 2.29.
  return n / 2.0 * radius * radius * std::sin(2 * M_PI / n);
}

// The inner radius of a five-pointed star whose edges lie on the pentagram's
// lines: cos(72 degrees) / cos(36 degrees).
const double kPentagramInner = std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);

// One outline with the area its fill should cover. The sample points must keep clear of the edges,
// since they are compared with the plain colours and pixels on an edge are blends.
struct FillCase {
  const char* name;
  CoordList points;
  double area; // world units
  std::vector<std::array<double, 2>> inside;
  std::vector<std::array<double, 2>> outside;
};

// Expected areas follow the even-odd rule. The U is its 1.6 by 1.6 box less the 0.8 by 1.2 gap, so
// 1.6. The bow tie is two triangles of 0.64. The pentagram is the concave star with the same tips
// less its central pentagon, which is covered twice.
std::vector<FillCase> fillCases() {
  return {
      {"Square",
       {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
       1,
       {{0, 0}, {-0.45, 0.45}},
       {{0.6, 0}, {0, -0.6}}},
      {"ClockwiseSquare",
       {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}},
       1,
       {{0, 0}},
       {{0.6, 0.6}}},
      {"Triangle",
       {{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0, 0.8f, 0}},
       1.6 * 1.6 / 2,
       {{0, 0}},
       {{-0.7, 0.7}}},
      {"ConcaveStar",
       star(5, 0.4),
       shoelace(star(5, 0.4)),
       {{0, 0}, {0, 0.8}},
       {{0.5, 0.55}, {-0.3, -0.7}}},
      {"ConcaveU",
       {{-0.8f, -0.8f, 0},
        {0.8f, -0.8f, 0},
        {0.8f, 0.8f, 0},
        {0.4f, 0.8f, 0},
        {0.4f, -0.4f, 0},
        {-0.4f, -0.4f, 0},
        {-0.4f, 0.8f, 0},
        {-0.8f, 0.8f, 0}},
       1.6 * 1.6 - 0.8 * 1.2,
       {{-0.6, 0.6}, {0, -0.6}},
       {{0, 0}, {0, 0.7}}},
      {"StraightCornersAndRepeats",
       {{-0.5f, -0.5f, 0},
        {0, -0.5f, 0},
        {0.5f, -0.5f, 0},
        {0.5f, -0.5f, 0},
        {0.5f, 0.5f, 0},
        {-0.5f, 0.5f, 0},
        {-0.5f, -0.5f, 0}},
       1,
       {{0, 0}},
       {{0.6, 0}}},
      {"ConvexOctagon", star(4, 1), regularArea(8, 0.9), {{0, 0}, {0, 0.85}}, {{0.7, 0.7}}},
      // More points than the entity clips itself: the tessellator fills it.
      {"TwoThousandPointDisc", star(1000, 1), M_PI * 0.9 * 0.9, {{0, 0}, {0, 0.85}}, {{0.7, 0.7}}},
      {"ThousandPointStar", star(500, 0.5), shoelace(star(500, 0.5)), {{0, 0}}, {{0.7, 0.7}}},
      // Two triangles meeting at the origin.
      {"SelfCrossingBowTie",
       {{-0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {0.8f, -0.8f, 0}, {-0.8f, 0.8f, 0}},
       1.6 * 1.6 / 2,
       {{0.6, 0}, {-0.6, 0}},
       {{0, 0.6}, {0, -0.6}}},
      // Covered twice, the central pentagon is outside with the odd rule.
      {"SelfCrossingPentagram",
       pentagram(),
       shoelace(star(5, kPentagramInner)) - regularArea(5, 0.9 * kPentagramInner),
       {{0, 0.8}},
       {{0, 0}, {0.1, 0.1}}},
  };
}

// The fixture already brings in testing::Test, so the parameter comes through WithParamInterface.
// TestWithParam would add a second Test base.
class GlComplexPolygonFillTest : public qvl::test::OffscreenFixture,
                                 public testing::WithParamInterface<FillCase> {};

TEST_P(GlComplexPolygonFillTest, CoversItsAreaAndNothingElse) {
  const FillCase& c = GetParam();
  GlComplexPolygon polygon(c.points, kRed, kBlue);
  // Without this the default border would add blue pixels, which the count of other colours below
  // would reject.
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  readBack();
  // Red over the clear background: a pixel's red is its coverage.
  const double expected = c.area / pixelArea();
  double coverage = 0;
  size_t other = 0;
  // Four bytes to a pixel, red first. Edge pixels add their fraction, so the sum approximates the
  // area even where the outline runs between pixels.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    coverage += pixels[i] / 255.0;
    other += pixels[i + 1] != 0 || pixels[i + 2] != 0 ? 1 : 0;
  }
  // The square of area 1 covers 128 * 128 = 16384 pixels, which allows an error of about 336. The
  // constant 8 leaves small shapes some room.
  EXPECT_NEAR(coverage, expected, 0.02 * expected + 8);
  EXPECT_EQ(other, 0u) << "only the fill's colour, in whole or in part";
  // The sum alone would accept the right amount of red in the wrong place; these points pin down
  // where it lies.
  for (const auto& [x, y] : c.inside)
    EXPECT_EQ(pixelAtWorld(x, y), kRed) << "inside at " << x << ", " << y;
  for (const auto& [x, y] : c.outside)
    EXPECT_EQ(pixelAtWorld(x, y), kClear) << "outside at " << x << ", " << y;
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Outlines, GlComplexPolygonFillTest, testing::ValuesIn(fillCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The sides fall on the border between two pixels: x = -0.5 is 64.0 in pixels. A side one pixel
// wide therefore runs from 63.5 to 64.5 and half covers columns 63 and 64.
const CoordList kSquare = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};

// Outlines are blue, anti-aliased over a red fill or the clear background,
// neither of which has any blue: a pixel's blue is the outline's coverage.
class GlComplexPolygonTest : public qvl::test::OffscreenFixture {
protected:
  // The outline's coverage summed along a row across the left half of the
  // framebuffer, in pixels: the width of the left side where it crosses.
  double inkFromLeft(unsigned int row = kHeight / 2) const {
    // Stopping at the middle column keeps the right side out of the sum. The row must cross the
    // left side away from the corners, or the top or bottom side would be counted along its
    // length.
    double ink = 0;
    for (unsigned int x = 0; x < kWidth / 2; ++x)
      ink += pixelAt(x, row).getB() / 255.0;
    return ink;
  }
  // The outline's coverage summed over the whole framebuffer, in pixels.
  double ink() const {
    // Starts at byte 2, the blue of the first pixel.
    double total = 0;
    for (size_t i = 2; i < pixels.size(); i += 4)
      total += pixels[i] / 255.0;
    return total;
  }
};

// An outline size as given to the polygon and the width it should show. The two differ for sizes
// that draw no outline.
struct OutlineCase {
  const char* name;
  double size;
  double width; // pixels across one side, 0 for no outline
};

class GlComplexPolygonOutlineTest : public GlComplexPolygonTest,
                                    public testing::WithParamInterface<OutlineCase> {};

TEST_P(GlComplexPolygonOutlineTest, HasTheGivenWidthAndColour) {
  const OutlineCase& c = GetParam();
  GlComplexPolygon polygon(kSquare, kRed, kBlue);
  polygon.setOutlineSize(c.size);
  polygon.draw(0, nullptr);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  readBack();
  // The width comes from one row, then from the whole picture. The second check allows one width
  // by width square at each of the four corners, where sides overlap or join, plus 8: for width 3
  // that is 1536 give or take 44.
  EXPECT_NEAR(inkFromLeft(), c.width, 0.05);
  // Four sides of 128 pixels.
  EXPECT_NEAR(ink(), 4.0 * 128 * c.width, 4.0 * c.width * c.width + 8);
  EXPECT_EQ(pixelAtWorld(0, 0), kRed) << "the fill stays inside";
  // Narrower outlines have no solid pixel here: at width 1 the side only half covers columns 63
  // and 64. At width 3 it spans 62.5 to 65.5 and covers both in full.
  if (c.width >= 3) {
    EXPECT_EQ(pixelAtWorld(-0.5, 0), kBlue) << "the middle of a wide outline is solid";
  }
}

TEST_F(GlComplexPolygonTest, OutlineOffThePixelGridSharesItsInkBetweenTwoColumns) {
  // The left side a quarter of a pixel right of a pixel's centre.
  const float x = -0.5f + (0.5f + 0.25f) * 2 / kWidth;
  GlComplexPolygon polygon({{x, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {x, 0.5f, 0}}, kRed,
                           kBlue);
  polygon.draw(0, nullptr);
  readBack();
  // The side is centred at 64.75 and is one pixel wide, so it spans 64.25 to 65.25: three quarters
  // fall in column 64 and one quarter in column 65.
  EXPECT_NEAR(inkFromLeft(), 1, 0.05);
  EXPECT_NEAR(pixelAt(64, kHeight / 2).getB(), 0.75 * 255, 3) << "the pixel it mostly covers";
  EXPECT_NEAR(pixelAt(65, kHeight / 2).getB(), 0.25 * 255, 3) << "its neighbour";
}

// Sizes that are not positive and finite give no outline, yet the fill must still be drawn, which
// the check of the centre pixel covers.
const OutlineCase kOutlineCases[] = {
    {"Thin", 1, 1},      {"Three", 3, 3},        {"Seven", 7, 7},           {"Zero", 0, 0},
    {"Negative", -2, 0}, {"NotANumber", NAN, 0}, {"Infinite", INFINITY, 0},
};

INSTANTIATE_TEST_SUITE_P(Sizes, GlComplexPolygonOutlineTest, testing::ValuesIn(kOutlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlComplexPolygonTest, OutlineOfManyPointsHasTheGivenWidth) {
  // The square again, with a point in the middle of each side.
  const CoordList points = {{-0.5f, -0.5f, 0}, {0, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0, 0},
                            {0.5f, 0.5f, 0},   {0, 0.5f, 0},  {-0.5f, 0.5f, 0}, {-0.5f, 0, 0}};
  GlComplexPolygon polygon(points, kRed, kBlue);
  polygon.setOutlineSize(3);
  polygon.draw(0, nullptr);
  readBack();
  // The middle row would pass through the extra point at (-0.5, 0). Twenty rows up, the side is
  // measured away from that joint.
  EXPECT_NEAR(inkFromLeft(kHeight / 2 + 20), 3, 0.05);
  // The corner allowance of 3 * 3 pixels now counts for eight points, though the four in mid-side
  // should add no ink.
  EXPECT_NEAR(ink(), 4.0 * 128 * 3, 8.0 * 9 + 8);
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
}

TEST_F(GlComplexPolygonTest, DefaultOutlineIsOnePixel) {
  GlComplexPolygon polygon(kSquare, kRed, kBlue);
  // Other tests that draw without setting a size rely on this default.
  EXPECT_EQ(polygon.getOutlineSize(), 1);
  polygon.draw(0, nullptr);
  readBack();
  EXPECT_NEAR(inkFromLeft(), 1, 0.05);
}

TEST_F(GlComplexPolygonTest, ThickOutlineHasNoNotchAtCorners) {
  GlComplexPolygon polygon(kSquare, kRed, kBlue);
  polygon.setOutlineSize(9);
  polygon.draw(0, nullptr);
  readBack();
  // The corner pixel of the square, and one just outside it diagonally.
  EXPECT_EQ(pixelAtWorld(-0.5, -0.5), kBlue);
  // This point is 0.01 * 128 = 1.28 pixels beyond both sides, within the outline's half width of
  // 4.5. Sides that merely ended at the corner would leave it clear.
  EXPECT_EQ(pixelAtWorld(-0.51, -0.51), kBlue);
}

TEST_F(GlComplexPolygonTest, DrawsInTheCurrentModelView) {
  // The scale is given last and so applies to the points first: p becomes 0.5 p + 0.25, and the
  // square from -0.5 to 0.5 lands on 0 to 0.5.
  glTranslatef(0.25f, 0.25f, 0);
  glScalef(0.5f, 0.5f, 1);
  GlComplexPolygon polygon(kSquare, kRed, kBlue);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  EXPECT_EQ(pixelAtWorld(0.25, 0.25), kRed);
  EXPECT_EQ(pixelAtWorld(0.45, 0.45), kRed);
  // With the scale ignored the square would reach 0.75 and cover this point; with the whole matrix
  // ignored it would cover (-0.25, -0.25), checked next.
  EXPECT_EQ(pixelAtWorld(0.55, 0.55), kClear);
  EXPECT_EQ(pixelAtWorld(-0.25, -0.25), kClear);
  // A quarter of a world unit is 4096 pixels.
  EXPECT_NEAR(double(countPixels(kRed)), 0.25 / pixelArea(), 8);
}

TEST_F(GlComplexPolygonTest, LeavesMatricesAndSwitchesAsFound) {
  glTranslatef(0.1f, 0.2f, 0);
  GLfloat before[16], after[16];
  // Read after the translation, so that a draw which reset the matrix to the identity would show
  // as a change.
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  GlComplexPolygon polygon(kSquare, kRed, kBlue);
  polygon.draw(0, nullptr);
  // An outline that crosses itself is drawn as well, so the checks hold for both kinds.
  GlComplexPolygon crossing(
      {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}, kRed, kBlue);
  crossing.draw(0, nullptr);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  // Copied into vectors because comparing the arrays themselves would compare their addresses.
  EXPECT_EQ(std::vector<GLfloat>(before, before + 16), std::vector<GLfloat>(after, after + 16));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// An outline that must leave the framebuffer untouched, border included.
struct NothingCase {
  const char* name;
  CoordList points;
};

TEST_F(GlComplexPolygonTest, BridgedHoleStaysEmpty) {
  // A square with a square hole, joined by a zero-width bridge from corner
  // to corner, the hole run the other way: the fill closes the bridge.
  const CoordList points{{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0},  {0.8f, 0.8f, 0},  {-0.8f, 0.8f, 0},
                         {-0.8f, -0.8f, 0}, {-0.4f, -0.4f, 0}, {-0.4f, 0.4f, 0}, {0.4f, 0.4f, 0},
                         {0.4f, -0.4f, 0},  {-0.4f, -0.4f, 0}};
  // The closing edge from the last point (-0.4, -0.4) to the first (-0.8, -0.8) retraces the
  // bridge. Both of its ends therefore appear twice in the list.
  GlComplexPolygon polygon(points, kRed, kBlue);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  EXPECT_EQ(pixelAtWorld(0, 0), kClear) << "the hole";
  // This is the middle of the bridge, so a seam left between the fill's two banks would show here.
  EXPECT_EQ(pixelAtWorld(-0.6, -0.6), kRed) << "beside the bridge";
  EXPECT_EQ(pixelAtWorld(0.6, 0), kRed);
  // 2.56 - 0.64 = 1.92 world units, about 31457 pixels. Only fully red pixels are counted, and the
  // 2 percent leaves room for those on the edges.
  const double ring = (1.6 * 1.6 - 0.8 * 0.8) / pixelArea();
  EXPECT_NEAR(double(countPixels(kRed)), ring, 0.02 * ring);
}

TEST_F(GlComplexPolygonTest, OutlineCrossingItselfPastTheBudgetIsDrawnUnfilledWithAWarning) {
  // Every 1500th corner of 3001: millions of crossings, more than GLU may
  // resolve, so only the outline shows.
  CoordList points;
  // 1500 and 3001 share no factor, so each corner is visited once. Each step goes almost half way
  // round, which makes nearly every pair of edges cross: 3001 * 1499, or about 4.5 million
  // crossings.
  for (int i = 0; i < 3001; ++i) {
    const double angle = 2 * M_PI * double((i * 1500) % 3001) / 3001;
    points.emplace_back(float(0.9 * std::cos(angle)), float(0.9 * std::sin(angle)), 0);
  }
  std::ostringstream warnings;
  qvl::setWarningStream(&warnings);
  GlComplexPolygon polygon(points, kRed, kBlue);
  polygon.draw(0, nullptr);
  // The stream is a local variable, so it must be unset before the test returns.
  qvl::setWarningStream(nullptr);
  readBack();
  EXPECT_EQ(countPixels(kRed, 8), 0u);
  EXPECT_GT(countPixels(kBlue, 8), 0u);
  EXPECT_EQ(warnings.str(), "qvl: warning: an outline of 3001 points crosses itself too much to be "
                            "filled; drawn unfilled\n");
}

class GlComplexPolygonNothingTest : public GlComplexPolygonTest,
                                    public testing::WithParamInterface<NothingCase> {};

// Fewer than three points, or one coordinate that is not finite, suppress the whole polygon. The
// rows with such a coordinate have three points, so their count alone cannot be what rejects them.
TEST_P(GlComplexPolygonNothingTest, DrawsNothing) {
  GlComplexPolygon polygon(GetParam().points, kRed, kBlue);
  // A border of 3 pixels makes sure that an outline drawn without its fill would be noticed.
  polygon.setOutlineSize(3);
  polygon.draw(0, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  readBack();
  EXPECT_EQ(countPixels(kClear), size_t(kWidth) * kHeight);
}

INSTANTIATE_TEST_SUITE_P(Outlines, GlComplexPolygonNothingTest,
                         testing::ValuesIn(std::vector<NothingCase>{
                             {"Empty", {}},
                             {"OnePoint", {{0, 0, 0}}},
                             {"TwoPoints", {{0, 0, 0}, {0.5f, 0.5f, 0}}},
                             {"NotANumber", {{0, 0, 0}, {0.5f, 0, 0}, {kNaN, 0.5f, 0}}},
                             {"Infinite", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, kInfinity, 0}}},
                             {"InfiniteDepth", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, -kInfinity}}},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlComplexPolygonTest, KeepsWhatItWasGiven) {
  const CoordList points = {{0, 0, 1}, {1, 0, 2}, {0.5f, 1, 3}};
  GlComplexPolygon polygon(points, kRed, kBlue, 0, "wood.png");
  // A negative size draws no outline, but the getter must return it as given and not clamped.
  polygon.setOutlineSize(-4.5);
  EXPECT_EQ(polygon.getPoints(), points);
  EXPECT_EQ(polygon.getFillColor(), kRed);
  EXPECT_EQ(polygon.getOutlineColor(), kBlue);
  EXPECT_EQ(polygon.getPolygonEdgesType(), 0);
  EXPECT_EQ(polygon.getTextureName(), "wood.png");
  EXPECT_EQ(polygon.getOutlineSize(), -4.5);
  // The box holds the smallest coordinates and then the largest, taken for each axis by itself,
  // depth included: no point of the triangle is at (1, 1, 3).
  EXPECT_EQ(polygon.getBoundingBox()[0], Coord(0, 0, 1));
  EXPECT_EQ(polygon.getBoundingBox()[1], Coord(1, 1, 3));
}

TEST_F(GlComplexPolygonTest, ObserverSeesEveryDrawUntilRemoved) {
  std::vector<CoordList> seen;
  std::vector<double> sizes;
  // The observer belongs to the class, not to one polygon, and this one writes to local vectors.
  // It must be removed before they go out of scope.
  GlComplexPolygon::setDrawObserver([&](const GlComplexPolygon& polygon) {
    seen.push_back(polygon.getPoints());
    sizes.push_back(polygon.getOutlineSize());
  });
  GlComplexPolygon square(kSquare, kRed, kBlue);
  square.setOutlineSize(2);
  square.draw(0, nullptr);
  // An outline without points draws nothing, yet its draw is still reported, with the default size
  // of 1.
  GlComplexPolygon empty({}, kRed, kBlue);
  empty.draw(0, nullptr);
  GlComplexPolygon::setDrawObserver(nullptr);
  // Drawn after the removal, so it must not add a third entry.
  square.draw(0, nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], kSquare);
  EXPECT_TRUE(seen[1].empty());
  EXPECT_EQ(sizes, (std::vector<double>{2, 1}));
}

// A texture of four coloured quadrants, written for the test.
class GlComplexPolygonTextureTest : public GlComplexPolygonTest {
protected:
  void SetUp() override {
    GlComplexPolygonTest::SetUp();
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder = std::filesystem::temp_directory_path() /
             ("qvl-texture-test-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    // A parameterised test's name holds a slash, so the folder may be two levels deep and both
    // must be created.
    std::filesystem::create_directories(folder);
    qvl::PngImage image(64, 64);
    for (unsigned int y = 0; y < 64; ++y)
      for (unsigned int x = 0; x < 64; ++x) {
        // Row 0 is the top of the image: red and green above, blue and yellow below. Four
        // different colours reveal an image that is flipped or turned.
        const Color c = y < 32 ? (x < 32 ? kRed : kGreen) : (x < 32 ? kBlue : kYellow);
        std::copy(&c[0], &c[0] + 4, image.at(x, y));
      }
    texture = (folder / "quadrants.png").string();
    qvl::test::savePng(image, texture);
    qvl::setWarningStream(&warnings);
  }
  // The warning stream is a member of the fixture, so it is unset here, before the fixture is
  // destroyed.
  void TearDown() override {
    qvl::setWarningStream(nullptr);
    GlComplexPolygonTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  std::string texture;
  std::ostringstream warnings;
};

TEST_F(GlComplexPolygonTextureTest, ImageCoversTheBoundingBoxUpright) {
  // A triangle: the image spans its bounding box, not the triangle.
  GlComplexPolygon polygon({{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}}, kWhite, kWhite,
                           0, texture);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  readBack();
  // The box is centred on the origin, so the signs of x and y pick the quadrant. Stretched to the
  // triangle's own shape, the image would put other colours here. The white fill leaves them
  // unchanged.
  EXPECT_EQ(pixelAtWorld(0.4, 0.2), kGreen) << "top right";
  EXPECT_EQ(pixelAtWorld(-0.4, -0.6), kBlue) << "bottom left";
  EXPECT_EQ(pixelAtWorld(0.4, -0.6), kYellow) << "bottom right";
  EXPECT_EQ(pixelAtWorld(-0.4, 0.4), kClear) << "outside the triangle";
  EXPECT_TRUE(warnings.str().empty()) << warnings.str();
}

TEST_F(GlComplexPolygonTextureTest, FillColourTintsTheImage) {
  GlComplexPolygon polygon(kSquare, Color(255, 0, 0), kWhite, 0, texture);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  EXPECT_EQ(pixelAtWorld(-0.25, 0.25), kRed);
  // The colours multiply channel by channel, and a red fill lets only the red part through. Green
  // has none and turns black, while yellow keeps its red.
  EXPECT_EQ(pixelAtWorld(0.25, 0.25), Color(0, 0, 0)) << "green times red";
  EXPECT_EQ(pixelAtWorld(0.25, -0.25), kRed) << "yellow times red";
}

TEST_F(GlComplexPolygonTextureTest, SelfCrossingOutlineIsTexturedToo) {
  GlComplexPolygon polygon({{-0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {0.8f, -0.8f, 0}, {-0.8f, 0.8f, 0}},
                           kWhite, kWhite, 0, texture);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  // One point in each quadrant, two in either triangle: the image spans the box of the whole
  // outline and does not start again in each part.
  EXPECT_EQ(pixelAtWorld(-0.6, 0.3), kRed);
  EXPECT_EQ(pixelAtWorld(0.6, 0.3), kGreen);
  EXPECT_EQ(pixelAtWorld(-0.6, -0.3), kBlue);
  EXPECT_EQ(pixelAtWorld(0.6, -0.3), kYellow);
}

TEST_F(GlComplexPolygonTextureTest, ImageIsReadOncePerContext) {
  // Each call clears the picture and makes a new polygon, so a colour seen twice comes from a
  // texture kept outside the polygon and not from leftover pixels.
  const auto drawCentre = [&] {
    clear();
    GlComplexPolygon polygon(kSquare, kWhite, kWhite, 0, texture);
    polygon.setOutlineSize(0);
    polygon.draw(0, nullptr);
    readBack();
    return pixelAtWorld(-0.25, 0.25);
  };
  EXPECT_EQ(drawCentre(), kRed);
  EXPECT_EQ(qvl::GlTextureManager::instance().size(), 1u);
  // The same path now holds an all-green image, which tells a second read of the file from a kept
  // texture.
  qvl::test::savePng(qvl::PngImage(64, 64, kGreen.packed()), texture);
  EXPECT_EQ(drawCentre(), kRed) << "the context keeps the texture it made";
  EXPECT_EQ(qvl::GlTextureManager::instance().size(), 1u);
  // A new context reads the image afresh.
  context.reset();
  context = std::make_unique<qvl::GlOffscreenContext>(kWidth, kHeight);
  // The projection belongs to the context, so the new one has to be given the world's range again.
  setWorld(-1, 1, -1, 1);
  EXPECT_EQ(qvl::GlTextureManager::instance().size(), 0u);
  EXPECT_EQ(drawCentre(), kGreen);
}

TEST_F(GlComplexPolygonTextureTest, MissingImageDrawsUntexturedAndWarnsOnce) {
  const std::string missing = (folder / "missing.png").string();
  // Three separate polygons: the failed load has to be remembered outside them for the warning to
  // come only once.
  for (int i = 0; i < 3; ++i) {
    GlComplexPolygon polygon(kSquare, kRed, kBlue, 0, missing);
    polygon.setOutlineSize(0);
    polygon.draw(0, nullptr);
  }
  readBack();
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
  const std::string text = warnings.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(missing), std::string::npos) << text;
}

TEST_F(GlComplexPolygonTextureTest, UnreadableImageDrawsUntexturedAndWarns) {
  const std::string broken = (folder / "broken.png").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // polygon looks for it.
  std::ofstream(broken) << "not an image";
  GlComplexPolygon polygon(kSquare, kRed, kBlue, 0, broken);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
  EXPECT_NE(warnings.str().find(broken), std::string::npos) << warnings.str();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A fill without a border has an anti-aliased edge: a pixel whose centre
// lies a quarter of a pixel outside it is a quarter covered, whatever the
// kind of outline, its direction and the model-view.
struct FillEdgeCase {
  const char* name;
  // The outline, its fill's left edge (or a hole's right edge) at x,
  // crossing the row y = 0.25.
  std::function<CoordList(float x)> outline;
  bool textured;
  bool mirrored; // drawn mirrored on x, the outline given mirrored
};

// A U open at the top, counter-clockwise, with its gap from 0.2 to 0.5. Left must stay below 0.2,
// or the left arm vanishes. The sampled row is above the gap's floor at -0.5 and so crosses both
// arms.
CoordList concaveU(float left) {
  return {{left, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {0.5f, 0.8f, 0},
          {0.5f, -0.5f, 0}, {0.2f, -0.5f, 0}, {0.2f, 0.8f, 0}, {left, 0.8f, 0}};
}

// Negating x also reverses the direction of the outline. Drawn under a scale of -1 on x, the
// result looks like the original on screen.
CoordList mirroredOnX(CoordList points) {
  for (Coord& p : points)
    p.x() = -p.x();
  return points;
}

CoordList reversed(CoordList points) {
  std::reverse(points.begin(), points.end());
  return points;
}

// In each row the fill lies to the right of x on screen, the hole's row included, so one set of
// expected pixels serves them all.
const FillEdgeCase kFillEdgeCases[] = {
    {"Convex",
     [](float x) {
       return CoordList{{x, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {x, 0.5f, 0}};
     },
     false, false},
    {"Concave", concaveU, false, false},
    {"ConcaveClockwise", [](float x) { return reversed(concaveU(x)); }, false, false},
    {"ConcaveMirrored", [](float x) { return mirroredOnX(concaveU(x)); }, false, true},
    {"TexturedConvex",
     [](float x) {
       return CoordList{{x, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {x, 0.5f, 0}};
     },
     true, false},
    {"TexturedConcave", concaveU, true, false},
    // A square with a square hole whose right side is at x, bridged from
    // corner to corner.
    {"HoleEdge",
     [](float x) {
       return CoordList{{-0.9f, -0.9f, 0}, {0.9f, -0.9f, 0},  {0.9f, 0.9f, 0},  {-0.9f, 0.9f, 0},
                        {-0.9f, -0.9f, 0}, {-0.8f, -0.6f, 0}, {-0.8f, 0.6f, 0}, {x, 0.6f, 0},
                        {x, -0.6f, 0},     {-0.8f, -0.6f, 0}};
     },
     false, false},
};

// Built on the texture fixture for its image file and its captured warnings, which the untextured
// rows must leave empty too.
class GlComplexPolygonFillEdgeTest : public GlComplexPolygonTextureTest,
                                     public testing::WithParamInterface<FillEdgeCase> {};

TEST_P(GlComplexPolygonFillEdgeTest, PixelsOnTheEdgeArePartlyCovered) {
  const FillEdgeCase& c = GetParam();
  // A quarter of a pixel right of the centre of column 64.
  const float x = -1 + (64 + 0.5f + 0.25f) * 2 / kWidth;
  if (c.mirrored)
    glScalef(-1, 1, 1);
  // White through the texture's top left quadrant is red.
  GlComplexPolygon polygon(c.outline(x), c.textured ? kWhite : kRed, kBlue, 0,
                           c.textured ? texture : "");
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  readBack();
  // With 256 rows this is row 160, close to y = 0.25. It is in the upper half of the box, so the
  // textured rows show the red quadrant at the left edge.
  const unsigned int row = kHeight / 2 + kHeight / 8;
  EXPECT_EQ(pixelAt(63, row), kClear) << "beyond the half pixel the edge reaches out";
  // The edge is at 64.75, so the fill covers column 64 from there to 65, a quarter of it: 63.75 of
  // 255.
  EXPECT_NEAR(pixelAt(64, row).getR(), 0.25 * 255, 3) << "a quarter covered";
  // Blue here would come from the border, which is switched off, or from the image's lower
  // quadrant.
  EXPECT_EQ(pixelAt(64, row).getB(), 0);
  EXPECT_EQ(pixelAt(65, row), kRed) << "inside";
  EXPECT_TRUE(warnings.str().empty()) << warnings.str();
}

INSTANTIATE_TEST_SUITE_P(Outlines, GlComplexPolygonFillEdgeTest, testing::ValuesIn(kFillEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlComplexPolygonTest, OpaqueBorderCoversTheFillsEdge) {
  // With an opaque border, a concave outline is its fill's triangles under
  // the border, nothing more; with a translucent one, the fill's edge shows.
  const CoordList u = concaveU(-0.5f);
  // The U split by hand into three four-sided pieces of two triangles each: the left arm 0, 5, 6,
  // 7, the right arm 1, 2, 3, 4 and the bottom bar 0, 1, 4, 5.
  const uint32_t triangles[] = {0, 5, 6, 0, 6, 7, 1, 2, 3, 1, 3, 4, 0, 1, 4, 0, 4, 5};
  const auto drawPlain = [&](Color border) {
    qvl::GlDrawBatch& batch = qvl::GlDrawBatch::current();
    batch.loadModelView();
    batch.addTriangles(&u[0][0], u.size(), triangles, std::size(triangles), kRed);
    // Added after the fill so that it lies on top. Width 1 matches the default outline of the
    // polygon it is compared with.
    batch.addPolyline(&u[0][0], u.size(), true, border, 1);
    return readBack();
  };
  const auto drawEntity = [&](Color border) {
    clear();
    GlComplexPolygon polygon(u, kRed, border);
    polygon.draw(0, nullptr);
    return readBack();
  };
  const Color translucent(0, 0, 255, 128);
  // Kept as copies, because later draws read the framebuffer back again. drawEntity clears before
  // it draws; drawPlain does not, hence the calls to clear below.
  const std::vector<uint8_t> opaque = drawEntity(kBlue), seeThrough = drawEntity(translucent);
  clear();
  EXPECT_EQ(drawPlain(kBlue), opaque);
  clear();
  // Half of what is under the translucent border shows through, so the fill's softened edge must
  // make a difference here.
  EXPECT_NE(drawPlain(translucent), seeThrough);
}

} // namespace
