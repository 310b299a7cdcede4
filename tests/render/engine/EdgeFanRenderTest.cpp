// SPDX-License-Identifier: Apache-2.0
// Edges that share their nodes, and loops, as qvl-render draws them in each
// output: the PNG as it is, the SVG through rsvg-convert and the PDF through
// pdftoppm. Parallel edges (and a->b beside b->a) must leave background
// between them, symmetric about the straight line, and end on the outlines;
// a loop must ink pixels outside its node and none inside it. The nodes are
// transparent squares without a border, so that any edge pixel inside them
// shows.
#include "support/ProgramRun.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include "ViewFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using qvl::test::PrintTo;
using qvl::test::RowName;
namespace fs = std::filesystem;

constexpr int kWidth = 400, kHeight = 200;

struct Node {
  const char* id;
  double x, y;
};

// A document of transparent 2 x 2 squares (unlinked ones make room around
// the others) and red links, "directed" as
// given; links as JSON objects.
std::string squares(const std::vector<Node>& nodes, const std::string& links, bool directed) {
  std::string text = std::string("{\"directed\": ") + (directed ? "true" : "false") +
                     ", \"defaults\": {\"viewColor\": [0, 0, 0, 0], \"viewBorderWidth\": 0, "
                     "\"viewSize\": [2, 2, 1], \"viewCoords\": \"((0,0,0), (1,0,0), (1,1,0), "
                     "(0,1,0))\", \"links\": {\"viewColor\": \"#ff0000\"}},\n\"nodes\": [";
  for (size_t i = 0; i < nodes.size(); ++i)
    text += std::string(i > 0 ? ", " : "") + "{\"id\": \"" + nodes[i].id + "\", \"viewLayout\": [" +
            std::to_string(nodes[i].x) + ", " + std::to_string(nodes[i].y) + ", 0]}";
  return text + "],\n\"links\": [" + links + "]}";
}

class EdgeFanRenderTest : public testing::Test {
protected:
  // The picture of json drawn as output's format (.png, .svg or .pdf).
  PngImage render(const std::string& json, const std::string& output) {
    writeText(folder.path / "in.json", json);
    const RunResult run = runRender({"in.json", "-o", output, "--size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "--background", "#ffffff"},
                                    folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path extension = fs::path(output).extension();
    RunResult raster;
    if (extension == ".svg")
      raster = runProgram("rsvg-convert", {output, "-o", "raster.png"}, folder.path);
    else if (extension == ".pdf")
      raster = runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", output, "raster"},
                          folder.path);
    else
      return PngImage::load((folder.path / output).string());
    EXPECT_EQ(raster.status, 0) << raster.err;
    return PngImage::load((folder.path / "raster.png").string());
  }

  // The view qvl-render fits to squares centred at nodes.
  void fit(const std::vector<Node>& nodes) {
    qvl::render::Extent extent;
    for (const Node& node : nodes) {
      extent.include(node.x - 1, node.y - 1);
      extent.include(node.x + 1, node.y + 1);
    }
    view = qvl::render::fitView(extent, kWidth, kHeight);
  }
  double column(double x) const { return (x - view.min.x) / (view.max.x - view.min.x) * kWidth; }
  double row(double y) const { return (view.max.y - y) / (view.max.y - view.min.y) * kHeight; }

  TemporaryFolder folder;
  qvl::render::PlaneBox view{};
};

bool inked(const PngImage& image, int x, int y) {
  const uint8_t* p = image.at(unsigned(x), unsigned(y));
  return std::min({p[0], p[1], p[2]}) < 215;
}

// The runs of inked rows of column x, each as its first and last row.
std::vector<std::pair<int, int>> inkRuns(const PngImage& image, int x) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < int(image.height); ++y)
    if (inked(image, x, y)) {
      if (!runs.empty() && runs.back().second == y - 1)
        runs.back().second = y;
      else
        runs.push_back({y, y});
    }
  return runs;
}

const char* const kOutputs[] = {"out.png", "out.svg", "out.pdf"};

struct FanCase {
  const char* name;
  std::string links;
  bool directed;
  size_t edges;
};

const FanCase kFans[] = {
    {"TwoParallel", R"({"source": "a", "target": "b"}, {"source": "a", "target": "b"})", false, 2},
    {"BothWaysDirected", R"({"source": "a", "target": "b"}, {"source": "b", "target": "a"})", true,
     2},
    {"BothWaysUndirected", R"({"source": "b", "target": "a"}, {"source": "a", "target": "b"})",
     false, 2},
    {"ThreeParallelDirected",
     R"({"source": "a", "target": "b"}, {"source": "a", "target": "b"}, {"source": "b", "target": "a"})",
     true, 3},
};

struct FanRow {
  std::string name;
  FanCase fan;
  std::string output;
};

std::vector<FanRow> fanRows() {
  std::vector<FanRow> rows;
  for (const FanCase& fan : kFans)
    for (const std::string output : kOutputs)
      rows.push_back({std::string(fan.name) + "_" + fs::path(output).extension().string().substr(1),
                      fan, output});
  return rows;
}

class FanTest : public EdgeFanRenderTest, public testing::WithParamInterface<FanRow> {};

const std::vector<Node> kPair = {{"a", 0, 0}, {"b", 10, 0}};

// Halfway between the squares, each edge is a run of its own, the runs
// FAN_SPACING (10) plus the line's width apart and laid out evenly about the
// straight line; near the ends they meet the outlines, not the centres.
TEST_P(FanTest, EdgesLeaveBackgroundBetweenThemAndEndOnTheOutlines) {
  const FanRow& row_ = GetParam();
  const PngImage image = render(squares(kPair, row_.fan.links, row_.fan.directed), row_.output);
  fit(kPair);
  const std::vector<std::pair<int, int>> runs = inkRuns(image, int(column(5)));
  ASSERT_EQ(runs.size(), row_.fan.edges) << "one run per edge, background between";
  const double axis = row(0);
  const auto middle = [&](size_t i) { return (runs[i].first + runs[i].second + 1) / 2.0; };
  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    EXPECT_GE(runs[i + 1].first - runs[i].second - 1, 6) << "background between edges " << i;
    EXPECT_NEAR(middle(i + 1) - middle(i), 11, 1.5) << "10 pixels plus the width apart";
  }
  EXPECT_NEAR(middle(0) + middle(runs.size() - 1), 2 * axis, 1.5) << "symmetric about the line";
  // Every edge pixel lies between the outlines (x = 1 and x = 9), none inside a square.
  int first = kWidth, last = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (inked(image, x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  EXPECT_NEAR(first, column(1), 1.5) << "from the source's outline";
  EXPECT_NEAR(last + 1, column(9), 1.5) << "to the target's outline (an arrowhead's tip)";
  if (row_.fan.directed) {
    // Each arrowhead is wider than its line 5 pixels back from its tip.
    int widest = 0;
    for (const auto& [top, bottom] : inkRuns(image, int(column(9)) - 5))
      widest = std::max(widest, bottom - top + 1);
    for (const auto& [top, bottom] : inkRuns(image, int(column(1)) + 5))
      widest = std::max(widest, bottom - top + 1);
    EXPECT_GE(widest, 4) << "arrowheads at the outlines";
  }
}

INSTANTIATE_TEST_SUITE_P(Fans, FanTest, testing::ValuesIn(fanRows()), RowName());

// Where a's loop must lie.
enum class Where {
  ABOVE,          // above a's centre
  LEFT,           // mostly left of a, none right of it
  NOT_RIGHT,      // none right of a, where the picture ends
  NOT_LEFT_CLOSE, // none in the narrow strip between a and its neighbour on the left
};

struct LoopCase {
  const char* name;
  std::vector<Node> nodes;
  std::string links;
  bool directed;
  Where where;
  int edgeSide = 1; // where a's edge runs along the axis: +1 right, -1 left
};

const LoopCase kLoops[] = {
    {"AloneGoesAbove",
     {{"a", 0, 0}, {"room", 12, 4}},
     R"({"source": "a", "target": "a"})",
     true,
     Where::ABOVE},
    {"AwayFromItsEdge",
     {{"a", 0, 0}, {"b", 10, 0}, {"room", -6, 0}},
     R"({"source": "a", "target": "b"}, {"source": "a", "target": "a"})",
     false,
     Where::LEFT},
    {"TwoLoopsAwayFromItsEdge",
     {{"a", 0, 0}, {"b", 10, 0}, {"room", -6, 0}},
     R"({"source": "a", "target": "a"}, {"source": "a", "target": "b"}, {"source": "a", "target": "a"})",
     true,
     Where::LEFT},
    // The widest gap faces the picture's edge, where the loop would be cut.
    {"NotPastThePicturesEdge",
     {{"a", 0, 0}, {"b", -10, 0}, {"room", -5, 4}, {"floor", -5, -4}},
     R"({"source": "a", "target": "b"}, {"source": "a", "target": "a"})",
     true,
     Where::NOT_RIGHT,
     -1},
    // The widest gap faces a node close by, which would hide the loop.
    {"NotUnderANeighbour",
     {{"a", 0, 0}, {"b", 10, 0}, {"n", -3, 0}, {"room", -8, 3}},
     R"({"source": "a", "target": "b"}, {"source": "a", "target": "a"})",
     true,
     Where::NOT_LEFT_CLOSE},
};

struct LoopRow {
  std::string name;
  LoopCase loop;
  std::string output;
};

std::vector<LoopRow> loopRows() {
  std::vector<LoopRow> rows;
  for (const LoopCase& loop : kLoops)
    for (const std::string output : kOutputs)
      rows.push_back(
          {std::string(loop.name) + "_" + fs::path(output).extension().string().substr(1), loop,
           output});
  return rows;
}

class LoopTest : public EdgeFanRenderTest, public testing::WithParamInterface<LoopRow> {};

// a's loop inks pixels outside its square and none inside it, on a side its
// other edges leave free (above it alone, else away from its edge), within
// the picture and clear of a neighbour; besides the loop, only a's edge's
// ink, along the axis.
TEST_P(LoopTest, InksOutsideItsNodeAndNoneInside) {
  const LoopRow& row_ = GetParam();
  const LoopCase& loop = row_.loop;
  const PngImage image = render(squares(loop.nodes, loop.links, loop.directed), row_.output);
  fit(loop.nodes);
  const double left = column(-1), right = column(1), top = row(1), bottom = row(-1);
  int inside = 0, outside = 0, above = 0, leftOf = 0, rightOf = 0, touching = 0, between = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (!inked(image, x, y))
        continue;
      const double cx = x + 0.5, cy = y + 0.5;
      const bool alongTheEdge = loop.edgeSide > 0 ? cx > right - 2 : cx < left + 2;
      if (cx > left + 1.5 && cx < right - 1.5 && cy > top + 1.5 && cy < bottom - 1.5)
        ++inside;
      else if (alongTheEdge && std::fabs(cy - row(0)) <= 6)
        continue; // a's edge, and its arrowhead
      else {
        ++outside;
        above += cy < row(0) ? 1 : 0;
        leftOf += cx < left ? 1 : 0;
        rightOf += cx > right + 1.5 ? 1 : 0;
        between += cx < left - 1 && cx > column(-2) + 1 && cy > top && cy < bottom ? 1 : 0;
        const bool nearX = cx > left - 2 && cx < right + 2;
        const bool nearY = cy > top - 2 && cy < bottom + 2;
        touching += nearX && nearY ? 1 : 0;
      }
    }
  EXPECT_EQ(inside, 0) << "nothing inside the node";
  EXPECT_GT(outside, 30) << "a loop outside it";
  EXPECT_GT(touching, 0) << "the loop reaches the outline";
  switch (loop.where) {
  case Where::ABOVE:
    EXPECT_EQ(above, outside) << "above the node";
    break;
  case Where::LEFT:
    EXPECT_GT(leftOf, outside / 2) << "left of the node, away from its edge";
    EXPECT_EQ(rightOf, 0) << "none right of the node but its edge";
    break;
  case Where::NOT_RIGHT:
    EXPECT_EQ(rightOf, 0) << "not cut by the picture's edge";
    break;
  case Where::NOT_LEFT_CLOSE:
    EXPECT_EQ(between, 0) << "not between the node and its neighbour";
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopTest, testing::ValuesIn(loopRows()), RowName());

// Graphviz's finite state machine example (graphviz-doc) has two self-loops
// (LR_5, LR_6) and one pair both ways (LR_5 -> LR_7, LR_7 -> LR_5): laid out
// by neato (dot's edges follow its own curves), those four of its 14 edges
// are drawn as curves, the others as straight lines.
TEST_F(EdgeFanRenderTest, RealDotFileDrawsItsLoopsAndBothWaysPairAsCurves) {
  const RunResult run = runRender({"/usr/share/doc/graphviz/examples/graphs/directed/fsm.gv",
                                   "--layout", "neato", "-o", "fsm.svg"},
                                  folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readText(folder.path / "fsm.svg");
  const size_t edges = svg.find("<g class=\"edges\""), nodes = svg.find("<g class=\"nodes\"");
  ASSERT_LT(edges, nodes);
  int straight = 0, curved = 0;
  // Each line is a stroked path "M x y L x y ...": its points are its numbers over two.
  for (size_t at = svg.find("<path d=\"M", edges); at < nodes;
       at = svg.find("<path d=\"M", at + 1)) {
    const size_t end = svg.find('"', at + 9);
    if (svg.compare(end, 9, "\" stroke=") != 0)
      continue; // an arrowhead, filled
    std::string data = svg.substr(at + 9, end - at - 9);
    std::replace_if(
        data.begin(), data.end(), [](char c) { return c == 'M' || c == 'L'; }, ' ');
    std::istringstream numbers(data);
    int count = 0;
    for (double value; numbers >> value;)
      ++count;
    ++(count / 2 > 2 ? curved : straight);
  }
  EXPECT_EQ(curved, 4);
  EXPECT_EQ(straight, 10);
}

} // namespace
