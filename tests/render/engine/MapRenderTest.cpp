// SPDX-License-Identifier: Apache-2.0
// GeoJSON maps drawn whole by qvl-render: every polygon of a MultiPolygon,
// every hole open to what lies beneath, a border along the rings and none
// along the bridges that carry the holes. Each picture is compared with an
// independent rasterisation written here: an even-odd scanline filler over
// the rings, sampled at pixel centres, with the 1-pixel border as the points
// within half a pixel of a ring. Real maps whose outlines nearly reverse
// (tests/data/maps) are checked too: no ink lies farther from a ring than its
// border, mitred, may reach.
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/GlDrawBatch.h>
#include <quorvel/PngImage.h>

#include "ViewFit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using qvl::render::Extent;
using qvl::render::fitView;
using qvl::render::PlaneBox;

using Rgb = std::array<int, 3>;
using Ring = std::vector<std::array<double, 2>>; // open: the last point joins the first
using Polygon = std::vector<Ring>;               // the outer ring, then its holes

struct Feature {
  std::string name;
  Rgb fill;
  std::vector<Polygon> polygons;
};

const Rgb kBackground = {255, 255, 255};
const Rgb kBorder = {64, 64, 64}; // what the reader gives a feature without "stroke"
// How far from a ring a 1-pixel border may ink a pixel's centre: its half
// width and half a pixel of anti-aliasing, mitred out to the limit, and half
// a pixel's diagonal.
const double kBorderReach = qvl::GlDrawBatch::MITER_LIMIT * (0.5 + 0.5) + M_SQRT1_2;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string hex(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
  return text;
}

// The features as a FeatureCollection: rings closed, a feature of one
// polygon as a Polygon, of several as a MultiPolygon.
std::string geoJson(const std::vector<Feature>& features) {
  std::string json = "{\"type\": \"FeatureCollection\", \"features\": [";
  for (size_t f = 0; f < features.size(); ++f) {
    const Feature& feature = features[f];
    const bool multi = feature.polygons.size() > 1;
    json += f > 0 ? ",\n" : "\n";
    json += "{\"type\": \"Feature\", \"properties\": {\"name\": \"" + feature.name +
            "\", \"fill\": \"" + hex(feature.fill) + "\"}, \"geometry\": {\"type\": \"" +
            (multi ? "MultiPolygon" : "Polygon") + "\", \"coordinates\": " + (multi ? "[" : "");
    for (size_t p = 0; p < feature.polygons.size(); ++p) {
      json += p > 0 ? ", [" : "[";
      for (size_t r = 0; r < feature.polygons[p].size(); ++r) {
        const Ring& ring = feature.polygons[p][r];
        json += r > 0 ? ", [" : "[";
        for (size_t i = 0; i <= ring.size(); ++i) {
          const auto& point = ring[i % ring.size()];
          json += (i > 0 ? ", [" : "[") + number(point[0]) + ", " + number(point[1]) + "]";
        }
        json += "]";
      }
      json += "]";
    }
    json += std::string(multi ? "]" : "") + "}}";
  }
  return json + "\n]}\n";
}

// What the render shows, from the same fitted view as qvl-render: each
// polygon in document order, its inside (even-odd over all its rings) in its
// feature's colour, then its rings' border.
class Reference {
public:
  Reference(const std::vector<Feature>& features, int width, int height)
      : width(width), height(height), colors(size_t(width) * height, kBackground),
        covered(size_t(width) * height, false), nearRing(size_t(width) * height, false),
        inReach(size_t(width) * height, false) {
    Extent extent;
    for (const Feature& feature : features)
      for (const Polygon& polygon : feature.polygons)
        for (const auto& p : polygon.front())
          extent.include(p[0], p[1]);
    view = fitView(extent, width, height);
    for (const Feature& feature : features)
      for (const Polygon& polygon : feature.polygons) {
        fill(polygon, feature.fill);
        for (const Ring& ring : polygon)
          stroke(ring);
      }
  }

  const Rgb& color(int x, int y) const { return colors[size_t(y) * width + x]; }
  // Whether a feature's fill or border covers the pixel's centre.
  bool isCovered(int x, int y) const { return covered[size_t(y) * width + x]; }
  // Whether the pixel lies within 2 pixels of a ring, where anti-aliasing
  // and the border blur the colours.
  bool isNearRing(int x, int y) const { return nearRing[size_t(y) * width + x]; }
  // Whether the pixel's centre lies within kBorderReach of a ring.
  bool isInBorderReach(int x, int y) const { return inReach[size_t(y) * width + x]; }

  // Where the point p of the map lies in the image, in pixels.
  std::array<double, 2> device(const std::array<double, 2>& p) const {
    return {(p[0] - view.min.x) / (view.max.x - view.min.x) * width,
            (view.max.y - p[1]) / (view.max.y - view.min.y) * height};
  }

private:
  // Scanline even-odd fill, sampled at pixel centres.
  void fill(const Polygon& polygon, const Rgb& c) {
    std::vector<double> crossings;
    for (int y = 0; y < height; ++y) {
      const double sy = y + 0.5;
      crossings.clear();
      for (const Ring& ring : polygon)
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
          const auto a = device(ring[j]), b = device(ring[i]);
          if ((a[1] > sy) != (b[1] > sy))
            crossings.push_back(a[0] + (sy - a[1]) * (b[0] - a[0]) / (b[1] - a[1]));
        }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2)
        for (int x = std::max(0, int(std::ceil(crossings[k] - 0.5)));
             x < width && x + 0.5 < crossings[k + 1]; ++x) {
          colors[size_t(y) * width + x] = c;
          covered[size_t(y) * width + x] = true;
        }
    }
  }

  // The border: pixel centres within half a pixel of a ring; the band
  // within 2 pixels that comparisons leave out; and the border's reach.
  void stroke(const Ring& ring) {
    const double margin = std::ceil(kBorderReach) + 1;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const auto a = device(ring[j]), b = device(ring[i]);
      const int x0 = std::max(0, int(std::floor(std::min(a[0], b[0]) - margin)));
      const int x1 = std::min(width - 1, int(std::ceil(std::max(a[0], b[0]) + margin)));
      const int y0 = std::max(0, int(std::floor(std::min(a[1], b[1]) - margin)));
      const int y1 = std::min(height - 1, int(std::ceil(std::max(a[1], b[1]) + margin)));
      const double dx = b[0] - a[0], dy = b[1] - a[1], length2 = dx * dx + dy * dy;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const double px = x + 0.5 - a[0], py = y + 0.5 - a[1];
          const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
          const double distance = std::hypot(px - t * dx, py - t * dy);
          const size_t at = size_t(y) * width + x;
          if (distance < 0.5) {
            colors[at] = kBorder;
            covered[at] = true;
          }
          if (distance < 2)
            nearRing[at] = true;
          if (distance <= kBorderReach)
            inReach[at] = true;
        }
    }
  }

  int width, height;
  PlaneBox view{};
  std::vector<Rgb> colors;
  std::vector<bool> covered;
  std::vector<bool> nearRing;
  std::vector<bool> inReach;
};

struct Agreement {
  double intersectionOverUnion;
  double colourAgreement; // over the pixels away from every ring
  size_t awayFromRings;
  size_t disagreeing;
};

bool near(const uint8_t* p, const Rgb& c, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(p[i]) - c[i]) > tolerance)
      return false;
  return true;
}

int distance(const uint8_t* p, const Rgb& c) {
  int largest = 0;
  for (int i = 0; i < 3; ++i)
    largest = std::max(largest, std::abs(int(p[i]) - c[i]));
  return largest;
}

// A pixel counts as drawn when it is more than half covered: nearer to the
// colour that covers it (the reference's, or outside the reference the
// border's, the only colour that reaches past a ring) than to the background.
Agreement compare(const PngImage& image, const Reference& reference) {
  size_t both = 0, either = 0, away = 0, agreeing = 0;
  for (int y = 0; y < int(image.height); ++y)
    for (int x = 0; x < int(image.width); ++x) {
      const uint8_t* p = image.at(unsigned(x), unsigned(y));
      const bool expected = reference.isCovered(x, y);
      const Rgb& cover = expected ? reference.color(x, y) : kBorder;
      const uint8_t coverBytes[3] = {uint8_t(cover[0]), uint8_t(cover[1]), uint8_t(cover[2])};
      const bool drawn = 2 * distance(p, kBackground) > distance(coverBytes, kBackground);
      both += drawn && expected ? 1 : 0;
      either += drawn || expected ? 1 : 0;
      if (reference.isNearRing(x, y))
        continue;
      ++away;
      agreeing += near(p, reference.color(x, y), 4) ? 1 : 0;
    }
  return {double(both) / double(either), double(agreeing) / double(away), away, away - agreeing};
}

class MapRenderTest : public testing::Test {
protected:
  PngImage render(const std::vector<Feature>& features, int width, int height) {
    writeText(folder.path / "map.geojson", geoJson(features));
    const RunResult run = runRender({"map.geojson", "-o", "map.png", "--size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "--background", hex(kBackground)},
                                    folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return PngImage::load((folder.path / "map.png").string());
  }

  TemporaryFolder folder;
};

Ring rectangle(double left, double bottom, double right, double top) {
  return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

Ring reversed(Ring ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

// One feature of two parts: a square with a square hole and a triangle. The
// hole shows the background, the bridge that carries it is neither filled
// over nor stroked: away from the rings every pixel is the reference's.
TEST_F(MapRenderTest, MultiPolygonWithAHoleAndTwoPartsMatchesPixelForPixel) {
  const std::vector<Feature> features = {
      {"Holed",
       {200, 40, 40},
       {{rectangle(0, 0, 10, 10), rectangle(3, 3, 7, 7)}, {reversed({{12, 0}, {18, 0}, {15, 6}})}}},
  };
  constexpr int kWidth = 400, kHeight = 240;
  const PngImage image = render(features, kWidth, kHeight);
  ASSERT_EQ(image.width, unsigned(kWidth));
  const Reference reference(features, kWidth, kHeight);
  const Agreement agreement = compare(image, reference);
  EXPECT_EQ(agreement.disagreeing, 0u) << "of " << agreement.awayFromRings;
  EXPECT_GE(agreement.intersectionOverUnion, 0.97);
  // The hole's middle shows the background.
  const auto [holeX, holeY] = reference.device({5, 5});
  EXPECT_FALSE(reference.isCovered(int(holeX), int(holeY)));
  EXPECT_TRUE(near(image.at(unsigned(holeX), unsigned(holeY)), kBackground, 0));
  // No border colour anywhere away from the rings: no bridge was stroked.
  size_t strokedAway = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      strokedAway +=
          !reference.isNearRing(x, y) && near(image.at(unsigned(x), unsigned(y)), kBorder, 40) ? 1
                                                                                               : 0;
  EXPECT_EQ(strokedAway, 0u);
}

// A smooth, concave, star-shaped ring around (cx, cy), of mean radius r.
Ring blob(std::mt19937& random, double cx, double cy, double r, int points) {
  std::uniform_real_distribution<double> phase(0, 2 * M_PI), amplitude(0.02, 0.06);
  std::array<double, 5> a{}, f{};
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = amplitude(random);
    f[k] = phase(random);
  }
  Ring ring;
  for (int i = 0; i < points; ++i) {
    const double angle = 2 * M_PI * i / points;
    double scale = 1;
    for (size_t k = 0; k < a.size(); ++k)
      scale += a[k] * std::sin(double(k + 2) * angle + f[k]);
    ring.push_back({cx + r * scale * std::cos(angle), cy + r * scale * std::sin(angle)});
  }
  return ring;
}

// A world of its own: 24 countries on a grid, each a large concave mainland
// with up to 5 lakes (an island in one of them), some with islands offshore
// and one with an enclave (another country inside its hole); rings turned
// either way, as files in the wild have them.
std::vector<Feature> world() {
  std::mt19937 random(20240613);
  std::uniform_int_distribution<int> byte(40, 220);
  std::vector<Feature> features;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 6; ++column) {
      const int index = row * 6 + column;
      Feature country{
          "Country " + std::to_string(index), {byte(random), byte(random), byte(random)}, {}};
      const double cx = -150 + column * 60, cy = -67.5 + row * 45, r = 16;
      Polygon mainland{blob(random, cx, cy, r, 240)};
      const int lakes = index % 6;
      for (int lake = 0; lake < lakes; ++lake) {
        const double angle = 2 * M_PI * lake / std::max(lakes, 1) + 0.4;
        const double distance = lakes == 1 ? 0 : 0.45 * r;
        mainland.push_back(blob(random, cx + distance * std::cos(angle),
                                cy + distance * std::sin(angle), 0.16 * r, 60));
      }
      if (index % 2 == 1)
        for (Ring& ring : mainland)
          std::reverse(ring.begin(), ring.end());
      country.polygons.push_back(mainland);
      if (lakes == 1) // an island in the lake
        country.polygons.push_back({blob(random, cx, cy, 0.06 * r, 24)});
      for (int island = 0; island < index % 4; ++island)
        country.polygons.push_back(
            {blob(random, cx + 1.6 * r, cy - r + island * 0.7 * r, 0.12 * r, 40)});
      features.push_back(std::move(country));
    }
  // An enclave in a hole of Country 6 (which has no lakes), a country of its
  // own drawn after it.
  const double hx = -150, hy = -22.5;
  features[6].polygons.front().push_back(reversed(rectangle(hx - 4, hy - 4, hx + 4, hy + 4)));
  features.push_back({"Enclave", {250, 200, 30}, {{blob(random, hx, hy, 2.4, 48)}}});
  return features;
}

TEST_F(MapRenderTest, WorldOfIslandsAndLakesMatchesAnIndependentRasterisation) {
  const std::vector<Feature> features = world();
  constexpr int kWidth = 1200, kHeight = 640;
  const PngImage image = render(features, kWidth, kHeight);
  ASSERT_EQ(image.width, unsigned(kWidth));
  const Agreement agreement = compare(image, Reference(features, kWidth, kHeight));
  RecordProperty("IntersectionOverUnion", number(agreement.intersectionOverUnion));
  RecordProperty("ColourAgreement", number(agreement.colourAgreement));
  EXPECT_GE(agreement.intersectionOverUnion, 0.97);
  EXPECT_GE(agreement.colourAgreement, 0.95);
  std::printf("intersection over union %.4f, colour agreement %.4f away from the rings\n",
              agreement.intersectionOverUnion, agreement.colourAgreement);
}

Rgb parseHex(const std::string& text) {
  Rgb c{};
  for (size_t i = 0; i < 3; ++i)
    c[i] = std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16);
  return c;
}

// The Polygon and MultiPolygon features of a GeoJSON file, rings opened, in
// their "fill" or else in one fixed colour.
std::vector<Feature> readMap(const std::string& path) {
  std::ifstream in(path);
  const nlohmann::json document = nlohmann::json::parse(in);
  std::vector<Feature> features;
  for (const nlohmann::json& feature : document.at("features")) {
    const nlohmann::json& properties = feature.at("properties");
    const nlohmann::json& geometry = feature.at("geometry");
    Feature read{"Feature " + std::to_string(features.size()),
                 properties.contains("fill") ? parseHex(properties.at("fill")) : Rgb{120, 180, 200},
                 {}};
    const bool multi = geometry.at("type") == "MultiPolygon";
    const nlohmann::json& coordinates = geometry.at("coordinates");
    for (const nlohmann::json& polygon :
         multi ? coordinates : nlohmann::json::array({coordinates})) {
      Polygon rings;
      for (const nlohmann::json& ring : polygon) {
        Ring points;
        for (const nlohmann::json& point : ring)
          points.push_back({point.at(0).get<double>(), point.at(1).get<double>()});
        if (points.size() > 1 && points.front() == points.back())
          points.pop_back();
        rings.push_back(std::move(points));
      }
      read.polygons.push_back(std::move(rings));
    }
    features.push_back(std::move(read));
  }
  return features;
}

struct RealMapCase {
  const char* name;
  const char* file; // in tests/data/maps
  std::vector<std::array<int, 2>> sizes;
};

void PrintTo(const RealMapCase& c, std::ostream* out) {
  *out << c.name;
}

class RealMapTest : public MapRenderTest, public testing::WithParamInterface<RealMapCase> {};

// Fjords and lake shores that turn almost straight back once drew long
// straight lines in the border's colour across the picture, at some sizes.
TEST_P(RealMapTest, InksNothingBeyondTheBordersReach) {
  const RealMapCase& c = GetParam();
  const std::vector<Feature> features = readMap(std::string(QVL_MAPS_DATA_DIR) + "/" + c.file);
  ASSERT_FALSE(features.empty());
  for (const auto& [width, height] : c.sizes) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const PngImage image = render(features, width, height);
    ASSERT_EQ(image.width, unsigned(width));
    const Reference reference(features, width, height);
    size_t stray = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        stray += distance(image.at(unsigned(x), unsigned(y)), kBackground) > 16 &&
                         !reference.isCovered(x, y) && !reference.isInBorderReach(x, y)
                     ? 1
                     : 0;
    EXPECT_EQ(stray, 0u) << "pixels inked beyond the border's reach of the rings";
    const Agreement agreement = compare(image, reference);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    RecordProperty("IntersectionOverUnion" + size, number(agreement.intersectionOverUnion));
    std::printf("%s at %dx%d: intersection over union %.4f, colour agreement %.4f\n", c.name, width,
                height, agreement.intersectionOverUnion, agreement.colourAgreement);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, RealMapTest,
    testing::ValuesIn(std::vector<RealMapCase>{
        {"Norway",
         "stray-line-norway.geojson",
         {{400, 400}, {500, 500}, {600, 600}, {700, 700}, {800, 800}, {1024, 1024}, {900, 500}}},
        {"Alaska",
         "stray-line-alaska.geojson",
         {{512, 256}, {1024, 512}, {1500, 750}, {2048, 1024}, {3000, 1500}}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
