// SPDX-License-Identifier: Apache-2.0
// Outlines with degenerate turns, drawn for real through GlComplexPolygon at
// a sweep of scales, offsets and border widths: no pixel of the border lies
// farther from the outline's own segments than half the border's width and
// its half-pixel of anti-aliasing, mitred out to at most MITER_LIMIT times
// that. The fill is red and the border blue, so a pixel's blue is border ink.
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>

#include "support/OffscreenFixture.h"
#include "support/Palette.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::GlComplexPolygon;
using qvl::GlDrawBatch;

using namespace qvl::test::palette;

double radians(double degrees) {
  return degrees * M_PI / 180;
}

// A square whose top side carries spikes out and whose bottom side carries
// fjords in, each turning back by 180 degrees less one of the given angles
// at its tip.
CoordList spikesAndFjords(const std::vector<double>& shortfalls) {
  CoordList points = {{-0.8f, -0.8f, 0}};
  const size_t n = shortfalls.size();
  const auto at = [n](size_t k) { return float(-0.7 + 1.4 * (double(k) + 0.5) / double(n)); };
  for (size_t k = 0; k < n; ++k) { // fjords, left to right, 0.7 deep
    const float x = at(k), back = float(0.7 * std::tan(radians(shortfalls[k])));
    points.insert(points.end(), {{x, -0.8f, 0}, {x, -0.1f, 0}, {x + back, -0.8f, 0}});
  }
  points.insert(points.end(), {{0.8f, -0.8f, 0}, {0.8f, 0.1f, 0}});
  for (size_t k = n; k-- > 0;) { // spikes, right to left, 0.7 high
    const float x = at(k), back = float(0.7 * std::tan(radians(shortfalls[k])));
    points.insert(points.end(), {{x, 0.1f, 0}, {x, 0.8f, 0}, {x - back, 0.1f, 0}});
  }
  points.push_back({-0.8f, 0.1f, 0});
  return points;
}

// A blob of many points, each followed by a cluster of points a hair's
// breadth from it (much less than a pixel at every scale drawn).
CoordList hairClusters() {
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> hair(-2e-5f, 2e-5f);
  CoordList points;
  for (int i = 0; i < 90; ++i) {
    const double angle = 2 * M_PI * i / 90;
    const double radius = 0.7 + 0.1 * std::sin(5 * angle);
    const auto x = float(radius * std::cos(angle)), y = float(radius * std::sin(angle));
    points.push_back({x, y, 0});
    for (int k = 0; k < 3; ++k)
      points.push_back({x + hair(random), y + hair(random), 0});
  }
  return points;
}

struct BandCase {
  const char* name;
  CoordList points;
};

void PrintTo(const BandCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<BandCase>& bandCases() {
  static const std::vector<BandCase> cases = {
      {"NearReversals", spikesAndFjords({0.1, 0.03, 0.02, 0.015, 0.01, 0.007, 0.005, 0.001})},
      {"NearReversalsOfShortSegments",
       {{-0.8f, -0.8f, 0},
        {0.8f, -0.8f, 0},
        {0.8f, 0.3f, 0},
        {0.0f, 0.3f, 0},
        {0.0005f, 0.30023f, 0},
        {-0.0001f, 0.30001f, 0},
        {0.0003f, 0.30015f, 0},
        {-0.8f, 0.3f, 0}}},
      {"ExactSpike", // its two edges are each other's reverse: a bridge, not drawn
       {{-0.6f, -0.6f, 0},
        {0.6f, -0.6f, 0},
        {0.6f, 0, 0},
        {0.95f, 0.3f, 0},
        {0.6f, 0, 0},
        {0.6f, 0.6f, 0},
        {-0.6f, 0.6f, 0}}},
      {"SliverTriangle", // convex, with a corner of under a hundredth of a degree
       {{-0.9f, 0, 0}, {0.9f, -0.0001f, 0}, {0.9f, 0.0001f, 0}}},
      {"RepeatedPoints",
       {{-0.6f, -0.6f, 0},
        {-0.6f, -0.6f, 0},
        {0.6f, -0.6f, 0},
        {0.6f, -0.6f, 0},
        {0.6f, -0.6f, 0},
        {0.6f, 0.6f, 0},
        {0.9f, 0.6001f, 0},
        {0.9f, 0.6001f, 0},
        {0.6f, 0.6002f, 0},
        {-0.6f, 0.6f, 0},
        {-0.6f, -0.6f, 0}}},
      {"CollinearRuns", // straight on, and straight back along itself
       {{-0.8f, -0.8f, 0},
        {-0.4f, -0.8f, 0},
        {0, -0.8f, 0},
        {0.8f, -0.8f, 0},
        {0.8f, 0.8f, 0},
        {0.8f, 0.4f, 0},
        {0.8f, 0.6f, 0},
        {-0.8f, 0.6f, 0},
        {-0.8f, 0, 0},
        {-0.8f, -0.4f, 0}}},
      {"PointsCloserThanAPixel", hairClusters()},
      {"PointsCloserThanAFloatSquares", // their distance squared underflows
       {{0, 0, 0},
        {1e-30f, 0, 0},
        {1e-30f, 1e-30f, 0},
        {0.7f, 0, 0},
        {0.7f, 0.7f, 0},
        {0, 0.7f, 0}}},
      {"HoleBridgedOntoASpike", // the spike's way out is a bridge, its way back not quite
       {{-0.8f, -0.8f, 0},
        {0.8f, -0.8f, 0},
        {0.8f, 0.8f, 0},
        {-0.8f, 0.8f, 0},
        {-0.8f, 0, 0},
        {-0.5f, 0, 0},
        {-0.3f, 0, 0},
        {-0.3f, 0.4f, 0},
        {0.4f, 0.4f, 0},
        {0.4f, -0.4f, 0},
        {-0.3f, -0.4f, 0},
        {-0.3f, 0, 0},
        {-0.5f, 0, 0},
        {-0.8f, 0.00002f, 0}}},
  };
  return cases;
}

struct Placement {
  double scale;
  double shift; // in pixels, along both axes
};

const Placement kPlacements[] = {{1, 0},       {0.61, 0.37}, {0.23, 0.5},
                                 {0.07, 0.13}, {1.15, 0.25}, {0.0031, 0.41}};
const double kWidths[] = {1, 2.5, 6};

class OutlineBandTest : public qvl::test::OffscreenFixture,
                        public testing::WithParamInterface<BandCase> {
protected:
  // The outline's points in pixels of the framebuffer, rows from the bottom.
  std::vector<std::array<double, 2>> inPixels(const CoordList& points,
                                              const Placement& placement) const {
    std::vector<std::array<double, 2>> pixels;
    for (const Coord& p : points)
      pixels.push_back({(placement.scale * p.x() + 1) * kWidth / 2 + placement.shift,
                        (placement.scale * p.y() + 1) * kHeight / 2 + placement.shift});
    return pixels;
  }

  // How far the centre of pixel (x, y) lies from the nearest segment of the
  // closed outline.
  static double distanceToOutline(const std::vector<std::array<double, 2>>& outline, double x,
                                  double y) {
    double nearest = INFINITY;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
      const auto& a = outline[j];
      const auto& b = outline[i];
      const double dx = b[0] - a[0], dy = b[1] - a[1], length2 = dx * dx + dy * dy;
      const double px = x - a[0], py = y - a[1];
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
      nearest = std::min(nearest, std::hypot(px - t * dx, py - t * dy));
    }
    return nearest;
  }
};

TEST_P(OutlineBandTest, InksNothingBeyondTheMitredBand) {
  const CoordList& points = GetParam().points;
  for (const Placement& placement : kPlacements)
    for (const double width : kWidths) {
      SCOPED_TRACE(testing::Message() << "scale " << placement.scale << ", shift "
                                      << placement.shift << ", width " << width);
      clear();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslated(placement.shift * 2 / kWidth, placement.shift * 2 / kHeight, 0);
      glScaled(placement.scale, placement.scale, 1);
      GlComplexPolygon polygon(points, kRed, kBlue);
      polygon.setOutlineSize(width);
      polygon.draw(0, nullptr);
      readBack();
      // A pixel is inked when any of it lies in the band: its centre lies
      // at most half its diagonal farther.
      const double band = GlDrawBatch::MITER_LIMIT * (width / 2 + 0.5) + M_SQRT1_2;
      const auto outline = inPixels(points, placement);
      size_t inked = 0, stray = 0;
      double farthest = 0;
      for (unsigned int y = 0; y < kHeight; ++y)
        for (unsigned int x = 0; x < kWidth; ++x) {
          if (pixelAt(x, y).getB() == 0)
            continue;
          ++inked;
          const double distance = distanceToOutline(outline, x + 0.5, y + 0.5);
          if (distance > band) {
            ++stray;
            farthest = std::max(farthest, distance);
          }
        }
      EXPECT_GT(inked, 0u) << "the border shows";
      EXPECT_EQ(stray, 0u) << "inked pixels beyond the band of " << band
                           << " pixels, the farthest at " << farthest;
    }
}

INSTANTIATE_TEST_SUITE_P(Outlines, OutlineBandTest, testing::ValuesIn(bandCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
