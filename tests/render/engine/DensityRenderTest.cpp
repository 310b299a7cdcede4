// SPDX-License-Identifier: Apache-2.0
// qvl-render's density pictures, run as a user runs it: the shading keeps
// the structure a saturated line picture flattens (planted communities and
// the corridors between them, judged against the edge counts there), tiles
// and regions give the whole picture's pixels, --density auto switches only
// for a picture too full for lines (never for the demo), nodes large enough
// are still drawn over the layer (and the arrowheads at them), and a node
// under 2 pixels is a point of its colour.
#include "ViewFit.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using namespace qvl::render;

struct Point {
  double x, y;
};

struct TestGraph {
  std::vector<Point> nodes;
  std::vector<std::pair<size_t, size_t>> links;
  double nodeSize = 2;
  bool directed = false;
  std::vector<std::pair<size_t, double>> largeNodes; // nodes of their own size

  std::string json() const {
    std::string text = std::string(directed ? "{\"directed\": true, " : "{") +
                       "\"defaults\": {\"viewSize\": [" + std::to_string(nodeSize) + ", " +
                       std::to_string(nodeSize) + ", 1]}, \"nodes\": [";
    for (size_t i = 0; i < nodes.size(); ++i) {
      text += (i > 0 ? ", " : "") + std::string("{\"viewLayout\": [") + std::to_string(nodes[i].x) +
              ", " + std::to_string(nodes[i].y) + ", 0]";
      for (const auto& [large, side] : largeNodes)
        if (large == i)
          text += ", \"viewSize\": [" + std::to_string(side) + ", " + std::to_string(side) + ", 1]";
      text += "}";
    }
    text += "], \"links\": [";
    for (size_t i = 0; i < links.size(); ++i)
      text += (i > 0 ? ", " : "") + std::string("{\"source\": ") + std::to_string(links[i].first) +
              ", \"target\": " + std::to_string(links[i].second) + "}";
    return text + "]}";
  }
};

// Nodes placed uniformly in a disc, each linked to others of the disc.
void addCommunity(TestGraph& g, Point centre, double radius, size_t count, int linksEach,
                  std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  const size_t first = g.nodes.size();
  for (size_t i = 0; i < count; ++i) {
    const double r = radius * std::sqrt(unit(random)), a = 2 * M_PI * unit(random);
    g.nodes.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  std::uniform_int_distribution<size_t> member(first, first + count - 1);
  for (size_t i = first; i < first + count; ++i)
    for (int l = 0; l < linksEach; ++l) {
      size_t to = member(random);
      while (to == i)
        to = member(random);
      g.links.emplace_back(i, to);
    }
}

// A rectangle of the scene, in scene units.
struct Box {
  double minX, minY, maxX, maxY;
};

// Whether the segment from a to b meets box (Liang-Barsky clipping).
bool crosses(Point a, Point b, const Box& box) {
  double from = 0, to = 1;
  const double d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y};
  const double lo[2] = {box.minX, box.minY}, hi[2] = {box.maxX, box.maxY};
  for (int axis = 0; axis < 2; ++axis) {
    if (d[axis] == 0) {
      if (p[axis] < lo[axis] || p[axis] > hi[axis])
        return false;
      continue;
    }
    double t1 = (lo[axis] - p[axis]) / d[axis], t2 = (hi[axis] - p[axis]) / d[axis];
    if (t1 > t2)
      std::swap(t1, t2);
    from = std::max(from, t1);
    to = std::min(to, t2);
  }
  return from <= to;
}

size_t edgesThrough(const TestGraph& g, const Box& box) {
  size_t count = 0;
  for (const auto& [s, t] : g.links)
    count += crosses(g.nodes[s], g.nodes[t], box) ? 1 : 0;
  return count;
}

class DensityRenderTest : public testing::Test {
protected:
  TemporaryFolder folder;

  RunResult run(const std::string& json, std::vector<std::string> arguments) {
    writeText(folder.path / "in.json", json);
    arguments.insert(arguments.begin(), "in.json");
    return runRender(arguments, folder.path);
  }

  PngImage render(const std::string& json, std::vector<std::string> arguments,
                  const std::string& out = "out.png") {
    arguments.insert(arguments.end(), {"-o", out});
    const RunResult result = run(json, arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return PngImage::load((folder.path / out).string());
  }

  // 255 less the mean luminance of the pixels under box of the scene, in a
  // picture of view.
  static double darkness(const PngImage& image, const PlaneBox& view, const Box& box) {
    const auto px = [&](double x) {
      return (x - view.min.x) / (view.max.x - view.min.x) * image.width;
    };
    const auto py = [&](double y) {
      return (view.max.y - y) / (view.max.y - view.min.y) * image.height;
    };
    double total = 0;
    size_t count = 0;
    for (int y = int(py(box.maxY)); y < int(py(box.minY)); ++y)
      for (int x = int(px(box.minX)); x < int(px(box.maxX)); ++x) {
        const uint8_t* p = image.at(unsigned(x), unsigned(y));
        total += 255 - (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        ++count;
      }
    return total / double(count);
  }
};

// Three communities of 400 nodes in a row, dense inside, 150 edges between
// each pair of neighbours. The density picture is darker where more edges
// pass, as the counts of edges through each sampled box say: at a
// corridor's mid height than near its sides, at a community's centre than
// at its rim.
TEST_F(DensityRenderTest, ThePictureIsDarkerWhereMoreEdgesPass) {
  std::mt19937 random(7);
  TestGraph g;
  const double radius = 200;
  const Point centres[3] = {{0, 0}, {1000, 0}, {2000, 0}};
  for (const Point& c : centres)
    addCommunity(g, c, radius, 400, 3, random);
  std::uniform_int_distribution<size_t> member(0, 399);
  for (size_t pair = 0; pair < 2; ++pair)
    for (int l = 0; l < 150; ++l)
      g.links.emplace_back(pair * 400 + member(random), (pair + 1) * 400 + member(random));
  // Corners that fix the extent, so the test knows where the scene lies.
  g.nodes.push_back({-400, -400});
  g.nodes.push_back({2400, 400});
  const Extent extent{-401, 2401, -401, 401, false};
  const PlaneBox view = fitView(extent, 1400, 400);

  const PngImage picture = render(g.json(), {"--size", "1400x400", "--density", "on"});
  const auto box = [](double x, double y) { return Box{x - 20, y - 10, x + 20, y + 10}; };
  struct Comparison {
    const char* what;
    Box denser, sparser;
  };
  const Comparison comparisons[] = {
      {"corridor A-B, mid height over its upper side", box(500, 0), box(500, 130)},
      {"corridor A-B, mid height over its lower side", box(500, 0), box(500, -130)},
      {"corridor B-C, mid height over its upper side", box(1500, 0), box(1500, 130)},
      {"community A, centre over rim", box(0, 0), box(0, 175)},
      {"community B, centre over rim", box(1000, 0), box(1000, -175)},
      {"community C, centre over rim", box(2000, 0), box(2175, 0)},
  };
  for (const Comparison& c : comparisons) {
    const size_t more = edgesThrough(g, c.denser), fewer = edgesThrough(g, c.sparser);
    // The figures: the graph itself has the structure, by a good margin.
    ASSERT_GT(double(more), 1.5 * double(fewer)) << c.what;
    const double dark = darkness(picture, view, c.denser),
                 light = darkness(picture, view, c.sparser);
    EXPECT_GT(dark, light + 15) << c.what << ": " << more << " edges against " << fewer
                                << ", darkness " << dark << " against " << light;
  }
}

// A graph whose edges cross the picture many times over.
TestGraph hairball(size_t nodes, size_t links, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0, 1000);
  std::uniform_int_distribution<size_t> any(0, nodes - 1);
  TestGraph g;
  for (size_t i = 0; i < nodes; ++i)
    g.nodes.push_back({at(random), at(random)});
  for (size_t l = 0; l < links; ++l)
    g.links.emplace_back(any(random), any(random));
  return g;
}

TEST_F(DensityRenderTest, TilesAndRegionsGiveTheWholePicturesPixels) {
  TestGraph g = hairball(400, 1500, 2);
  g.nodes[0] = {500, 500}; // a few large nodes, drawn over the layer
  g.nodeSize = 3;
  struct Case {
    std::string size, region;
    unsigned x, y;
  };
  // 2500 wide: three tiles a band, the region across two of them.
  for (const Case& c :
       {Case{"700x500", "123,77,300,200", 123, 77}, Case{"2500x300", "1000,10,100,250", 1000, 10},
        Case{"2500x300", "0,0,2500,300", 0, 0}}) {
    const PngImage whole = render(g.json(), {"--size", c.size, "--density", "on"}, "whole.png");
    const PngImage piece =
        render(g.json(), {"--size", c.size, "--density", "on", "--region", c.region}, "piece.png");
    size_t differing = 0;
    for (unsigned y = 0; y < piece.height; ++y)
      for (unsigned x = 0; x < piece.width; ++x)
        differing += !std::equal(piece.at(x, y), piece.at(x, y) + 4, whole.at(c.x + x, c.y + y));
    EXPECT_EQ(differing, 0u) << c.size << " region " << c.region;
  }
}

TEST_F(DensityRenderTest, AutoDrawsDensityOnlyWhenLinesWouldCoverThePictureManyTimes) {
  // The demo graph, and a small graph, stay as they are, byte for byte.
  const RunResult demoAuto = runRender({"-o", "auto.png"}, folder.path);
  const RunResult demoOff = runRender({"-o", "off.png", "--density", "off"}, folder.path);
  ASSERT_EQ(demoAuto.status, 0) << demoAuto.err;
  ASSERT_EQ(demoOff.status, 0) << demoOff.err;
  EXPECT_EQ(readText(folder.path / "auto.png"), readText(folder.path / "off.png"));
  EXPECT_EQ(demoAuto.err.find("density"), std::string::npos) << demoAuto.err;

  struct Case {
    const char* what;
    TestGraph graph;
    std::string size;
    bool dense;
  };
  const Case cases[] = {
      {"few long edges", hairball(300, 2000, 3), "300x300", false},
      {"many short edges",
       [] {
         TestGraph g;
         for (int i = 0; i < 12000; ++i)
           g.nodes.push_back({double(i % 120) * 10, double(i / 120) * 10});
         for (size_t i = 0; i + 1 < g.nodes.size(); ++i)
           g.links.emplace_back(i, i + 1);
         return g;
       }(),
       "1200x1000", false},
      {"many long edges", hairball(3000, 12000, 4), "300x300", true},
  };
  for (const Case& c : cases) {
    const std::string json = c.graph.json();
    const RunResult automatic = run(json, {"--size", c.size, "-o", "auto.png"});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    const std::string other = c.dense ? "on" : "off";
    ASSERT_EQ(run(json, {"--size", c.size, "--density", other, "-o", "other.png"}).status, 0);
    EXPECT_EQ(readText(folder.path / "auto.png"), readText(folder.path / "other.png")) << c.what;
    EXPECT_EQ(automatic.err.find("drawing a density picture") != std::string::npos, c.dense)
        << c.what << ": " << automatic.err;
  }
}

TEST_F(DensityRenderTest, NodesLargeEnoughAreDrawnOverTheLayer) {
  TestGraph g = hairball(200, 3000, 5);
  const std::string json = g.json();
  // One large red node in the middle, over the edges.
  std::string withNode = json.substr(0, json.find("\"nodes\": [") + 10) +
                         R"({"viewLayout": [500, 500, 0], "viewSize": [120, 120, 1],)"
                         R"( "viewColor": "#ff0000"}, )" +
                         json.substr(json.find("\"nodes\": [") + 10);
  // The links name nodes by index: the new first node shifts them, which
  // leaves the picture as random as it was.
  const PngImage picture = render(withNode, {"--size", "400x400", "--density", "on"});
  const uint8_t* centre = picture.at(200, 200);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 60);
  EXPECT_LT(centre[2], 60);
  // Away from it, the layer shows.
  const uint8_t* beside = picture.at(200, 330);
  EXPECT_FALSE(beside[0] > 200 && beside[1] < 60) << int(beside[0]) << "," << int(beside[1]);
}

// Whether a pixel is about the default edge colour's grey, which the
// density ramp never gives.
bool edgeGrey(const uint8_t* p) {
  return std::abs(p[0] - 150) <= 8 && std::abs(p[1] - 150) <= 8 && std::abs(p[2] - 150) <= 8;
}

// In a directed density picture, the arrowheads at a node the glyph draws
// are drawn over the layer, in the PNG and the SVG alike; those at nodes
// drawn as points are left to the layer.
TEST_F(DensityRenderTest, ArrowheadsAtNodesTheGlyphDrawsAreDrawnOverTheLayer) {
  TestGraph g = hairball(300, 2000, 9);
  // No loops: an arrowhead cut from a loop's curve is counted as a segment.
  std::erase_if(g.links, [](const auto& link) { return link.first == link.second; });
  g.directed = true;
  g.nodeSize = 0.5; // a fifth of a pixel: points
  g.nodes.push_back({0, 0});
  g.nodes.push_back({1000, 1000}); // the corners: the scene's middle, (500, 500), at (200, 200)
  const std::string pointsOnly = g.json();
  const size_t large = g.nodes.size();
  g.nodes.push_back({500, 500});
  g.largeNodes.push_back({large, 60}); // about 22 pixels
  for (size_t from = 0; from < 40; ++from)
    g.links.emplace_back(from, large);
  const Extent extent{-0.25, 1000.25, -0.25, 1000.25, false};
  const PlaneBox view = fitView(extent, 400, 400);
  const std::vector<std::string> options = {"--size", "400x400", "--density", "on"};

  // Along each edge into the large node, just beyond its outline (11 to
  // 15.6 pixels from its centre), an arrowhead 12 pixels long.
  const PngImage picture = render(g.json(), options);
  g.directed = false;
  const PngImage undirected = render(g.json(), options, "undirected.png");
  const double scale = 400 / (view.max.x - view.min.x);
  for (size_t from = 0; from < 40; ++from) {
    const double dx = g.nodes[from].x - 500, dy = g.nodes[from].y - 500;
    const double along = 19 / (std::hypot(dx, dy) * scale);
    const auto x = unsigned(200 + dx * scale * along), y = unsigned(200 - dy * scale * along);
    EXPECT_TRUE(edgeGrey(picture.at(x, y))) << "edge from " << from << " at " << x << "," << y;
    EXPECT_FALSE(edgeGrey(undirected.at(x, y))) << "undirected, at " << x << "," << y;
  }
  // The SVG's edges group holds the layer and those 40 arrowheads over it.
  g.directed = true;
  const auto svgArrowheads = [&](const std::string& json) {
    const RunResult svg = run(json, {"--size", "400x400", "--density", "on", "-o", "out.svg"});
    EXPECT_EQ(svg.status, 0) << svg.err;
    const std::string text = readText(folder.path / "out.svg");
    const size_t edges = text.find("<g class=\"edges\""), nodes = text.find("<g class=\"nodes\"");
    EXPECT_NE(text.find("<image class=\"density\"", edges), std::string::npos);
    size_t heads = 0;
    for (size_t at = text.find("<path", edges); at < nodes; at = text.find("<path", at + 1))
      ++heads;
    return heads;
  };
  EXPECT_EQ(svgArrowheads(g.json()), 40u);

  // Every node a point: no arrowhead over the layer.
  const PngImage points = render(pointsOnly, options, "points.png");
  size_t grey = 0;
  for (unsigned y = 0; y < points.height; ++y)
    for (unsigned x = 0; x < points.width; ++x)
      grey += edgeGrey(points.at(x, y));
  EXPECT_EQ(grey, 0u);
  EXPECT_EQ(svgArrowheads(pointsOnly), 0u);
  // Their edges' ink reaches the nodes, as the undirected edges' does: the
  // counts, and so the pixels, are the same but for the rounding of floats.
  const std::string undirectedPoints = "{" + pointsOnly.substr(pointsOnly.find("\"defaults\""));
  const PngImage same = render(undirectedPoints, options, "same.png");
  size_t differing = 0;
  for (unsigned y = 0; y < same.height; ++y)
    for (unsigned x = 0; x < same.width; ++x)
      differing += !std::equal(same.at(x, y), same.at(x, y) + 4, points.at(x, y));
  EXPECT_LT(differing, same.width * same.height / 200) << differing << " pixels differ";
}

// A node under 2 pixels is a point of its fill colour: its border, which
// would cover it whole, is left out.
TEST_F(DensityRenderTest, ANodeUnderTwoPixelsIsAPointOfItsColour) {
  const std::string json =
      R"({"defaults": {"viewColor": "#ff0000", "viewBorderColor": "#000000", "viewBorderWidth": 1,)"
      R"( "viewSize": [1.6, 1.6, 1]}, "nodes": [{"viewLayout": [0, 0, 0]},)"
      R"( {"viewLayout": [100, 100, 0]}, {"viewLayout": [50, 50, 0]}]})";
  const PngImage picture = render(json, {"--size", "110x110"});
  const uint8_t* centre = picture.at(55, 55);
  EXPECT_GT(centre[0], 150) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
  EXPECT_LT(centre[1], 110);
}

TEST_F(DensityRenderTest, BadDensityOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--density", "yes"}, "--density takes auto, on or off, not \"yes\""},
      {{"--density-shade", "sqrt"}, "--density-shade takes eq-hist, log or linear, not \"sqrt\""},
      {{"--density-colors", "#ff0000"}, "--density-colors takes two colours or more"},
      {{"--density-colors", "#ff0000,blue"}, "--density-colors takes two colours or more"},
      {{"--density-colors", "#ff0000,"}, "--density-colors takes two colours or more"},
  };
  for (const Case& c : cases) {
    const RunResult result = run("{\"nodes\": []}", c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path / "in.png"));
  }
  // The shade and the colours chosen are the ones used.
  const TestGraph g = hairball(100, 400, 6);
  const PngImage grey = render(g.json(), {"--size", "100x100", "--density", "on", "--density-shade",
                                          "linear", "--density-colors", "#808080,#808080"});
  size_t otherColours = 0;
  for (unsigned y = 0; y < grey.height; ++y)
    for (unsigned x = 0; x < grey.width; ++x) {
      const uint8_t* p = grey.at(x, y);
      const bool background = p[0] == 255 && p[1] == 255 && p[2] == 255;
      otherColours += !background && !(p[0] == 128 && p[1] == 128 && p[2] == 128);
    }
  EXPECT_EQ(otherColours, 0u);
}

} // namespace
