// SPDX-License-Identifier: Apache-2.0
// qvl-render on Graphviz's own files, judged by Graphviz: every example graph
// of Debian's graphviz-doc renders; with the positions dot gives them, each
// node's centre lies where neato -n2 puts it; and each node shape covers the
// pixels that Graphviz's own drawing of it covers.
#include "support/ProgramRun.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = "/usr/share/doc/graphviz/examples/graphs";

// Every example graph, by its path ("directed/unix.gv", some gzipped).
std::vector<std::string> exampleGraphs() {
  std::vector<std::string> graphs;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(kExamples, error))
    if (entry.is_regular_file())
      graphs.push_back(fs::relative(entry.path(), kExamples).string());
  std::sort(graphs.begin(), graphs.end());
  return graphs;
}

std::string rowName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The example's DOT text, unzipped where it is gzipped.
std::string exampleText(const std::string& graph, const fs::path& folder) {
  if (!graph.ends_with(".gz"))
    return readText(kExamples / graph);
  const RunResult unzipped = runProgram("gzip", {"-dc", (kExamples / graph).string()}, folder);
  EXPECT_EQ(unzipped.status, 0) << unzipped.err;
  return unzipped.out;
}

TEST(DotExamples, AreInstalled) {
  EXPECT_GE(exampleGraphs().size(), 60u) << "Debian's graphviz-doc (./dev installs it)";
}

class DotExampleTest : public testing::TestWithParam<std::string> {
protected:
  TemporaryFolder folder;
  fs::path input() {
    const fs::path path = folder.path / "in.gv";
    writeText(path, exampleText(GetParam(), folder.path));
    return path;
  }
};

TEST_P(DotExampleTest, Renders) {
  const RunResult run =
      runRender({input().string(), "-o", "out.png", "--size", "400x400"}, folder.path);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
  const qvl::PngImage picture = qvl::PngImage::load((folder.path / "out.png").string());
  EXPECT_EQ(picture.width, 400u);
}

// An SVG id as qvl-render writes it for a node's string id (or, with
// prefix "cluster-", a cluster's name).
std::string svgId(const std::string& name, const char* prefix = "node-") {
  std::string id = prefix;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || u >= 0x80) {
      id += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "_%x_", unsigned(u));
      id += hex;
    }
  }
  return id;
}

struct Point {
  double x = 0, y = 0;
};

struct Box {
  Point low, high; // the least and the greatest x and y
};

// The bounding box of the first path of each group of class kind in the
// SVG, by its id: a node's box, a cluster's box.
std::map<std::string, Box> svgBoxes(const std::string& svg, const std::string& kind) {
  std::map<std::string, Box> boxes;
  const std::regex group("<g class=\"" + kind + R"re(" id="([^"]*)"><path d="([^"]*)")re");
  const std::regex number(R"(-?[0-9.]+(e-?[0-9]+)?)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), group); it != std::sregex_iterator();
       ++it) {
    const std::string path = (*it)[2];
    std::vector<double> values;
    for (auto n = std::sregex_iterator(path.begin(), path.end(), number);
         n != std::sregex_iterator(); ++n)
      values.push_back(std::stod(n->str()));
    Box box{{1e300, 1e300}, {-1e300, -1e300}};
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      box.low = {std::min(box.low.x, values[i]), std::min(box.low.y, values[i + 1])};
      box.high = {std::max(box.high.x, values[i]), std::max(box.high.y, values[i + 1])};
    }
    boxes[(*it)[1]] = box;
  }
  return boxes;
}

// The centre of each node's outline in the SVG, by SVG id: the middle of
// the bounding box of its first path, which is the node's box.
std::map<std::string, Point> svgCentres(const std::string& svg) {
  std::map<std::string, Point> centres;
  for (const auto& [id, box] : svgBoxes(svg, "node"))
    centres[id] = {(box.low.x + box.high.x) / 2, (box.low.y + box.high.y) / 2};
  return centres;
}

// The box of each cluster Graphviz draws, in points, by SVG id: the
// bounding box of its polygon, from neato -n2 -Tjson.
std::map<std::string, Box> graphvizClusters(const std::string& json) {
  std::map<std::string, Box> boxes;
  const nlohmann::json graph = nlohmann::json::parse(json);
  for (const nlohmann::json& object : graph.value("objects", nlohmann::json::array())) {
    if (!object.contains("bb"))
      continue;
    for (const nlohmann::json& op : object.value("_draw_", nlohmann::json::array()))
      if (op.value("op", "") == "p" || op.value("op", "") == "P") {
        Box box{{1e300, 1e300}, {-1e300, -1e300}};
        for (const nlohmann::json& p : op["points"]) {
          const double x = p[0].get<double>(), y = p[1].get<double>();
          box.low = {std::min(box.low.x, x), std::min(box.low.y, y)};
          box.high = {std::max(box.high.x, x), std::max(box.high.y, y)};
        }
        boxes[svgId(object["name"], "cluster-")] = box;
        break;
      }
  }
  return boxes;
}

// The centre of what Graphviz draws of each node, in points, by SVG id, from
// neato -n2 -Tjson: the middle of the bounding box of its first polygon or
// ellipse (the node's pos, unless the outline leaves part of the node box
// empty, as a triangle does), else its pos.
std::map<std::string, Point> graphvizCentres(const std::string& json) {
  std::map<std::string, Point> centres;
  const nlohmann::json graph = nlohmann::json::parse(json);
  for (const nlohmann::json& object : graph.value("objects", nlohmann::json::array())) {
    if (object.contains("bb") || !object.contains("pos"))
      continue; // a sub-graph
    Point at;
    std::sscanf(object["pos"].get<std::string>().c_str(), "%lf,%lf", &at.x, &at.y);
    centres[svgId(object["name"])] = at; // a node drawn as its label alone
    for (const nlohmann::json& op : object.value("_draw_", nlohmann::json::array())) {
      const std::string kind = op.value("op", "");
      if (kind == "e" || kind == "E") {
        centres[svgId(object["name"])] = {op["rect"][0], op["rect"][1]};
        break;
      }
      if (kind == "p" || kind == "P") {
        double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
        for (const nlohmann::json& p : op["points"]) {
          left = std::min(left, p[0].get<double>());
          right = std::max(right, p[0].get<double>());
          bottom = std::min(bottom, p[1].get<double>());
          top = std::max(top, p[1].get<double>());
        }
        centres[svgId(object["name"])] = {(left + right) / 2, (bottom + top) / 2};
        break;
      }
    }
  }
  return centres;
}

// The best uniform scale and shift (y down) of Graphviz's points onto ours.
struct Fit {
  Point theirMean, ourMean;
  double scale = 1;

  Point operator()(const Point& g) const {
    return {ourMean.x + scale * (g.x - theirMean.x), ourMean.y - scale * (g.y - theirMean.y)};
  }
};

// The centres of ours after the best uniform scale and shift (y down) onto
// Graphviz's: the largest distance left, in pixels.
// worstId: the node that lies farthest; fit: the scale and shift.
double largestMisfit(const std::map<std::string, Point>& ours,
                     const std::map<std::string, Point>& theirs, std::string& worstId, Fit& fit) {
  std::vector<std::pair<Point, Point>> pairs; // (Graphviz, ours)
  std::vector<std::string> ids;
  for (const auto& [id, p] : theirs)
    if (const auto found = ours.find(id); found != ours.end()) {
      pairs.push_back({p, found->second});
      ids.push_back(id);
    }
  EXPECT_EQ(pairs.size(), theirs.size()) << "every node is drawn";
  Point mg, mo;
  for (const auto& [g, o] : pairs) {
    mg.x += g.x / pairs.size();
    mg.y += g.y / pairs.size();
    mo.x += o.x / pairs.size();
    mo.y += o.y / pairs.size();
  }
  double along = 0, squares = 0;
  for (const auto& [g, o] : pairs) {
    along += (g.x - mg.x) * (o.x - mo.x) - (g.y - mg.y) * (o.y - mo.y);
    squares += (g.x - mg.x) * (g.x - mg.x) + (g.y - mg.y) * (g.y - mg.y);
  }
  const double scale = squares > 0 ? along / squares : 1;
  EXPECT_GT(scale, 0);
  fit = {mg, mo, scale};
  double worst = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [g, o] = pairs[i];
    const Point mapped = fit(g);
    const double misfit = std::hypot(mapped.x - o.x, mapped.y - o.y);
    if (misfit > worst) {
      worst = misfit;
      worstId = ids[i];
    }
  }
  return worst;
}

// text without its graph's "ratio" and "size", which make Graphviz stretch
// the drawing to a page: the picture is fitted to --size instead.
std::string withoutPageFit(const std::string& text) {
  static const std::regex page(R"re(([\[\s,;])(ratio|size)\s*=\s*("[^"]*"|[A-Za-z0-9.]+))re");
  return std::regex_replace(text, page, "$1removed=1");
}

// Each cluster box Graphviz draws, after the fit of the node centres: the
// largest distance of one of its sides from ours, in pixels. worstId: the
// cluster farthest off (or missing).
double largestClusterMisfit(const std::map<std::string, Box>& ours,
                            const std::map<std::string, Box>& theirs, const Fit& fit,
                            std::string& worstId) {
  double worst = 0;
  for (const auto& [id, box] : theirs) {
    const auto found = ours.find(id);
    if (found == ours.end()) {
      worstId = id + " (not drawn)";
      return 1e300;
    }
    // y turns over: Graphviz's lowest y is our greatest.
    const Point low = fit({box.low.x, box.high.y}), high = fit({box.high.x, box.low.y});
    const Box& our = found->second;
    const double misfit =
        std::max({std::fabs(low.x - our.low.x), std::fabs(low.y - our.low.y),
                  std::fabs(high.x - our.high.x), std::fabs(high.y - our.high.y)});
    if (misfit > worst) {
      worst = misfit;
      worstId = id;
    }
  }
  return worst;
}

TEST_P(DotExampleTest, NodeCentresAndClusterBoxesAgreeWithNeato) {
  const RunResult laid = runProgram("dot", {"-Tdot", input().string()}, folder.path);
  ASSERT_EQ(laid.status, 0) << laid.err;
  writeText(folder.path / "pos.gv", withoutPageFit(laid.out));
  const RunResult neato = runProgram("neato", {"-n2", "-Tjson", "pos.gv"}, folder.path);
  ASSERT_EQ(neato.status, 0) << neato.err;
  const RunResult ours = runRender({"pos.gv", "-o", "out.svg", "--size", "1000x1000"}, folder.path);
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::map<std::string, Point> theirs = graphvizCentres(neato.out);
  if (theirs.size() < 2)
    GTEST_SKIP() << "fewer than two nodes: no scale to fit";
  const std::string svg = readText(folder.path / "out.svg");
  std::string worst;
  Fit fit;
  EXPECT_LE(largestMisfit(svgCentres(svg), theirs, worst, fit), 1.0) << worst;
  std::string worstCluster;
  EXPECT_LE(largestClusterMisfit(svgBoxes(svg, "cluster"), graphvizClusters(neato.out), fit,
                                 worstCluster),
            1.0)
      << worstCluster;
}

INSTANTIATE_TEST_SUITE_P(Graphviz, DotExampleTest, testing::ValuesIn(exampleGraphs()), rowName);

// A directed DOT graph without positions, told by its content (a name that
// says nothing, or standard input), is laid out by dot: a chain runs
// straight down, each link's target below its source.
TEST(DotInput, DirectedGraphByContentIsLaidOutInRanks) {
  TemporaryFolder folder;
  writeText(folder.path / "chain.txt", "/* a chain */ digraph { a -> b -> c; a -> c }");
  const RunResult named = runRender({"chain.txt", "-o", "named.svg"}, folder.path);
  ASSERT_EQ(named.status, 0) << named.err;
  const RunResult piped = runProgram(
      "sh", {"-c", std::string("'") + QVL_RENDER_EXECUTABLE + "' - -o piped.svg < chain.txt"},
      folder.path);
  ASSERT_EQ(piped.status, 0) << piped.err;
  for (const char* svg : {"named.svg", "piped.svg"}) {
    const std::map<std::string, Point> at = svgCentres(readText(folder.path / svg));
    ASSERT_EQ(at.size(), 3u) << svg;
    EXPECT_LT(at.at("node-a").y, at.at("node-b").y) << svg;
    EXPECT_LT(at.at("node-b").y, at.at("node-c").y) << svg;
  }
  EXPECT_EQ(readText(folder.path / "named.svg"), readText(folder.path / "piped.svg"));
}

// An edge with dir=both ends in an arrowhead at both nodes, one with
// dir=none in none, in the SVG (filled paths in the edges' group) as in
// every output, which all take the edges from one drawing.
TEST(DotInput, ArrowheadsAtTheEndsTheEdgesAsk) {
  TemporaryFolder folder;
  writeText(folder.path / "arrows.gv", R"(digraph {
    a [pos="0,0"]; b [pos="200,0"]; c [pos="0,100"]; d [pos="200,100"];
    a -> b [dir=both]; c -> d [dir=none] })");
  const RunResult run = runRender({"arrows.gv", "-o", "out.svg"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readText(folder.path / "out.svg");
  const std::size_t edges = svg.find("<g class=\"edges\"");
  ASSERT_NE(edges, std::string::npos);
  const std::string group = svg.substr(edges, svg.find("</g>", edges) - edges);
  const std::regex arrowhead(R"re(<path d="[^"]*Z" fill=)re");
  EXPECT_EQ(std::distance(std::sregex_iterator(group.begin(), group.end(), arrowhead),
                          std::sregex_iterator()),
            2);
}

// Two positioned clusters without bb: a yellow one holding two white
// nodes, and inside the picture's other half one with a red border alone.
const char* const kClusters = R"(digraph {
  node [style=filled, fillcolor=white, width=1, height=0.5, label=""];
  subgraph cluster_yellow { style=filled; fillcolor=yellow; color=black; label=Ylabel;
    a [pos="0,0"]; b [pos="200,0"] }
  subgraph cluster_red { color=red; penwidth=3; c [pos="100,-150"] }
  a -> b
})";

// The box of the pixels of colour within tolerance, as a Box (y down).
Box colourBox(const qvl::PngImage& picture, std::array<int, 3> colour) {
  Box box{{1e300, 1e300}, {-1e300, -1e300}};
  for (unsigned y = 0; y < picture.height; ++y)
    for (unsigned x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.at(x, y);
      if (std::abs(p[0] - colour[0]) < 40 && std::abs(p[1] - colour[1]) < 40 &&
          std::abs(p[2] - colour[2]) < 40) {
        box.low = {std::min(box.low.x, double(x)), std::min(box.low.y, double(y))};
        box.high = {std::max(box.high.x, x + 1.0), std::max(box.high.y, y + 1.0)};
      }
    }
  return box;
}

class DotClusterOutputTest : public testing::TestWithParam<const char*> {
protected:
  TemporaryFolder folder;
};

// A cluster without bb is its nodes' box grown by Graphviz's 8-point
// margin; the PNG, and the SVG and PDF rasterised by rsvg-convert and
// pdftoppm, fill it beneath its nodes and edges, border it, and show its
// label (as text in the vector outputs).
TEST_P(DotClusterOutputTest, DrawsTheBoxesBeneathTheNodes) {
  writeText(folder.path / "in.gv", kClusters);
  const std::string format = GetParam();
  for (const std::string& out : {std::string("out.svg"), "out." + format}) {
    const RunResult run = runRender({"in.gv", "-o", out, "--size", "400x400"}, folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string svg = readText(folder.path / "out.svg");
  const std::map<std::string, Box> clusters = svgBoxes(svg, "cluster");
  ASSERT_EQ(clusters.size(), 2u) << svg;
  const Box yellow = clusters.at("cluster-cluster_5f_yellow");
  const std::map<std::string, Point> centres = svgCentres(svg);
  const double pixelsPerPoint = (centres.at("node-b").x - centres.at("node-a").x) / 200;
  EXPECT_NEAR(yellow.high.x - yellow.low.x, (200 + 72 + 16) * pixelsPerPoint, 0.1);
  EXPECT_NEAR(yellow.high.y - yellow.low.y, (36 + 16) * pixelsPerPoint, 0.1);

  RunResult raster;
  if (format == "svg")
    raster = runProgram("rsvg-convert", {"out.svg", "-o", "raster.png"}, folder.path);
  else if (format == "pdf")
    raster = runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "raster"},
                        folder.path);
  else
    raster = runProgram("cp", {"out.png", "raster.png"}, folder.path);
  ASSERT_EQ(raster.status, 0) << raster.err;
  const qvl::PngImage picture = qvl::PngImage::load((folder.path / "raster.png").string());
  const Box drawn = colourBox(picture, {255, 255, 0});
  for (const auto& [got, expected] : {std::pair{drawn.low.x, yellow.low.x},
                                      {drawn.low.y, yellow.low.y},
                                      {drawn.high.x, yellow.high.x},
                                      {drawn.high.y, yellow.high.y}})
    EXPECT_NEAR(got, expected, 1.5) << format;
  // The nodes lie over the fill, white.
  const Point a = centres.at("node-a");
  const uint8_t* node = picture.at(unsigned(a.x), unsigned(a.y));
  EXPECT_GT(node[2], 200) << "a white node over the yellow fill";
  // The red cluster is a border alone: red on its side, its middle clear.
  const Box red = clusters.at("cluster-cluster_5f_red");
  const uint8_t* side = picture.at(unsigned(red.low.x), unsigned((red.low.y + red.high.y) / 2));
  EXPECT_GT(side[0], 200);
  EXPECT_LT(side[1], 80);
  const uint8_t* middle =
      picture.at(unsigned((red.low.x + red.high.x) / 2), unsigned(red.low.y + 3));
  EXPECT_GT(middle[1], 200) << "not filled";
  if (format == "pdf") {
    const RunResult text = runProgram("pdftotext", {"out.pdf", "-"}, folder.path);
    EXPECT_NE(text.out.find("Ylabel"), std::string::npos) << text.out;
  }
  if (format == "svg") {
    EXPECT_NE(svg.find(">Ylabel<"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DotClusterOutputTest, testing::Values("png", "svg", "pdf"));

// A positionless graph is laid out; the clusters' boxes then hold their
// nodes, whatever bb the file gave for its old positions.
TEST(DotInput, LaidOutClustersHoldTheirNodes) {
  TemporaryFolder folder;
  writeText(folder.path / "in.gv", R"(digraph {
    subgraph cluster_x { bb="0,0,1,1"; a -> b -> c }
    d -> a })");
  const RunResult run = runRender({"in.gv", "-o", "out.svg"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readText(folder.path / "out.svg");
  const Box box = svgBoxes(svg, "cluster").at("cluster-cluster_5f_x");
  const std::map<std::string, Box> nodes = svgBoxes(svg, "node");
  for (const char* id : {"node-a", "node-b", "node-c"}) {
    const Box& n = nodes.at(id);
    EXPECT_TRUE(box.low.x < n.low.x && n.high.x < box.high.x && box.low.y < n.low.y &&
                n.high.y < box.high.y)
        << id;
  }
  const Box& d = nodes.at("node-d");
  EXPECT_FALSE(box.low.y < d.low.y && d.high.y < box.high.y) << "d lies outside";
}

// The nodes' ids (as svgId gives them) that each cluster of a DOT file
// holds, nested ones' members included, by the cluster's SVG id, as dot
// -Tjson tells them.
std::map<std::string, std::vector<std::string>> graphvizMembers(const std::string& json) {
  const nlohmann::json graph = nlohmann::json::parse(json);
  const nlohmann::json& objects = graph.at("objects");
  std::map<std::string, std::vector<std::string>> members;
  for (const nlohmann::json& object : objects)
    if (object.contains("bb"))
      for (const nlohmann::json& node : object.value("nodes", nlohmann::json::array()))
        members[svgId(object["name"], "cluster-")].push_back(
            svgId(objects.at(node.get<std::size_t>())["name"]));
  return members;
}

// Each cluster label's box in the SVG (y down), by its text: the run starts
// at x, its baseline at y; DejaVu Sans' letters are at most 0.7 em wide on
// average, and it reaches 0.8 em above and 0.25 em below the baseline.
std::map<std::string, Box> svgLabelBoxes(const std::string& svg) {
  std::map<std::string, Box> boxes;
  const std::regex text(
      R"re(<text xml:space="preserve" x="([-0-9.]+)" y="([-0-9.]+)"[^>]*font-size="([0-9.]+)"[^>]*>([^<]*)</text>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
       ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), size = std::stod((*it)[3]);
    const std::string words = (*it)[4];
    boxes[words] = {{x, y - 0.8 * size}, {x + 0.7 * size * double(words.size()), y + 0.25 * size}};
  }
  return boxes;
}

bool overlap(const Box& a, const Box& b) {
  return a.low.x < b.high.x && b.low.x < a.high.x && a.low.y < b.high.y && b.low.y < a.high.y;
}

bool holds(const Box& outer, const Box& inner) {
  return outer.low.x <= inner.low.x && inner.high.x <= outer.high.x && outer.low.y <= inner.low.y &&
         inner.high.y <= outer.high.y;
}

struct ClusterLayoutCase {
  const char* name;
  const char* text;                // DOT text, or an example graph's path
  const char* sizes;               // statements added to the graph: Graphviz's own node sizes
  std::vector<const char*> labels; // the clusters' labels
};
using qvl::test::PrintTo;

const ClusterLayoutCase kClusterLayouts[] = {
    // Graphviz grows start and end to fit their labels, which the DOT
    // reader does not do: they are given the sizes Graphviz gives them.
    {"clust4",
     "directed/clust4.gv",
     "start [fixedsize=true, width=1.3021]; end [fixedsize=true, width=0.59722, height=0.59722]",
     {"process #1", "process #2"}},
    {"clust", "directed/clust.gv", "", {"hello world", "MSDOT"}},
    // Nested clusters, a label at the bottom on the right, a node in none.
    {"nested",
     R"(digraph {
       subgraph cluster_outer { label="outer"; a -> b;
         subgraph cluster_inner { label="inner"; labelloc=b; labeljust=r; c -> d } }
       b -> e; d -> e })",
     "",
     {"outer", "inner"}},
};

class DotClusterLayoutTest : public testing::TestWithParam<ClusterLayoutCase> {};

// A positionless DOT file with clusters is laid out by dot with its clusters:
// their boxes and the nodes' centres agree with what dot itself makes of the
// file, each box holds exactly its members, and no label covers a node.
TEST_P(DotClusterLayoutTest, BoxesAndLabelsComeOutAsDotLaysThemOut) {
  const ClusterLayoutCase& c = GetParam();
  TemporaryFolder folder;
  std::string text = std::strchr(c.text, '{') ? c.text : readText(kExamples / c.text);
  text.insert(text.rfind('}'), std::string(c.sizes) + "\n");
  writeText(folder.path / "in.gv", withoutPageFit(text));
  const RunResult dot = runProgram("dot", {"-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(dot.status, 0) << dot.err;
  const RunResult ours = runRender({"in.gv", "-o", "out.svg", "--size", "1000x1000"}, folder.path);
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::string svg = readText(folder.path / "out.svg");

  const std::map<std::string, Box> nodes = svgBoxes(svg, "node");
  const std::map<std::string, Box> clusters = svgBoxes(svg, "cluster");
  std::string worst;
  Fit fit;
  EXPECT_LE(largestMisfit(svgCentres(svg), graphvizCentres(dot.out), worst, fit), 1.0) << worst;
  EXPECT_LE(largestClusterMisfit(clusters, graphvizClusters(dot.out), fit, worst), 1.0) << worst;

  const std::map<std::string, std::vector<std::string>> members = graphvizMembers(dot.out);
  ASSERT_EQ(members.size(), clusters.size());
  for (const auto& [cluster, box] : clusters)
    for (const auto& [node, nodeBox] : nodes) {
      const std::vector<std::string>& held = members.at(cluster);
      const bool member = std::find(held.begin(), held.end(), node) != held.end();
      EXPECT_EQ(holds(box, nodeBox), member) << cluster << " and " << node;
      EXPECT_EQ(overlap(box, nodeBox), member) << cluster << " and " << node;
    }

  const std::map<std::string, Box> labels = svgLabelBoxes(svg);
  for (const char* label : c.labels) {
    ASSERT_TRUE(labels.contains(label)) << label;
    for (const auto& [node, nodeBox] : nodes)
      EXPECT_FALSE(overlap(labels.at(label), nodeBox)) << label << " covers " << node;
  }
}

// The points of each path of the SVG that matches pattern (its d
// attribute the first group), in the file's order.
std::vector<std::vector<Point>> svgPaths(const std::string& svg, const std::regex& pattern) {
  std::vector<std::vector<Point>> paths;
  const std::regex number(R"(-?[0-9.]+(e-?[0-9]+)?)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const std::string d = (*it)[1];
    std::vector<double> values;
    for (auto n = std::sregex_iterator(d.begin(), d.end(), number); n != std::sregex_iterator();
         ++n)
      values.push_back(std::stod(n->str()));
    std::vector<Point>& points = paths.emplace_back();
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
      points.push_back({values[i], values[i + 1]});
  }
  return paths;
}

// Whether p lies inside the polygon (even-odd rule).
bool inside(const std::vector<Point>& polygon, const Point& p) {
  bool in = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      in = !in;
  }
  return in;
}

double distanceTo(const std::vector<Point>& polygon, const Point& p) {
  double least = 1e300;
  for (const Point& q : polygon)
    least = std::min(least, std::hypot(q.x - p.x, q.y - p.y));
  return least;
}

// dot's routes are kept: every edge line goes around the nodes between its
// ends (on clust4.gv a3 -> a0 bends around a1 and a2) instead of running
// straight through them.
TEST_P(DotClusterLayoutTest, EdgesFollowDotsRoutesAroundTheNodes) {
  const ClusterLayoutCase& c = GetParam();
  TemporaryFolder folder;
  std::string text = std::strchr(c.text, '{') ? c.text : readText(kExamples / c.text);
  writeText(folder.path / "in.gv", withoutPageFit(text));
  const RunResult ours = runRender({"in.gv", "-o", "out.svg", "--size", "1000x1000"}, folder.path);
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::string svg = readText(folder.path / "out.svg");
  const std::vector<std::vector<Point>> nodes =
      svgPaths(svg, std::regex(R"re(<g class="node" id="[^"]*"><path d="([^"]*)")re"));
  // Edge lines are stroked and open; arrowheads are closed and filled.
  const std::vector<std::vector<Point>> lines =
      svgPaths(svg, std::regex(R"re(<path d="([^"Z]*)" stroke=)re"));
  ASSERT_FALSE(nodes.empty());
  ASSERT_FALSE(lines.empty());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::vector<Point>& line = lines[l];
    // Its ends are the nodes nearest its first and last points.
    const auto nearest = [&](const Point& p) {
      std::size_t best = 0;
      for (std::size_t n = 1; n < nodes.size(); ++n)
        if (distanceTo(nodes[n], p) < distanceTo(nodes[best], p))
          best = n;
      return best;
    };
    const std::size_t from = nearest(line.front()), to = nearest(line.back());
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
      for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        const Point p{line[k].x + t * (line[k + 1].x - line[k].x),
                      line[k].y + t * (line[k + 1].y - line[k].y)};
        for (std::size_t n = 0; n < nodes.size(); ++n) {
          if (n != from && n != to) {
            ASSERT_FALSE(inside(nodes[n], p))
                << "line " << l << " crosses node " << n << " at " << p.x << "," << p.y;
          }
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, DotClusterLayoutTest, testing::ValuesIn(kClusterLayouts),
                         [](const testing::TestParamInfo<ClusterLayoutCase>& info) {
                           return std::string(info.param.name);
                         });

// The width in pixels of the dark pixels of a picture.
unsigned inkWidth(const qvl::PngImage& picture) {
  unsigned left = picture.width, right = 0;
  for (unsigned y = 0; y < picture.height; ++y)
    for (unsigned x = 0; x < picture.width; ++x)
      if (picture.at(x, y)[1] < 128) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  return right > left ? right - left : 0;
}

// A fontname picks the font fontconfig matches to it (Graphviz's
// PostScript names too) in every output; one that fontconfig does not know
// is the default font, with no error.
TEST(DotInput, FontNamesPickTheirFontsElseTheDefault) {
  TemporaryFolder folder;
  struct Case {
    const char* name;
    const char* fontname; // "" for none
  };
  const Case cases[] = {{"none", ""},
                        {"mono", "DejaVu Sans Mono"},
                        {"serif", "Times-Roman"},
                        {"unknown", "No Such Font"}};
  std::map<std::string, unsigned> widths;
  std::map<std::string, std::string> pictures;
  for (const Case& c : cases) {
    const std::string file = std::string(c.name) + ".gv";
    writeText(folder.path / file,
              std::string("graph { a [pos=\"0,0\", shape=plaintext, fontsize=40, "
                          "label=\"iiiiiiii\"") +
                  (*c.fontname != 0 ? std::string(", fontname=\"") + c.fontname + "\"" : "") +
                  "] }");
    for (const char* format : {"png", "svg", "pdf"}) {
      const RunResult run = runRender(
          {file, "-o", std::string(c.name) + "." + format, "--size", "600x200"}, folder.path);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    const std::string png = std::string(c.name) + ".png";
    pictures[c.name] = readText(folder.path / png);
    widths[c.name] = inkWidth(qvl::PngImage::load((folder.path / png).string()));
  }
  EXPECT_GT(widths["mono"], widths["none"] * 3 / 2) << "a monospaced i is wide";
  EXPECT_NE(pictures["serif"], pictures["none"]);
  EXPECT_EQ(pictures["unknown"], pictures["none"]) << "the default font";
  const std::pair<const char*, const char*> families[] = {{"none", "DejaVu Sans"},
                                                          {"mono", "DejaVu Sans Mono"},
                                                          {"serif", "DejaVu Serif"},
                                                          {"unknown", "DejaVu Sans"}};
  for (const auto& [name, family] : families) {
    const std::string svg = readText(folder.path / (std::string(name) + ".svg"));
    EXPECT_NE(svg.find(std::string("font-family=\"") + family + "\""), std::string::npos) << name;
    const RunResult fonts = runProgram("pdffonts", {std::string(name) + ".pdf"}, folder.path);
    std::string embedded = family;
    embedded.erase(std::remove(embedded.begin(), embedded.end(), ' '), embedded.end());
    EXPECT_NE(fonts.out.find("+" + embedded + " "), std::string::npos) << name << fonts.out;
  }
}

// fontconfig is asked for the first 64 distinct font names of a file: the
// labels of the names past them are in the default font.
TEST(DotInput, FontNamesPastTheFirstSixtyFourAreTheDefault) {
  TemporaryFolder folder;
  std::string text = "graph { node [shape=plaintext];\n";
  for (int i = 0; i < 64; ++i)
    text += "n" + std::to_string(i) + " [pos=\"" + std::to_string(i * 30) +
            ",0\", fontname=\"Unknown " + std::to_string(i) + "\"]\n";
  text += "late [pos=\"0,-30\", label=LATE, fontname=\"DejaVu Sans Mono\"]\n}\n";
  writeText(folder.path / "in.gv", text);
  const RunResult run = runRender({"in.gv", "-o", "out.svg", "--size", "2000x400"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readText(folder.path / "out.svg");
  const std::size_t late = svg.find(">LATE<");
  ASSERT_NE(late, std::string::npos) << svg.substr(0, 2000);
  const std::size_t family = svg.rfind("font-family=\"", late);
  EXPECT_EQ(svg.substr(family, 26), "font-family=\"DejaVu Sans\" ");
}

// Two labels of one picture in two fonts each draw their own font's
// glyphs: each half of the picture is that of the picture whose labels are
// all in that half's font.
TEST(DotInput, LabelsOfTwoFontsInOnePicture) {
  TemporaryFolder folder;
  const auto graph = [](const char* top, const char* bottom) {
    return std::string("graph { node [shape=plaintext, fontsize=40, label=\"iiiiiiii\"]; ") +
           "a [pos=\"0,0\", fontname=\"" + top + "\"]; b [pos=\"0,-300\", fontname=\"" + bottom +
           "\"] }";
  };
  const std::pair<const char*, std::string> files[] = {
      {"mixed", graph("DejaVu Sans Mono", "DejaVu Serif")},
      {"mono", graph("DejaVu Sans Mono", "DejaVu Sans Mono")},
      {"serif", graph("DejaVu Serif", "DejaVu Serif")}};
  std::map<std::string, qvl::PngImage> pictures;
  for (const auto& [name, text] : files) {
    writeText(folder.path / (std::string(name) + ".gv"), text);
    const RunResult run = runRender(
        {std::string(name) + ".gv", "-o", std::string(name) + ".png", "--size", "400x400"},
        folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
    pictures.emplace(name,
                     qvl::PngImage::load((folder.path / (std::string(name) + ".png")).string()));
  }
  const auto half = [](const qvl::PngImage& picture, bool top) {
    const std::size_t row = std::size_t(picture.width) * 4, rows = picture.height / 2;
    const auto begin = picture.pixels.begin() + std::ptrdiff_t(top ? 0 : rows * row);
    return std::vector<uint8_t>(begin, begin + std::ptrdiff_t(rows * row));
  };
  EXPECT_EQ(half(pictures.at("mixed"), true), half(pictures.at("mono"), true));
  EXPECT_EQ(half(pictures.at("mixed"), false), half(pictures.at("serif"), false));
  EXPECT_NE(half(pictures.at("mono"), true), half(pictures.at("serif"), true));
}

// A row of pixels' runs of ink (darker than mid grey on their green)
// between columns from and to.
int inkRuns(const qvl::PngImage& picture, unsigned row, unsigned from, unsigned to) {
  int runs = 0;
  bool inInk = false;
  for (unsigned x = from; x < to; ++x) {
    const bool ink = picture.at(x, row)[1] < 200 && picture.at(x, row)[3] > 128;
    runs += ink && !inInk;
    inInk = ink;
  }
  return runs;
}

// Dashed and dotted edges, node borders and cluster boxes, in every output:
// along each, the ink breaks into dashes of Graphviz's patterns (5 pixels
// on, 2 off; 1 on, 5 off), where a solid line is one run.
class DotLineStyleTest : public testing::TestWithParam<const char*> {
protected:
  TemporaryFolder folder;
};

TEST_P(DotLineStyleTest, DashesAlongTheLines) {
  // At 1 pixel a point: the picture is the graph's extent (600 x 300
  // points, the clusters' boxes) and its margin, 5% of 600 on every side.
  writeText(folder.path / "in.gv", R"(graph {
    node [shape=box, width=1, height=1, fixedsize=true, label="", color=black];
    subgraph cluster_solid { bb="0,200,600,300"; s [pos="300,250"] }
    subgraph cluster_dotted { bb="0,0,600,190"; style=dotted; color=black;
      a [pos="100,40", style=dashed]; b [pos="500,40", style=dotted]; c [pos="100,140"];
      d [pos="500,140"] }
    a -- b [style=dashed, color=black]; c -- d [color=black];
  })");
  const std::string format = GetParam();
  const RunResult run =
      runRender({"in.gv", "-o", std::string("out.") + format, "--size", "660x360"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  RunResult raster;
  raster.status = 0;
  if (format == "svg")
    raster = runProgram("rsvg-convert", {"out.svg", "-o", "out.png"}, folder.path);
  else if (format == "pdf")
    raster =
        runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "out"}, folder.path);
  ASSERT_EQ(raster.status, 0) << raster.err;
  const qvl::PngImage picture = qvl::PngImage::load((folder.path / "out.png").string());
  ASSERT_EQ(picture.width, 660u);
  // Scene point (x, y) in pixels.
  const auto column = [](double x) { return unsigned(30 + x); };
  const auto row = [](double y) { return unsigned(30 + 300 - y); };
  // The edges' rows, between their nodes (36 points wide each).
  const int dashedEdge = inkRuns(picture, row(40), column(150), column(450));
  EXPECT_NEAR(dashedEdge, 300 / 7, 4) << "a dashed edge: a dash every 7 pixels";
  EXPECT_EQ(inkRuns(picture, row(140), column(150), column(450)), 1) << "a solid edge";
  // The top sides of the dashed and dotted nodes.
  EXPECT_NEAR(inkRuns(picture, row(76), column(70), column(130)), 60 / 7, 2);
  EXPECT_NEAR(inkRuns(picture, row(76), column(470), column(530)), 60 / 6, 2);
  // The clusters' bottom sides.
  EXPECT_NEAR(inkRuns(picture, row(0), column(100), column(500)), 400 / 6, 5);
  EXPECT_EQ(inkRuns(picture, row(200), column(100), column(500)), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, DotLineStyleTest, testing::Values("png", "svg", "pdf"));

// A dash lies where the whole picture has it in any part of it drawn alone.
TEST(DotInput, DashesRunOnAcrossARegion) {
  TemporaryFolder folder;
  writeText(folder.path / "in.gv", R"(graph { node [shape=box, style=dotted];
    a [pos="0,0"]; b [pos="333,71"]; a -- b [style=dashed] })");
  RunResult run = runRender({"in.gv", "-o", "whole.png", "--size", "500x300"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  run = runRender({"in.gv", "-o", "part.png", "--size", "500x300", "--region", "123,67,211,97"},
                  folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage whole = qvl::PngImage::load((folder.path / "whole.png").string());
  const qvl::PngImage part = qvl::PngImage::load((folder.path / "part.png").string());
  ASSERT_EQ(part.width, 211u);
  int differing = 0;
  for (unsigned y = 0; y < part.height; ++y)
    for (unsigned x = 0; x < part.width; ++x)
      differing += std::memcmp(part.at(x, y), whole.at(x + 123, y + 67), 4) != 0;
  EXPECT_EQ(differing, 0);
}

// A node's peripheries past the first are outlines 4 points apart outside
// its border, as Graphviz draws them (neato -n2 -Tjson): each ring's box,
// over the innermost one's, grows as Graphviz's does.
TEST(DotInput, PeripheriesAreOutlinesFourPointsApart) {
  TemporaryFolder folder;
  writeText(folder.path / "in.gv", R"(graph { node [label="", fixedsize=true];
    a [pos="0,0!", shape=box, width=2, height=1, peripheries=3];
    b [pos="300,0!", shape=doublecircle, width=1];
    c [pos="600,0!", shape=box, width=1, height=1, peripheries=2, style=dashed] })");
  const RunResult neato = runProgram("neato", {"-n2", "-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(neato.status, 0) << neato.err;
  std::map<std::string, std::vector<double>> theirWidths; // of each outline, innermost first
  const nlohmann::json drawing = nlohmann::json::parse(neato.out);
  for (const nlohmann::json& object : drawing["objects"])
    for (const nlohmann::json& op : object["_draw_"]) {
      if (op.value("op", "") == "e")
        theirWidths[object["name"]].push_back(2 * op["rect"][2].get<double>());
      if (op.value("op", "") == "p") {
        double left = 1e300, right = -1e300;
        for (const nlohmann::json& p : op["points"]) {
          left = std::min(left, p[0].get<double>());
          right = std::max(right, p[0].get<double>());
        }
        theirWidths[object["name"]].push_back(right - left);
      }
    }
  const RunResult run = runRender({"in.gv", "-o", "out.svg", "--size", "900x300"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readText(folder.path / "out.svg");
  const std::regex group(R"re(<g class="node" id="node-([a-z])">(.*?)</g>)re");
  const std::regex path(R"re(<path d="([^"]*)"([^>]*)/>)re");
  const std::regex number(R"(-?[0-9.]+(e-?[0-9]+)?)");
  std::map<std::string, std::vector<double>> ourWidths;
  std::map<std::string, std::vector<bool>> dashed;
  for (auto g = std::sregex_iterator(svg.begin(), svg.end(), group); g != std::sregex_iterator();
       ++g) {
    const std::string body = (*g)[2];
    for (auto p = std::sregex_iterator(body.begin(), body.end(), path); p != std::sregex_iterator();
         ++p) {
      const std::string d = (*p)[1];
      double left = 1e300, right = -1e300;
      bool x = true;
      for (auto n = std::sregex_iterator(d.begin(), d.end(), number); n != std::sregex_iterator();
           ++n, x = !x)
        if (x) {
          left = std::min(left, std::stod(n->str()));
          right = std::max(right, std::stod(n->str()));
        }
      ourWidths[(*g)[1]].push_back(right - left);
      dashed[(*g)[1]].push_back((*p)[2].str().find("stroke-dasharray") != std::string::npos);
    }
  }
  for (const char* id : {"a", "b", "c"}) {
    const std::vector<double>& theirs = theirWidths[id];
    std::vector<double>& ours = ourWidths[id];
    if (std::string(id) == "c") {
      ASSERT_EQ(ours.size(), 3u) << "the fill, the dashed border, the dashed ring";
      EXPECT_EQ(dashed[id], (std::vector<bool>{false, true, true}));
      ours.erase(ours.begin());
    }
    ASSERT_EQ(ours.size(), theirs.size()) << id;
    for (std::size_t k = 1; k < ours.size(); ++k)
      EXPECT_NEAR(ours[k] / ours[0], theirs[k] / theirs[0], 0.01) << id << " outline " << k;
  }
}

// The box of what Graphviz draws of each node, in points, by node name,
// from a -Tjson drawing: the bounding box of its first ellipse or polygon.
std::map<std::string, Box> graphvizNodeBoxes(const std::string& json) {
  std::map<std::string, Box> boxes;
  const nlohmann::json graph = nlohmann::json::parse(json);
  for (const nlohmann::json& object : graph.value("objects", nlohmann::json::array())) {
    if (object.contains("bb"))
      continue; // a sub-graph
    for (const nlohmann::json& op : object.value("_draw_", nlohmann::json::array())) {
      const std::string kind = op.value("op", "");
      if (kind == "e" || kind == "E") {
        const double x = op["rect"][0], y = op["rect"][1], rx = op["rect"][2], ry = op["rect"][3];
        boxes[object["name"]] = {{x - rx, y - ry}, {x + rx, y + ry}};
        break;
      }
      if (kind == "p" || kind == "P") {
        Box box{{1e300, 1e300}, {-1e300, -1e300}};
        for (const nlohmann::json& p : op["points"]) {
          const double x = p[0].get<double>(), y = p[1].get<double>();
          box.low = {std::min(box.low.x, x), std::min(box.low.y, y)};
          box.high = {std::max(box.high.x, x), std::max(box.high.y, y)};
        }
        boxes[object["name"]] = box;
        break;
      }
    }
  }
  return boxes;
}

double widthOf(const Box& box) {
  return box.high.x - box.low.x;
}
double heightOf(const Box& box) {
  return box.high.y - box.low.y;
}

struct NodeSizeCase {
  const char* name;
  const char* attributes; // of node a
  double tolerance;       // relative, of width and height each
};

// Node a's width and height, in the inches of a reference square beside it,
// agree with Graphviz's drawing of the same node (neato -n2 -Tjson).
const NodeSizeCase kNodeSizes[] = {
    // A regular shape is as wide as it is high: the larger side when both
    // are set, the one set, else the smaller default.
    {"RegularBoxBothSet", "shape=box, regular=true, width=1, height=2, fixedsize=true", 0.01},
    {"RegularBoxNeitherSet", "shape=box, regular=true, fixedsize=true", 0.01},
    {"RegularYesWidthSet", "shape=hexagon, regular=yes, width=2, fixedsize=true", 0.01},
    {"RegularOneEllipse", "shape=ellipse, regular=1, height=1.5, fixedsize=true", 0.01},
    {"RegularPolygon", "shape=polygon, sides=5, regular=true, width=2, height=1, fixedsize=true",
     0.01},
    {"RegularFalseKeepsBoth", "shape=box, regular=false, width=2, height=1, fixedsize=true", 0.01},
    {"CircleBothSet", "shape=circle, width=2, height=1, fixedsize=true", 0.01},
    // A node not of fixed size grows to hold its label and margins, each
    // shape as Graphviz fits a label in it; Graphviz's font metrics differ
    // from ours by a few per cent.
    {"BoxHoldsItsLabel", "shape=box, label=\"a label that is rather long\"", 0.1},
    {"EllipseHoldsItsLabel", "label=\"a label that is rather long\"", 0.1},
    {"HexagonHoldsItsLabel", "shape=hexagon, label=\"a label that is rather long\"", 0.1},
    {"DiamondHoldsItsLabel", "shape=diamond, label=\"a label that is rather long\"", 0.1},
    {"CircleHoldsItsLabel", "shape=circle, label=\"a label that is rather long\"", 0.1},
    {"RegularBoxHoldsItsLabel", "shape=box, regular=true, label=\"a rather long label\"", 0.1},
    {"LinesBreakAtEveryLineEnd", "shape=box, label=\"one\\nlabel of\\lfour\\rlines\"", 0.15},
    {"EllipseOfManyLinesGrowsInHeight", "label=\"a\\nb\\nc\\nd\\ne\"", 0.15},
    {"MarginGiven", "shape=box, margin=\"0.5,0.3\", label=\"a label that is rather long\"", 0.1},
    {"OneMarginBothWays", "shape=box, margin=0.4, label=\"a label\"", 0.1},
    {"LargerFont", "shape=box, fontsize=30, label=\"a label that is rather long\"", 0.1},
    {"NamedFont", "shape=box, fontname=\"DejaVu Sans Mono\", label=\"a rather long label\"", 0.1},
    {"LargerThanTheLabelKeepsItsSize", "shape=box, width=4, height=2, label=\"short\"", 0.01},
    {"FixedSizeKeepsItsSize", "shape=box, fixedsize=true, label=\"a label that is rather long\"",
     0.01},
};

class DotNodeSizeTest : public testing::TestWithParam<NodeSizeCase> {};

TEST_P(DotNodeSizeTest, AgreesWithGraphviz) {
  TemporaryFolder folder;
  writeText(folder.path / "in.gv",
            std::string("graph { node [label=\"\"]; "
                        "ref [pos=\"0,0!\", shape=box, fixedsize=true, width=1, height=1]; "
                        "a [pos=\"300,0!\", ") +
                GetParam().attributes + "] }");
  const RunResult neato = runProgram("neato", {"-n2", "-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(neato.status, 0) << neato.err;
  const RunResult run = runRender({"in.gv", "-o", "out.svg", "--size", "900x600"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, Box> theirs = graphvizNodeBoxes(neato.out);
  const std::map<std::string, Box> ours = svgBoxes(readText(folder.path / "out.svg"), "node");
  ASSERT_TRUE(ours.contains("node-ref") && ours.contains("node-a"));
  const Box& ref = ours.at("node-ref");
  const Box& a = ours.at("node-a");
  const double theirWidth = widthOf(theirs.at("a")) / widthOf(theirs.at("ref"));
  const double theirHeight = heightOf(theirs.at("a")) / heightOf(theirs.at("ref"));
  EXPECT_NEAR(widthOf(a) / widthOf(ref), theirWidth, GetParam().tolerance * theirWidth);
  EXPECT_NEAR(heightOf(a) / heightOf(ref), theirHeight, GetParam().tolerance * theirHeight);
}

INSTANTIATE_TEST_SUITE_P(Graphviz, DotNodeSizeTest, testing::ValuesIn(kNodeSizes),
                         qvl::test::RowName());

// Graphviz's examples with long labels, without the sizes dot gives their
// nodes: each node's width, after the fit of the node centres, is the width
// dot gives it, within Graphviz's and our font metrics' difference.
class DotLabelSizeTest : public DotExampleTest {};

TEST_P(DotLabelSizeTest, NodesHoldTheirLabelsAsDotsDo) {
  const RunResult laid = runProgram("dot", {"-Tdot", input().string()}, folder.path);
  ASSERT_EQ(laid.status, 0) << laid.err;
  static const std::regex sizes(R"re(([\[\s,;])(width|height)\s*=\s*("[^"]*"|[0-9.]+))re");
  writeText(folder.path / "pos.gv",
            std::regex_replace(withoutPageFit(laid.out), sizes, "$1removed=1"));
  const RunResult dot = runProgram("dot", {"-Tjson", input().string()}, folder.path);
  ASSERT_EQ(dot.status, 0) << dot.err;
  const RunResult ours = runRender({"pos.gv", "-o", "out.svg", "--size", "2000x2000"}, folder.path);
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::string svg = readText(folder.path / "out.svg");
  std::string worstCentre;
  Fit fit;
  largestMisfit(svgCentres(svg), graphvizCentres(dot.out), worstCentre, fit);
  const std::map<std::string, Box> boxes = svgBoxes(svg, "node");
  double sum = 0, worst = 0;
  std::size_t count = 0;
  std::string worstId;
  const nlohmann::json drawing = nlohmann::json::parse(dot.out);
  for (const nlohmann::json& object : drawing["objects"]) {
    if (object.contains("bb") || !object.contains("width"))
      continue;
    const auto found = boxes.find(svgId(object["name"]));
    ASSERT_NE(found, boxes.end()) << object["name"];
    const double theirs = std::stod(object["width"].get<std::string>()) * 72;
    const double difference = std::fabs(widthOf(found->second) / fit.scale - theirs) / theirs;
    sum += difference;
    ++count;
    if (difference > worst) {
      worst = difference;
      worstId = object["name"];
    }
  }
  ASSERT_GT(count, 0u);
  EXPECT_LE(sum / double(count), 0.05) << "mean relative width difference";
  EXPECT_LE(worst, 0.1) << worstId;
}

INSTANTIATE_TEST_SUITE_P(Graphviz, DotLabelSizeTest,
                         testing::Values("directed/unix.gv", "directed/clust4.gv",
                                         "directed/states.gv"),
                         rowName);

TEST(DotInput, SyntaxErrorIsOneLineAndNoPicture) {
  TemporaryFolder folder;
  writeText(folder.path / "bad.gv", "digraph {\n  a -> ;\n}\n");
  const RunResult run = runRender({"bad.gv", "-o", "out.png"}, folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: bad.gv:2:8: syntax error near ';'\n");
  EXPECT_FALSE(fs::exists(folder.path / "out.png"));
}

// The dark pixels of a picture, within their bounding box, sampled on a
// SIDE x SIDE grid: the shape whatever its scale and place.
constexpr int SIDE = 96;
std::vector<bool> inkShape(const qvl::PngImage& picture) {
  const auto dark = [&](unsigned x, unsigned y) {
    const uint8_t* p = &picture.pixels[(std::size_t(y) * picture.width + x) * 4];
    return p[3] > 128 && p[0] + p[1] + p[2] < 3 * 100;
  };
  unsigned left = picture.width, right = 0, top = picture.height, bottom = 0;
  for (unsigned y = 0; y < picture.height; ++y)
    for (unsigned x = 0; x < picture.width; ++x)
      if (dark(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  std::vector<bool> shape(SIDE * SIDE);
  if (left > right)
    return shape;
  for (int j = 0; j < SIDE; ++j)
    for (int i = 0; i < SIDE; ++i)
      shape[j * SIDE + i] = dark(left + unsigned((i + 0.5) * (right - left + 1) / SIDE),
                                 top + unsigned((j + 0.5) * (bottom - top + 1) / SIDE));
  return shape;
}

double intersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : double(both) / double(either);
}

struct ShapeCase {
  const char* name;
  const char* attributes;
};

const ShapeCase kShapes[] = {
    {"Box", "shape=box"},
    {"Ellipse", "shape=ellipse"},
    {"Circle", "shape=circle"},
    {"Triangle", "shape=triangle"},
    {"Diamond", "shape=diamond"},
    {"Trapezium", "shape=trapezium"},
    {"Parallelogram", "shape=parallelogram"},
    {"House", "shape=house"},
    {"Pentagon", "shape=pentagon"},
    {"Hexagon", "shape=hexagon"},
    {"Septagon", "shape=septagon"},
    {"Octagon", "shape=octagon"},
    {"InvTriangle", "shape=invtriangle"},
    {"InvTrapezium", "shape=invtrapezium"},
    {"InvHouse", "shape=invhouse"},
    {"Mdiamond", "shape=Mdiamond"},
    {"Msquare", "shape=Msquare"},
    {"Star", "shape=star"},
    {"Cylinder", "shape=cylinder"},
    {"Note", "shape=note"},
    {"Tab", "shape=tab"},
    {"Folder", "shape=folder"},
    {"Box3d", "shape=box3d"},
    {"Component", "shape=component"},
    {"PolygonTurned", "shape=polygon, sides=3, orientation=30"},
    {"PolygonSkewed", "shape=polygon, sides=4, skew=0.5"},
    {"PolygonDistorted", "shape=polygon, sides=5, distortion=0.6"},
    {"PolygonAllAtOnce", "shape=polygon, sides=7, skew=-0.3, distortion=-0.4, orientation=15"},
};

class DotShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(DotShapeTest, CoversWhatGraphvizDraws) {
  TemporaryFolder folder;
  writeText(folder.path / "shape.gv",
            std::string("graph { node [style=filled, fillcolor=black, color=black, fixedsize=true, "
                        "width=2, height=1.4, label=\"\"]; a [pos=\"0,0!\", ") +
                GetParam().attributes + "] }");
  const RunResult theirs =
      runProgram("neato", {"-n2", "-Tpng", "shape.gv", "-o", "theirs.png"}, folder.path);
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  const RunResult ours =
      runRender({"shape.gv", "-o", "ours.png", "--size", "300x300"}, folder.path);
  ASSERT_EQ(ours.status, 0) << ours.err;
  const double iou =
      intersectionOverUnion(inkShape(qvl::PngImage::load((folder.path / "theirs.png").string())),
                            inkShape(qvl::PngImage::load((folder.path / "ours.png").string())));
  EXPECT_GE(iou, 0.9) << GetParam().attributes;
}

INSTANTIATE_TEST_SUITE_P(Graphviz, DotShapeTest, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
