// SPDX-License-Identifier: Apache-2.0
// Edges as qvl-render draws them: cut where the line between the centres
// meets each node's outline as drawn (here concave outlines that the line
// crosses three times, one node turned round), an arrowhead whose tip
// touches the target's outline in a directed document (and on an edge that
// a GraphML, GEXF or CSV file directs on its own), and each link's colour
// and width. The nodes are transparent so that every edge pixel shows;
// expected ends are worked out here from the outlines, in pixels of the
// view qvl-render fits to the scene.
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
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using qvl::render::Extent;
using qvl::render::fitView;
using qvl::render::PlaneBox;

constexpr int kWidth = 560, kHeight = 200;

// [0, 4] x [0, 2] with a slot from the top over x in [2.5, 3] down to
// y = 0.5. Placed at (0, 0) with size (4, 2) it covers [-2, 2] x [-1, 1], and
// the line y = 0 crosses it at x = 0.5, 1 and 2; turned round at (10, 0), at
// x = 9.5, 9 and 8.
const char* const kSlotted =
    "\"((0,0,0), (4,0,0), (4,2,0), (3,2,0), (3,0.5,0), (2.5,0.5,0), (2.5,2,0), (0,2,0))\"";

std::string twoSlottedNodes(const std::string& topLevel) {
  return "{" + topLevel +
         "\"defaults\": {\"viewColor\": [0, 0, 0, 0], \"viewBorderWidth\": 0, \"viewCoords\": " +
         kSlotted +
         "},\n"
         " \"nodes\": [{\"id\": \"a\", \"viewLayout\": [0, 0, 0], \"viewSize\": [4, 2, 1]},\n"
         "   {\"id\": \"b\", \"viewLayout\": [10, 0, 0], \"viewSize\": [4, 2, 1], "
         "\"viewRotation\": 180}],\n"
         " \"links\": [{\"source\": \"a\", \"target\": \"b\", \"viewColor\": \"#ff0000\"}]}";
}

class EdgeRenderTest : public testing::Test {
protected:
  PngImage render(const std::string& json) {
    writeText(folder.path / "in.json", json);
    const RunResult run = runRender({"in.json", "-o", "out.png", "--size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "--background", "#ffffff"},
                                    folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return PngImage::load((folder.path / "out.png").string());
  }

  // The view qvl-render fits to nodes covering extent, and where a point of
  // the scene lands in the image, in pixels (rows from the top).
  void fit(double minX, double minY, double maxX, double maxY) {
    Extent extent;
    extent.include(minX, minY);
    extent.include(maxX, maxY);
    view = fitView(extent, kWidth, kHeight);
  }
  double column(double x) const { return (x - view.min.x) / (view.max.x - view.min.x) * kWidth; }
  double row(double y) const { return (view.max.y - y) / (view.max.y - view.min.y) * kHeight; }

  TemporaryFolder folder;
  PlaneBox view{};
};

// Whether the pixel shows some coverage of the pure colour whose only full
// channel is channel, over the white background: that channel stays full,
// the other two drop alike.
bool tinted(const uint8_t* p, int channel) {
  const int other1 = p[(channel + 1) % 3], other2 = p[(channel + 2) % 3];
  return p[channel] >= 245 && other1 <= 235 && std::abs(other1 - other2) <= 2;
}

// The columns where rows around centreRow show red: [first, last].
struct ColumnRun {
  int first = -1, last = -1;
};

ColumnRun redColumns(const PngImage& image, double centreRow) {
  ColumnRun run;
  for (int y = std::max(0, int(centreRow) - 8); y <= std::min(kHeight - 1, int(centreRow) + 8); ++y)
    for (int x = 0; x < kWidth; ++x)
      if (tinted(image.at(unsigned(x), unsigned(y)), 0)) {
        run.first = run.first < 0 ? x : std::min(run.first, x);
        run.last = std::max(run.last, x);
      }
  return run;
}

// How many rows of column x show the channel.
int tintedRows(const PngImage& image, int x, int channel) {
  int count = 0;
  for (int y = 0; y < kHeight; ++y)
    count += tinted(image.at(unsigned(x), unsigned(y)), channel) ? 1 : 0;
  return count;
}

TEST_F(EdgeRenderTest, EndsOnConcaveOutlinesAtTheCrossingNearestTheOtherNode) {
  const PngImage image = render(twoSlottedNodes(""));
  fit(-2, -1, 12, 1);
  const ColumnRun red = redColumns(image, row(0));
  ASSERT_GE(red.first, 0) << "the edge is drawn";
  // A pixel column c covers [c, c + 1): the run spans the edge's ends.
  EXPECT_NEAR(red.first, column(2), 1) << "on the source's outline, not at x = 0.5 or 1";
  EXPECT_NEAR(red.last + 1, column(8), 1) << "on the target's outline, not at x = 9.5 or 9";
  // Undirected: one pixel wide all along, no arrowhead.
  EXPECT_LE(tintedRows(image, int(column(8)) - 6, 0), 2);
}

TEST_F(EdgeRenderTest, ArrowheadTipTouchesTheTargetOutline) {
  const PngImage image = render(twoSlottedNodes("\"directed\": true, "));
  fit(-2, -1, 12, 1);
  const ColumnRun red = redColumns(image, row(0));
  ASSERT_GE(red.first, 0);
  EXPECT_NEAR(red.first, column(2), 1);
  // The tip narrows to a point: its last lit column may fall short by a
  // fraction of a pixel more than a line's end.
  EXPECT_NEAR(red.last + 1, column(8), 1.5) << "the tip";
  // 6 pixels back from the tip the arrowhead is 2 · 0.4 · 6 = 4.8 pixels wide.
  EXPECT_GE(tintedRows(image, int(column(8)) - 6, 0), 4);
  EXPECT_LE(tintedRows(image, int(column(8)) - 6, 0), 7);
}

// Three level edges between transparent squares: the first styled by its
// link, the others by the document's link defaults.
TEST_F(EdgeRenderTest, ColourAndWidthComeFromTheLinkElseTheLinkDefaults) {
  const PngImage image = render(R"J({
    "defaults": {"viewColor": [0, 0, 0, 0], "viewBorderWidth": 0,
                 "viewCoords": "((0,0,0), (1,0,0), (1,1,0), (0,1,0))",
                 "links": {"viewColor": "#00ff00", "viewSize": 3}},
    "nodes": [{"id": 0, "viewLayout": [0, 3, 0]}, {"id": 1, "viewLayout": [10, 3, 0]},
              {"id": 2, "viewLayout": [0, 0, 0]}, {"id": 3, "viewLayout": [10, 0, 0]}],
    "links": [{"source": 0, "target": 1, "viewColor": "#0000ff", "viewSize": 7},
              {"source": 2, "target": 3}]})J");
  fit(-0.5, -0.5, 10.5, 3.5);
  const int middle = int(column(5));
  EXPECT_NEAR(tintedRows(image, middle, 2), 7, 1) << "blue, 7 pixels";
  EXPECT_NEAR(tintedRows(image, middle, 1), 3, 1) << "green, 3 pixels";
  EXPECT_EQ(tintedRows(image, middle, 0), 0) << "nothing red";
}

// A file whose edges differ in direction: a red edge from a at (0, 0) to b
// at (10, 0) that is directed and a blue one from c at (0, 4) to d at
// (10, 4) that is not, between transparent nodes 2 wide, whatever the
// graph's own direction says.
struct MixedDirectionCase {
  const char* name;
  // The files to write (name, text); the first is the input.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> options;
};
using qvl::test::PrintTo;

std::string graphMl(const char* edgeDefault, const char* redOwn, const char* blueOwn) {
  std::string text = R"(<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
<key id="x" for="node" attr.name="x" attr.type="double"/>
<key id="y" for="node" attr.name="y" attr.type="double"/>
<key id="s" for="node" attr.name="size" attr.type="double"/>
<key id="c" for="node" attr.name="color" attr.type="string"/>
<key id="e" for="edge" attr.name="color" attr.type="string"/>
<graph edgedefault=")" +
                     std::string(edgeDefault) + "\">\n";
  const char* const nodes[][3] = {
      {"a", "0", "0"}, {"b", "10", "0"}, {"c", "0", "4"}, {"d", "10", "4"}};
  for (const auto& node : nodes)
    text += std::string("<node id=\"") + node[0] + "\"><data key=\"x\">" + node[1] +
            "</data><data key=\"y\">" + node[2] +
            "</data><data key=\"s\">2</data><data key=\"c\">#00000000</data></node>\n";
  return text + "<edge source=\"a\" target=\"b\"" + redOwn +
         "><data key=\"e\">#ff0000</data></edge>\n<edge source=\"c\" target=\"d\"" + blueOwn +
         "><data key=\"e\">#0000ff</data></edge>\n</graph></graphml>\n";
}

const char* const kGexf =
    R"(<gexf xmlns="http://gexf.net/1.3" xmlns:viz="http://gexf.net/1.3/viz" version="1.3">
<graph defaultedgetype="directed"><nodes>
<node id="a"><viz:position x="0" y="0"/><viz:size value="2"/><viz:color r="0" g="0" b="0" a="0"/></node>
<node id="b"><viz:position x="10" y="0"/><viz:size value="2"/><viz:color r="0" g="0" b="0" a="0"/></node>
<node id="c"><viz:position x="0" y="4"/><viz:size value="2"/><viz:color r="0" g="0" b="0" a="0"/></node>
<node id="d"><viz:position x="10" y="4"/><viz:size value="2"/><viz:color r="0" g="0" b="0" a="0"/></node>
</nodes><edges>
<edge source="a" target="b"><viz:color r="255" g="0" b="0"/></edge>
<edge source="c" target="d" type="undirected"><viz:color r="0" g="0" b="255"/></edge>
</edges></graph></gexf>
)";

const MixedDirectionCase kMixedDirections[] = {
    {"GraphMlDirectedEdgeInUndirectedGraph",
     {{"in.graphml", graphMl("undirected", " directed=\"true\"", "")}},
     {}},
    {"GraphMlUndirectedEdgeInDirectedGraph",
     {{"in.graphml", graphMl("directed", "", " directed=\"false\"")}},
     {}},
    {"GexfUndirectedEdgeInDirectedGraph", {{"in.gexf", kGexf}}, {}},
    {"GephiCsvTypeColumn",
     {{"edges.csv", "Source,Target,Type,Color\na,b,Directed,#ff0000\nc,d,Undirected,#0000ff\n"},
      {"nodes.csv", "id,x,y,size,color\na,0,0,2,#00000000\nb,10,0,2,#00000000\n"
                    "c,0,4,2,#00000000\nd,10,4,2,#00000000\n"}},
     {"--nodes", "nodes.csv"}},
};

class MixedDirectionTest : public EdgeRenderTest,
                           public testing::WithParamInterface<MixedDirectionCase> {};

// The directed edge ends in an arrowhead at its target and at no other end;
// the undirected one, one pixel wide, at neither.
TEST_P(MixedDirectionTest, EachEdgeHasTheArrowheadsOfItsOwnDirection) {
  const MixedDirectionCase& c = GetParam();
  for (const auto& [file, text] : c.files)
    writeText(folder.path / file, text);
  std::vector<std::string> arguments = {c.files.front().first,
                                        "-o",
                                        "out.png",
                                        "--size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                        "--background",
                                        "#ffffff"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const RunResult run = runRender(arguments, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning: each edge is drawn as it asks";
  const PngImage image = PngImage::load((folder.path / "out.png").string());
  fit(-1, -1, 11, 5);
  // 6 pixels back from a tip an arrowhead is about 4.8 pixels wide.
  const int nearTarget = int(column(9)) - 6, nearSource = int(column(1)) + 6;
  const int red = 0, blue = 2;
  EXPECT_GE(tintedRows(image, nearTarget, red), 4) << "the directed edge's arrowhead";
  EXPECT_LE(tintedRows(image, nearSource, red), 2) << "no arrowhead at its source";
  EXPECT_GE(tintedRows(image, int(column(5)), blue), 1) << "the undirected edge is drawn";
  EXPECT_LE(tintedRows(image, nearTarget, blue), 2) << "the undirected edge has no arrowhead";
  EXPECT_LE(tintedRows(image, nearSource, blue), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, MixedDirectionTest, testing::ValuesIn(kMixedDirections),
                         qvl::test::RowName());

} // namespace
