// SPDX-License-Identifier: Apache-2.0
// The density layer's counting and shading: each segment adds its length
// times its width in all, whatever its angle; a pixel's count is the same in
// any window it is counted in; the shading keeps the order of the counts,
// with 0 left to the background.
#include "DensityLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

using qvl::Color;
using namespace qvl::render;

std::vector<float> countOf(const DensityField& field, int left, int top, int width, int height) {
  std::vector<float> counts(size_t(width) * size_t(height), 0.f);
  field.accumulate(left, top, width, height, counts.data());
  return counts;
}

double sum(const std::vector<float>& counts) {
  return std::accumulate(counts.begin(), counts.end(), 0.0);
}

TEST(DensityField, ASegmentAddsItsLengthTimesItsWidthAtAnyAngle) {
  struct Case {
    double degrees, width;
  };
  const Case cases[] = {{0, 1},    {30, 1},   {45, 1}, {60, 1}, {90, 1},
                        {17, 0.4}, {45, 0.4}, {0, 3},  {45, 3}, {80, 6}};
  for (const Case& c : cases) {
    const double length = 120, radians = c.degrees * M_PI / 180;
    const double ax = 100, ay = 100; // on a pixel centre, where a sampled coverage errs most
    const InkSegment segment{ax, ay, ax + length * std::cos(radians),
                             ay + length * std::sin(radians), c.width};
    const double counted = sum(countOf(DensityField({segment}), 0, 0, 300, 300));
    EXPECT_NEAR(counted, length * c.width, 1e-3 * length * c.width)
        << c.degrees << " degrees, " << c.width << " px wide";
  }
}

TEST(DensityField, APointAddsTheAreaOfItsDiscAroundItself) {
  const std::vector<float> counts =
      countOf(DensityField({{10.3, 10.6, 10.3, 10.6, 4}}), 0, 0, 21, 21);
  EXPECT_NEAR(sum(counts), M_PI * 2 * 2, 1e-3);
  EXPECT_GT(counts[10 * 21 + 10], 0.5f);
  for (const int far : {10 * 21 + 15, 10 * 21 + 5, 15 * 21 + 10, 5 * 21 + 10})
    EXPECT_EQ(counts[size_t(far)], 0.f) << far;
}

TEST(DensityField, AWindowCountsEachPixelAsTheWholePictureDoes) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> at(-40, 240), width(0.3, 5);
  std::vector<InkSegment> segments;
  for (int i = 0; i < 300; ++i)
    segments.push_back({at(random), at(random), at(random), at(random), width(random)});
  segments.push_back({50, 50, 50, 50, 3});     // a point
  segments.push_back({0, 77.5, 200, 77.5, 1}); // flat, along a row's centres
  segments.push_back({33, 0, 33, 200, 2});     // upright, on pixel edges
  const DensityField field(segments);
  const std::vector<float> whole = countOf(field, 0, 0, 200, 200);
  struct Window {
    int left, top, width, height;
  };
  for (const Window& w : {Window{0, 0, 200, 200}, Window{37, 11, 64, 90}, Window{199, 0, 1, 200},
                          Window{0, 150, 200, 7}, Window{120, 120, 80, 80}}) {
    const std::vector<float> part = countOf(field, w.left, w.top, w.width, w.height);
    size_t differing = 0;
    for (int y = 0; y < w.height; ++y)
      for (int x = 0; x < w.width; ++x)
        differing += part[size_t(y * w.width + x)] != whole[size_t((w.top + y) * 200 + w.left + x)];
    EXPECT_EQ(differing, 0u) << "window " << w.left << "," << w.top << "," << w.width << ","
                             << w.height;
  }
  // So do the strips the whole picture is counted in.
  const std::vector<std::vector<std::uint32_t>> strips = field.strokesByStrip(64, 200);
  std::vector<float> byStrip(200 * 200, 0.f);
  for (size_t s = 0; s < strips.size(); ++s)
    field.accumulate(0, int(s) * 64, 200, std::min(64, 200 - int(s) * 64), &byStrip[s * 64 * 200],
                     strips[s]);
  EXPECT_EQ(byStrip, whole);
}

TEST(DensityField, SegmentsThatAreNotFiniteOrHaveNoWidthAddNothing) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const DensityField field({{0, 0, inf, 5, 1},
                            {nan, 1, 2, 3, 1},
                            {1, 1, 5, 5, 0},
                            {1, 1, 5, 5, -2},
                            {-1e300, 5, 1e300, 5, 1}, // finite and far: a row of pixels
                            {1, 1, 1, 1, nan}});
  EXPECT_EQ(field.size(), 1u);
  const std::vector<float> counts = countOf(field, 0, 0, 10, 10);
  EXPECT_NEAR(sum(counts), 10, 0.01);
}

double luminance(const std::array<std::uint8_t, 4>& c) {
  return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

TEST(DensityShading, KeepsTheOrderOfCountsWithZeroTheBackground) {
  // Counts spread over four orders of magnitude, most of them low.
  std::vector<float> sample;
  for (int i = 1; i <= 2000; ++i)
    sample.push_back(float(std::pow(1.005, i) - 1));
  sample.resize(sample.size() + 500, 0.f);
  const Color background(255, 255, 255);
  for (const DensityShade shade :
       {DensityShade::EQ_HIST, DensityShade::LOG, DensityShade::LINEAR}) {
    const DensityShading shading(sample.data(), sample.size(), 1, shade, defaultDensityColors(),
                                 background);
    EXPECT_EQ(shading.colorOf(0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    double previous = 256;
    for (size_t i = 0; i < 2000; i += 50) {
      const double l = luminance(shading.colorOf(sample[i]));
      EXPECT_LE(l, previous) << "count " << sample[i] << ", shade " << int(shade);
      previous = l;
    }
    const std::array<std::uint8_t, 4> darkest = shading.colorOf(sample[1999]);
    EXPECT_EQ(darkest, (std::array<std::uint8_t, 4>{0x44, 0x01, 0x54, 255})) << int(shade);
  }
  // Equalised, the counts' ranks are spread evenly over the ramp: the median
  // count lies near the middle of the ramp, where linearly it is the first.
  const DensityShading equalised(sample.data(), sample.size(), 1, DensityShade::EQ_HIST,
                                 {Color(0, 0, 0), Color(200, 200, 200)}, background);
  EXPECT_NEAR(equalised.colorOf(sample[1000])[0], 100, 6);
  const DensityShading linear(sample.data(), sample.size(), 1, DensityShade::LINEAR,
                              {Color(0, 0, 0), Color(200, 200, 200)}, background);
  EXPECT_LE(linear.colorOf(sample[1000])[0], 2);
}

TEST(DensityShading, ATranslucentRampLiesOverTheBackground) {
  const std::vector<float> sample = {1, 2};
  const DensityShading shading(sample.data(), sample.size(), 1, DensityShade::LINEAR,
                               {Color(0, 0, 0, 128), Color(0, 0, 0, 128)}, Color(200, 100, 0));
  const std::array<std::uint8_t, 4> c = shading.colorOf(2);
  EXPECT_NEAR(c[0], 100, 1);
  EXPECT_NEAR(c[1], 50, 1);
  EXPECT_EQ(c[3], 255);
}

// A picture too large to hold its counts shades each window from its own
// count: two windows overlapping agree where they overlap.
TEST(DensityPicture, APictureTooLargeToHoldShadesWindowsAlike) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> at(0, 5000);
  std::vector<InkSegment> segments;
  for (int i = 0; i < 2000; ++i)
    segments.push_back({at(random), at(random), at(random), at(random), 1});
  ASSERT_GT(size_t(5000) * 5000, DensityPicture::HELD_PIXELS);
  const DensityPicture picture(DensityField(segments), 5000, 5000, DensityOptions{},
                               Color(255, 255, 255));
  std::vector<float> scratch;
  std::vector<std::uint8_t> a(300 * 300 * 4, 0), b(200 * 200 * 4, 0);
  picture.underlay(2000, 2000, 300, 300, a.data(), 300 * 4, scratch);
  picture.underlay(2100, 2050, 200, 200, b.data(), 200 * 4, scratch);
  size_t differing = 0, inked = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      for (int c = 0; c < 4; ++c) {
        const std::uint8_t pa = a[size_t(((50 + y) * 300 + 100 + x) * 4 + c)];
        differing += pa != b[size_t((y * 200 + x) * 4 + c)];
        inked += c == 0 && pa != 255;
      }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(inked, 1000u);
}

} // namespace
