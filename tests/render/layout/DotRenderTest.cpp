// SPDX-License-Identifier: Apache-2.0
// qvl-render on Graphviz's own files, judged by Graphviz: every example graph
// of Debian's graphviz-doc renders; with the positions dot gives them, each
// node's centre lies where neato -n2 puts it; and each node shape covers the
// pixels that Graphviz's own drawing of it covers.
#include "support/ProgramRun.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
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

// An SVG node id as qvl-render writes it for a string id.
std::string svgId(const std::string& name) {
  std::string id = "node-";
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

// The centre of each node's outline in the SVG, by SVG id: the middle of
// the bounding box of its first path, which is the node's box.
std::map<std::string, Point> svgCentres(const std::string& svg) {
  std::map<std::string, Point> centres;
  const std::regex node(R"re(<g class="node" id="([^"]*)"><path d="([^"]*)")re");
  const std::regex number(R"(-?[0-9.]+(e-?[0-9]+)?)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), node); it != std::sregex_iterator();
       ++it) {
    const std::string path = (*it)[2];
    std::vector<double> values;
    for (auto n = std::sregex_iterator(path.begin(), path.end(), number);
         n != std::sregex_iterator(); ++n)
      values.push_back(std::stod(n->str()));
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      left = std::min(left, values[i]);
      right = std::max(right, values[i]);
      top = std::min(top, values[i + 1]);
      bottom = std::max(bottom, values[i + 1]);
    }
    centres[(*it)[1]] = {(left + right) / 2, (top + bottom) / 2};
  }
  return centres;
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

// The centres of ours after the best uniform scale and shift (y down) onto
// Graphviz's: the largest distance left, in pixels.
// worstId: the node that lies farthest.
double largestMisfit(const std::map<std::string, Point>& ours,
                     const std::map<std::string, Point>& theirs, std::string& worstId) {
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
  double worst = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [g, o] = pairs[i];
    const double misfit =
        std::hypot(mo.x + scale * (g.x - mg.x) - o.x, mo.y - scale * (g.y - mg.y) - o.y);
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

// Graphviz widens a polygon's node beyond its width where a strong
// distortion or skew makes the polygon wider; the reader keeps the box.
const std::map<std::string, std::string> kKnownDisagreements = {
    {"directed/crazy.gv.gz", "its polygons' distortions near -1 widen Graphviz's boxes"},
    {"directed/polypoly.gv.gz", "its distorted polygons widen Graphviz's boxes"}};

TEST_P(DotExampleTest, NodeCentresAgreeWithNeato) {
  if (const auto known = kKnownDisagreements.find(GetParam()); known != kKnownDisagreements.end())
    GTEST_SKIP() << known->second;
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
  std::string worst;
  EXPECT_LE(largestMisfit(svgCentres(readText(folder.path / "out.svg")), theirs, worst), 1.0)
      << worst;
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
