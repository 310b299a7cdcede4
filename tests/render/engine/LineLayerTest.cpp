// SPDX-License-Identifier: Apache-2.0
// Edge lines rasterised on the CPU: the picture qvl-render draws with
// --edge-raster cpu against the same picture drawn by OpenGL (--edge-raster
// gl), the judge of how a line looks, over lines of every slope, width and
// alpha; windows of any size (tiles, regions, strips on several threads)
// give the same bytes; auto leaves the demo to OpenGL and takes the CPU for
// a picture full of long lines; and the scan's own edge cases (ends cut
// square, endpoints far outside the window, lines that draw nothing).
#include "LineLayer.h"
#include "WorkerPool.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using namespace qvl::render;
using qvl::test::PrintTo;

// Nodes of n points on a circle and the links between them, every node
// clear (so that every edge pixel shows), links as given.
struct Link {
  int source, target;
  const char* color;
  double width;
};

std::string circleGraph(int n, const std::vector<Link>& links) {
  std::string json = "{\"defaults\": {\"viewColor\": [0, 0, 0, 0], \"viewBorderWidth\": 0},\n"
                     " \"nodes\": [";
  for (int i = 0; i < n; ++i) {
    const double angle = 0.37 + 2 * M_PI * i / n;
    json += std::string(i ? ", " : "") + "{\"id\": \"" + std::to_string(i) +
            "\", \"viewLayout\": [" + std::to_string(100 * std::cos(angle)) + ", " +
            std::to_string(100 * std::sin(angle)) + ", 0], \"viewSize\": [1, 1, 1]}";
  }
  json += "],\n \"links\": [";
  for (size_t i = 0; i < links.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"source\": \"" + std::to_string(links[i].source) +
            "\", \"target\": \"" + std::to_string(links[i].target) + "\", \"viewColor\": \"" +
            links[i].color + "\", \"viewSize\": " + std::to_string(links[i].width) + "}";
  return json + "]}\n";
}

struct Difference {
  int largest = 0;
  double mean = 0;
};

// Channel c of a pixel, premultiplied by its alpha (a PNG's colour of a
// nearly clear pixel says little).
int premultiplied(const std::uint8_t* pixel, int c) {
  return c == 3 ? pixel[3] : (pixel[c] * pixel[3] + 127) / 255;
}

// Over the premultiplied channels of two pictures of one size.
Difference differenceOf(const PngImage& a, const PngImage& b) {
  Difference d;
  double sum = 0;
  for (unsigned y = 0; y < a.height; ++y)
    for (unsigned x = 0; x < a.width; ++x)
      for (int c = 0; c < 4; ++c) {
        const int delta = std::abs(premultiplied(a.at(x, y), c) - premultiplied(b.at(x, y), c));
        d.largest = std::max(d.largest, delta);
        sum += delta;
      }
  d.mean = sum / (4.0 * a.width * a.height);
  return d;
}

class LineLayerRenderTest : public testing::Test {
protected:
  TemporaryFolder folder;

  // The picture of json (empty: the demo graph) drawn with arguments.
  PngImage render(const std::string& json, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-o", "out.png"});
    if (!json.empty()) {
      writeText(folder.path / "in.json", json);
      arguments.insert(arguments.begin(), "in.json");
    }
    const RunResult run = runRender(arguments, folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return PngImage::load((folder.path / "out.png").string());
  }
};

struct AgreementCase {
  const char* name;
  std::vector<Link> links;
  const char* background;
};

class LineAgreementTest : public LineLayerRenderTest,
                          public testing::WithParamInterface<AgreementCase> {};

// Any slope, thin and wide, opaque and translucent, one over another: the
// CPU's picture differs from OpenGL's by the rounding of its blends alone.
TEST_P(LineAgreementTest, CpuLinesLookAsOpenGlDrawsThem) {
  const AgreementCase& c = GetParam();
  const std::string json = circleGraph(24, c.links);
  const std::vector<std::string> size = {"--size", "331x257", "--background", c.background};
  std::vector<std::string> gl = size, cpu = size;
  gl.insert(gl.end(), {"--edge-raster", "gl"});
  cpu.insert(cpu.end(), {"--edge-raster", "cpu"});
  const PngImage byGl = render(json, gl);
  const PngImage byCpu = render(json, cpu);
  ASSERT_EQ(byGl.width, byCpu.width);
  ASSERT_EQ(byGl.height, byCpu.height);
  const Difference d = differenceOf(byGl, byCpu);
  EXPECT_LE(d.largest, 3) << "mean " << d.mean;
  EXPECT_LT(d.mean, 0.05);
  // The lines are there: the picture is not the background alone.
  EXPECT_GT(differenceOf(byCpu, render(circleGraph(24, {}), cpu)).mean, 0.5);
}

std::vector<Link> fan(const char* color, double width) {
  std::vector<Link> links;
  for (int t = 1; t < 24; ++t)
    links.push_back({0, t, color, width});
  for (int t = 13; t < 24; t += 2)
    links.push_back({6, t, color, width});
  return links;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineAgreementTest,
    testing::Values(AgreementCase{"OnePixelOpaque", fan("#202060", 1), "#ffffff"},
                    AgreementCase{"ThinTranslucent", fan("#c0302080", 0.4), "#ffffff"},
                    AgreementCase{"WideTranslucent", fan("#2080c0a0", 5.5), "#ffffff"},
                    AgreementCase{"OverClearBackground", fan("#10a040c0", 2), "#00000000"},
                    AgreementCase{"MixedInOrder",
                                  {{0, 12, "#ff0000", 3},
                                   {6, 18, "#0000ff80", 6},
                                   {3, 15, "#00ff0060", 1.5},
                                   {9, 21, "#000000", 0.7},
                                   {1, 2, "#ff00ff", 2}},
                                  "#fff8e0"},
                    // Curves (parallel edges and a loop), in order with the
                    // straight lines.
                    AgreementCase{"CurvesAmongStraightLines",
                                  {{0, 12, "#ff000080", 2},
                                   {0, 12, "#0000ff80", 2},
                                   {3, 15, "#00a000", 1},
                                   {5, 5, "#202020", 1.5},
                                   {4, 16, "#c0c000", 3}},
                                  "#ffffff"}),
    qvl::test::RowName());

// A graph of lines long enough for auto to draw them on the CPU.
std::string longLines() {
  std::vector<Link> links;
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i)
    links.push_back({int(random() % 40), int(random() % 40), i % 3 ? "#30306080" : "#a02020", 1});
  return circleGraph(40, links);
}

TEST_F(LineLayerRenderTest, TilesRegionsAndThreadsGiveTheWholePicturesBytes) {
  const std::string json = longLines();
  const PngImage whole = render(json, {"--size", "300x260", "--edge-raster", "cpu"});
  // Tiles smaller than a strip, and tiles cut across strips.
  for (const char* tile : {"16", "40", "100"}) {
    const PngImage tiled =
        render(json, {"--size", "300x260", "--edge-raster", "cpu", "--tile-size", tile});
    EXPECT_EQ(differenceOf(whole, tiled).largest, 0) << "tiles of " << tile;
  }
  const PngImage piece =
      render(json, {"--size", "300x260", "--edge-raster", "cpu", "--region", "37,61,150,130"});
  ASSERT_EQ(piece.width, 150u);
  ASSERT_EQ(piece.height, 130u);
  int largest = 0;
  for (unsigned y = 0; y < piece.height; ++y)
    for (unsigned x = 0; x < piece.width; ++x)
      for (int c = 0; c < 4; ++c)
        largest =
            std::max(largest, std::abs(int(piece.at(x, y)[c]) - int(whole.at(x + 37, y + 61)[c])));
  EXPECT_EQ(largest, 0);
}

TEST_F(LineLayerRenderTest, AutoDrawsOnTheCpuOnlyPicturesFullOfLines) {
  // The demo: OpenGL's bytes.
  EXPECT_EQ(differenceOf(render("", {"--size", "400x400"}),
                         render("", {"--size", "400x400", "--edge-raster", "gl"}))
                .largest,
            0);
  // Long lines over half the picture: the CPU's bytes, which OpenGL's are not.
  const std::string json = longLines();
  const PngImage automatic = render(json, {"--size", "300x260"});
  EXPECT_EQ(
      differenceOf(automatic, render(json, {"--size", "300x260", "--edge-raster", "cpu"})).largest,
      0);
  EXPECT_GT(
      differenceOf(automatic, render(json, {"--size", "300x260", "--edge-raster", "gl"})).largest,
      0);
}

TEST_F(LineLayerRenderTest, AnUnknownWayIsAUsageError) {
  const RunResult run = runRender({"--edge-raster", "fast", "-o", "out.png"}, folder.path);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "qvl-render: --edge-raster takes auto, cpu or gl, not \"fast\"");
}

// The scan itself, on a window of float pixels over a clear background.
struct Window {
  int left, top, width, height;
  std::vector<float> rgba;

  Window(int left, int top, int width, int height)
      : left(left), top(top), width(width), height(height),
        rgba(size_t(width) * size_t(height) * 4, 0.f) {}

  void draw(const PixelLine& line) { drawPixelLine(line, left, top, width, height, rgba.data()); }
  float alpha(int x, int y) const {
    return rgba[(size_t(y - top) * size_t(width) + size_t(x - left)) * 4 + 3];
  }
  float total() const {
    float sum = 0;
    for (size_t i = 3; i < rgba.size(); i += 4)
      sum += rgba[i];
    return sum;
  }
};

constexpr std::uint32_t OPAQUE_BLACK = 0xFF000000u;

TEST(DrawPixelLineTest, EndsAreCutSquareAtTheirPoints) {
  // One pixel wide along row 3's centres, from x = 2 to x = 5: the pixels
  // whose centres lie between, whole; none beyond the ends or off the row.
  Window w(0, 0, 8, 8);
  w.draw({2, 3.5f, 5, 3.5f, 1, OPAQUE_BLACK, 0, 0});
  for (int x = 0; x < 8; ++x)
    EXPECT_FLOAT_EQ(w.alpha(x, 3), x >= 2 && x <= 4 ? 1.f : 0.f) << x;
  EXPECT_FLOAT_EQ(w.total(), 3.f);
}

TEST(DrawPixelLineTest, EndpointsFarOutsideTheWindowDrawOnlyItsPart) {
  // Between rows 4 and 5: half of each along both, quickly.
  Window w(100, 0, 16, 10);
  w.draw({-1e9f, 5, 1e9f, 5, 1, OPAQUE_BLACK, 0, 0});
  for (int x = 100; x < 116; ++x) {
    EXPECT_FLOAT_EQ(w.alpha(x, 4), 0.5f) << x;
    EXPECT_FLOAT_EQ(w.alpha(x, 5), 0.5f) << x;
  }
  EXPECT_FLOAT_EQ(w.total(), 16.f);
  // Steep, far off to the side: nothing.
  Window beside(0, 0, 16, 16);
  beside.draw({1e6f, -1e9f, 1e6f + 3, 1e9f, 1, OPAQUE_BLACK, 0, 0});
  EXPECT_FLOAT_EQ(beside.total(), 0.f);
}

TEST(DrawPixelLineTest, LinesOfNoLengthOrWidthOrNotFiniteDrawNothing) {
  const float inf = INFINITY, nan = NAN;
  const PixelLine nothing[] = {{3, 3, 3, 3, 2, OPAQUE_BLACK, 0, 0},
                               {1, 1, 6, 6, 0, OPAQUE_BLACK, 0, 0},
                               {1, 1, inf, 6, 1, OPAQUE_BLACK, 0, 0},
                               {nan, 1, 6, 6, 1, OPAQUE_BLACK, 0, 0},
                               {1, 1, 6, 6, nan, OPAQUE_BLACK, 0, 0}};
  for (const PixelLine& line : nothing) {
    Window w(0, 0, 8, 8);
    w.draw(line);
    EXPECT_FLOAT_EQ(w.total(), 0.f) << line.ax << "," << line.ay << " " << line.reach;
  }
}

TEST(LineLayerTest, ABendIsCutAlongItsBisector) {
  // A translucent line 3 pixels wide, right, then up, turning at (10.5,
  // 10.5) of the picture (scene y up: the picture's row y at 20 - y).
  EdgeDrawing edges;
  EdgeLine line{{{2.5, 9.5, 0}, {10.5, 17.5, 0}}, qvl::Color(0, 0, 0, 128), 3, 0, 1};
  edges.lines.push_back(line);
  edges.bends.push_back({10.5, 9.5, 0});
  const LineLayer layer(edges, PlaneBox{{0, 0}, {20, 20}}, 1, 1, qvl::Color(0, 0, 0, 0));
  std::vector<std::uint8_t> pixels(20 * 20 * 4, 0);
  layer.underlay(0, 0, 20, 20, {0}, pixels.data(), 20 * 4, nullptr);
  const auto alpha = [&](int x, int y) { return int(pixels[size_t(y * 20 + x) * 4 + 3]); };
  // No pixel is blended twice (the inside of the turn), none left out (its
  // outside, beyond both square ends).
  int most = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      most = std::max(most, alpha(x, y));
  EXPECT_EQ(most, 128);
  EXPECT_EQ(alpha(9, 9), 128);
  EXPECT_EQ(alpha(11, 11), 128);
  EXPECT_EQ(alpha(5, 10), 128);
  EXPECT_EQ(alpha(10, 5), 128);
}

TEST(LineLayerTest, StripsOnSeveralThreadsGiveOneThreadsBytes) {
  // 300 rows: strips of the last one short; lines of every slope.
  EdgeDrawing edges;
  std::vector<EdgeLine>& lines = edges.lines;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> at(-20, 220);
  for (int i = 0; i < 300; ++i)
    lines.push_back({{{at(random), at(random), 0}, {at(random), at(random), 0}},
                     qvl::Color(20, 40, 200, 120),
                     float(0.5 + i % 4),
                     0,
                     0});
  const PlaneBox view{{0, -100}, {200, 200}}; // scene y up: picture row 0 at y = 200
  const LineLayer layer(edges, view, 1.5, 1, qvl::Color(255, 255, 255, 255));
  std::vector<std::uint32_t> every(lines.size());
  for (std::uint32_t i = 0; i < every.size(); ++i)
    every[i] = i;
  const int width = 300, height = 300;
  std::vector<std::uint8_t> alone(size_t(width) * height * 4, 0), shared = alone;
  layer.underlay(0, 0, width, height, every, alone.data(), size_t(width) * 4, nullptr);
  WorkerPool pool(3);
  layer.underlay(0, 0, width, height, every, shared.data(), size_t(width) * 4, &pool);
  EXPECT_EQ(alone, shared);
  EXPECT_NE(std::count(alone.begin(), alone.end(), 255), std::ptrdiff_t(alone.size()))
      << "the lines show";
}

} // namespace
