// SPDX-License-Identifier: Apache-2.0
// buildScene on documents made here: the parts of each feature gathered in a
// sub-graph named after it, holes bridged into the outline the glyph gets,
// and each edge's colour and width from its link, else the link defaults,
// else the host's.
#include "Scene.h"
#include "RingBridge.h"

#include <quorvel/ColorProperty.h>
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/OutlineBridges.h>
#include <quorvel/SizeProperty.h>

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::render::GraphDocument;
using qvl::render::NodeRecord;
using qvl::render::Scene;

CoordList square(float left, float bottom, float side) {
  // The corners run anticlockwise from the lower left, and the first is not repeated at the end.
  return {Coord(left, bottom, 0), Coord(left + side, bottom, 0),
          Coord(left + side, bottom + side, 0), Coord(left, bottom + side, 0)};
}

NodeRecord part(const std::string& group, CoordList outer, std::vector<CoordList> holes = {}) {
  NodeRecord record;
  record.id = group;
  record.group = group;
  record.attributes.coords = std::move(outer);
  record.holes = std::move(holes);
  return record;
}

Scene build(const GraphDocument& document) {
  std::ostringstream warnings;
  Scene scene = qvl::render::buildScene(document, ".", "test", warnings);
  // A warning fails the test that called this, so the documents here must build without one.
  EXPECT_EQ(warnings.str(), "");
  return scene;
}

TEST(SceneTest, PartsOfAFeatureShareASubGraphNamedAfterIt) {
  GraphDocument document;
  // Features are told apart by runs of neighbouring parts, not by name: nodes 0 and 1 form the
  // first Isles, Main ends it, and node 3 starts a second Isles. Merging by name would give two
  // features instead of three.
  document.nodes = {part("Isles", square(0, 0, 4)), part("Isles", square(5, 0, 1)),
                    part("Main", square(0, 5, 2)),
                    // Another feature of the same name, apart from the first.
                    part("Isles", square(9, 9, 1))};
  NodeRecord plain;
  plain.attributes.coords = square(20, 20, 1);
  document.nodes.push_back(plain);
  const Scene scene = build(document);
  ASSERT_EQ(scene.features.size(), 3u);
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"Isles", 2}, {"Main", 1}, {"Isles", 1}};
  // The checks below rely on the node list following the document's order: nodes[1] is the second
  // part of the first Isles, and nodes[3] is the later Isles.
  const std::vector<qvl::node>& nodes = scene.graph->nodeList();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scene.features[i].first, expected[i].first);
    EXPECT_EQ(scene.features[i].second->numberOfNodes(), expected[i].second);
    EXPECT_EQ(scene.features[i].second->getParentGraph(), scene.graph.get());
  }
  EXPECT_TRUE(scene.features[0].second->containsNode(nodes[1]));
  EXPECT_TRUE(scene.features[2].second->containsNode(nodes[3]));
  EXPECT_EQ(scene.graph->subGraphs().size(), 3u) << "a node of no feature is in none";
}

TEST(SceneTest, HolesReachTheGlyphBridgedIntoTheOutline) {
  GraphDocument document;
  const CoordList outer = square(0, 0, 10);
  const std::vector<CoordList> holes = {square(2, 2, 2), square(6, 6, 2)};
  document.nodes = {part("Holed", outer, holes), part("Whole", outer)};
  const Scene scene = build(document);
  auto* coords = scene.graph->getProperty<qvl::CoordVectorProperty>("viewCoords");
  const std::vector<qvl::node>& nodes = scene.graph->nodeList();
  const CoordList& holed = coords->getNodeValue(nodes[0]);
  // Comparing with bridgeRings itself shows that it was applied, not that its result is usable;
  // findBridgeEdges then checks separately that the bridges can be recognised in the outline.
  EXPECT_EQ(holed, qvl::render::bridgeRings(outer, holes));
  std::vector<bool> isBridge;
  EXPECT_TRUE(qvl::findBridgeEdges(holed.data(), holed.size(), isBridge));
  EXPECT_EQ(coords->getNodeValue(nodes[1]), outer) << "an outline without holes is kept as given";
}

// Rows print as their names.
using qvl::test::PrintTo;

// A link's colour and width with the defaults they may come from. An empty optional means that
// none is given, and the two attributes fall back separately: in OwnColourDefaultWidth the colour
// is the link's own while the width 6 comes from the defaults.
struct LinkStyleCase {
  std::string name;
  qvl::render::LinkAttributes defaults;
  std::optional<Color> color;
  std::optional<double> width;
  Color expectedColor;
  float expectedWidth;
};

const Color kRed(255, 0, 0), kBlue(0, 0, 255);

const LinkStyleCase kLinkStyleCases[] = {
    {"HostDefaults",
     {},
     std::nullopt,
     std::nullopt,
     qvl::render::DEFAULT_EDGE_COLOR,
     float(qvl::render::DEFAULT_EDGE_WIDTH)},
    {"LinkDefaults", {kRed, 4}, std::nullopt, std::nullopt, kRed, 4},
    {"TheLinksOwn", {kRed, 4}, kBlue, 2.5, kBlue, 2.5f},
    {"OwnColourDefaultWidth", {std::nullopt, 6}, kBlue, std::nullopt, kBlue, 6},
};

class LinkStyleTest : public testing::TestWithParam<LinkStyleCase> {};

TEST_P(LinkStyleTest, ComesFromTheLinkThenTheDefaultsThenTheHost) {
  const LinkStyleCase& c = GetParam();
  GraphDocument document;
  document.nodes = {part("", square(0, 0, 1)), part("", square(3, 0, 1))};
  document.linkDefaults = c.defaults;
  // The ends 0 and 1 are indexes into document.nodes, so the link needs the two nodes above.
  document.links = {{0, 1, c.color, c.width}};
  document.directed = true;
  const Scene scene = build(document);
  const qvl::edge e = scene.graph->edgeList().front();
  EXPECT_EQ(scene.graph->getProperty<qvl::ColorProperty>("viewColor")->getEdgeValue(e),
            c.expectedColor);
  // An edge's width is the x of its viewSize.
  EXPECT_EQ(scene.graph->getProperty<qvl::SizeProperty>("viewSize")->getEdgeValue(e).x(),
            c.expectedWidth);
  EXPECT_TRUE(scene.directed);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkStyleTest, testing::ValuesIn(kLinkStyleCases),
                         qvl::test::RowName());

// The outline most nodes draw is held once, as the node default; each node
// still draws its own, and only those that differ from the default hold one.
struct OutlineDefaultCase {
  std::string name;
  std::vector<std::optional<CoordList>> outlines; // each node's own; empty: none
  bool holed;                                     // every node with its own has a hole
  std::optional<CoordList> documentDefault;       // "defaults": {"viewCoords": ...}
  CoordList expectedDefault;
  unsigned held; // nodes holding an outline of their own
};

// Constants of one source file that are initialised at run time are set up in the order they are
// defined, so these must stay above the table that copies them.
const CoordList SQUARE = square(0, 0, 1);
const CoordList OTHER = square(0, 0, 2);
const CoordList TRIANGLE = {Coord(0, 0, 0), Coord(1, 0, 0), Coord(0, 1, 0)};

// A node without an outline counts for the document default, or for the built-in one if none is
// given. In the first row SQUARE has three of five; OTHER and the node without an outline differ
// from it, so 2 hold their own. In the second, two unset nodes and an equal TRIANGLE make three
// against two. In the tie it is one against one. With holes the two squares do not count, so the
// single unset node decides, and both squares hold bridged outlines.
const OutlineDefaultCase kOutlineDefaults[] = {
    {"OwnOutlineOfMostNodes",
     {SQUARE, SQUARE, SQUARE, OTHER, std::nullopt},
     false,
     std::nullopt,
     SQUARE,
     2},
    {"DocumentDefaultOfMostNodes",
     {std::nullopt, std::nullopt, TRIANGLE, SQUARE, SQUARE},
     false,
     TRIANGLE,
     TRIANGLE,
     2},
    {"ATieGoesToTheDocumentDefault", {std::nullopt, SQUARE}, false, TRIANGLE, TRIANGLE, 1},
    {"HoledOutlinesNeverCount", {SQUARE, SQUARE, std::nullopt}, true, TRIANGLE, TRIANGLE, 2},
    {"NoNodes", {}, false, std::nullopt, qvl::render::defaultNodeOutline(), 0},
};

class OutlineDefaultTest : public testing::TestWithParam<OutlineDefaultCase> {};

TEST_P(OutlineDefaultTest, TheMostCommonOutlineIsTheDefault) {
  const OutlineDefaultCase& row = GetParam();
  GraphDocument document;
  document.defaults.coords = row.documentDefault;
  const std::vector<CoordList> hole = {square(0.25f, 0.25f, 0.5f)};
  for (const std::optional<CoordList>& own : row.outlines) {
    NodeRecord record;
    record.attributes.coords = own;
    if (own && row.holed)
      record.holes = hole;
    document.nodes.push_back(record);
  }
  const Scene scene = build(document);
  auto* coords = scene.graph->getProperty<qvl::CoordVectorProperty>("viewCoords");
  EXPECT_EQ(coords->getNodeDefaultValue(), row.expectedDefault);
  EXPECT_EQ(coords->numberOfNonDefaultValuatedNodes(), row.held);
  // A node without an outline must draw this one even when the scene picks another default, as in
  // the first row, where the last node draws it while the default is SQUARE.
  const CoordList documentOutline = row.documentDefault.value_or(qvl::render::defaultNodeOutline());
  const std::vector<qvl::node>& nodes = scene.graph->nodeList();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::optional<CoordList>& own = row.outlines[i];
    const CoordList drawn = !own        ? documentOutline
                            : row.holed ? qvl::render::bridgeRings(*own, hole)
                                        : *own;
    // getNodeValue falls back to the property's default for a node that holds none, so this checks
    // what is drawn whichever way it is stored.
    EXPECT_EQ(coords->getNodeValue(nodes[i]), drawn) << "node " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, OutlineDefaultTest, testing::ValuesIn(kOutlineDefaults),
                         qvl::test::RowName());

} // namespace
