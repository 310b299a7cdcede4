/*
 * Fills one outline at a time, reads the picture back and compares it with geometry worked out
 * apart from the renderer. Each table row gives an outline, the area it should cover in world
 * units, and points that must be filled or left clear. The area becomes an expected pixel count,
 * which catches missing or surplus fill, while the points show where the fill lies.
 */
#include <quorvel/Diagnostics.h>
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/PngImage.h>

#include "support/OffscreenFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::GlComplexPolygon;

const Color kRed(255, 0, 0);
const Color kGreen(0, 255, 0);
const Color kBlue(0, 0, 255);
const Color kYellow(255, 255, 0);
const Color kWhite(255, 255, 255);
const Color kClear(0, 0, 0, 0);

// The regular polygon's corners, or a star's when inner > 0 (alternating
// outer radius 1 and inner radius), centred on the origin.
CoordList star(int spikes, double inner) {
  CoordList points;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double angle = M_PI / 2 + i * M_PI / spikes;
    // inner is a ratio, not a distance: star(5, 0.4) alternates corners at 0.9 and 0.36 from the
    // centre, starting at the top.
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
    // Each step turns 144 degrees, two fifths of the circle, so the corners come at 90, 234, 18,
    // 162 and 306 degrees and each stroke skips one tip.
    const double angle = M_PI / 2 + i * 4 * M_PI / 5;
    points.emplace_back(float(0.9 * std::cos(angle)), float(0.9 * std::sin(angle)), 0);
  }
  return points;
}

// The modulo joins the last corner to the first, and fabs makes the result the same for either
// drawing direction. It holds only for outlines that do not cross themselves: parts wound in
// opposite directions cancel, and parts wound twice count twice.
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
  // n triangles with two sides of length radius: for n = 4 and radius 1 this gives 2, the square
  // whose diagonal is 2.
  return n / 2.0 * radius * radius * std::sin(2 * M_PI / n);
}

// The inner radius of a five-pointed star whose edges lie on the pentagram's
// lines: cos(72 degrees) / cos(36 degrees).
const double kPentagramInner = std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);

struct FillCase {
  const char* name;
  CoordList points;
  double area; // world units
  std::vector<std::array<double, 2>> inside;
  std::vector<std::array<double, 2>> outside;
};

std::vector<FillCase> fillCases() {
  // ConcaveU is its 1.6 by 1.6 square less a notch 0.8 wide and 1.2 deep, so 1.6. The bow tie is
  // two triangles of base 1.6 and height 0.8, together 1.28, where the shoelace sum would give 0.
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

class GlComplexPolygonFillTest : public qvl::test::OffscreenFixture,
                                 public testing::WithParamInterface<FillCase> {};

TEST_P(GlComplexPolygonFillTest, CoversItsAreaAndNothingElse) {
  const FillCase& c = GetParam();
  GlComplexPolygon polygon(c.points, kRed, kBlue);
  polygon.setOutlineSize(0);
  polygon.draw(0, nullptr);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  readBack();
  const double expected = c.area / pixelArea();
  const size_t red = countPixels(kRed);
  // The 2% scales with the shape and the 8 pixels are a fixed allowance: 10000 expected pixels may
  // be off by 208.
  EXPECT_NEAR(double(red), expected, 0.02 * expected + 8);
  // Each pixel must match one of the two colours exactly, so a blended edge or a trace of the blue
  // outline fails here.
  EXPECT_EQ(red + countPixels(kClear), size_t(kWidth) * kHeight) << "only fill or background";
  for (const auto& [x, y] : c.inside)
    EXPECT_EQ(pixelAtWorld(x, y), kRed) << "inside at " << x << ", " << y;
  for (const auto& [x, y] : c.outside)
    EXPECT_EQ(pixelAtWorld(x, y), kClear) << "outside at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Outlines, GlComplexPolygonFillTest, testing::ValuesIn(fillCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
