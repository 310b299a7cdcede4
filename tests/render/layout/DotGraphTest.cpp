// SPDX-License-Identifier: Apache-2.0
// The DOT reader: Graphviz's attributes as the document's, the colours and
// shapes it names, what it warns of and the errors it gives.
#include "DotGraph.h"
#include "DotColors.h"
#include "DotShapes.h"

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace qvl::render;
using qvl::Color;
using qvl::Coord;

// Parses text that is expected to be valid. A refusal is recorded as a failure with the reader's
// own message, and an empty document comes back so that the test can go on; that is why tests
// assert a size before they index. Warnings are dropped here, so tests about them call
// parseDotGraph themselves. The "in.gv" given as the name is the prefix the expected messages
// start with.
GraphDocument read(const std::string& text, const DocumentOptions& options = {}) {
  ParseOutcome outcome = parseDotGraph(text, "in.gv", options);
  EXPECT_TRUE(outcome.document.has_value()) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument();
}

// Finds a node by its id, which holds the DOT name inside double quotes, so the node x is looked
// up as "\"x\"". The reference points into the document, which therefore has to be kept in a
// variable for as long as the result is used.
const NodeRecord& nodeOf(const GraphDocument& document, const std::string& id) {
  const auto found = std::find_if(document.nodes.begin(), document.nodes.end(),
                                  [&](const NodeRecord& n) { return n.id == id; });
  EXPECT_NE(found, document.nodes.end()) << id;
  return *found;
}

// Nodes are numbered as the file first names them, whatever sub-graph they stand in: x is 0, y is
// 1, z is 2 and w is 3. Links refer to nodes by these numbers, so a change of order would break
// each index below.
TEST(DotGraph, NodesOfSubgraphsAndClustersAndEdgesInFileOrder) {
  const GraphDocument d = read(R"(digraph G {
    subgraph cluster_a { x -> y; subgraph inner { z } }
    w; y -> w; x -> z [color=red]
  })");
  ASSERT_EQ(d.nodes.size(), 4u);
  EXPECT_TRUE(d.directed);
  EXPECT_EQ(d.nodes[0].id, "\"x\"");
  EXPECT_EQ(d.nodes[3].id, "\"w\"");
  ASSERT_EQ(d.links.size(), 3u);
  // The second edge is y -> w. Its tail was first seen inside the cluster and its head outside,
  // and both are found in the one numbering: 1 and 3.
  EXPECT_EQ(d.links[1].source, 1u);
  EXPECT_EQ(d.links[1].target, 3u);
  EXPECT_EQ(d.links[2].color, Color(255, 0, 0));
  EXPECT_FALSE(read("graph { a -- b }").directed);
}

// The counterpart of nodeOf for clusters. Cluster names are kept bare, without the quotes that
// node ids carry, and the reference again lives only as long as the document.
const ClusterRecord& clusterOf(const GraphDocument& document, const std::string& name) {
  const auto found = std::find_if(document.clusters.begin(), document.clusters.end(),
                                  [&](const ClusterRecord& c) { return c.name == name; });
  EXPECT_NE(found, document.clusters.end()) << name;
  return *found;
}

// Clusters nest through sub-graphs that are not clusters, each after the one
// holding it; a node belongs to its innermost cluster alone.
TEST(DotGraph, ClustersNestAndHoldTheirInnermostNodes) {
  // The names try the rule from both sides: "clusterlonely" counts without an underscore, while
  // "notacluster" holds the word but does not begin with it. Nodes are numbered a 0, b 1, c 2, d
  // 3, and d belongs to no cluster.
  const GraphDocument d = read(R"(digraph {
    subgraph cluster_outer { a; subgraph plain { subgraph Cluster_inner { b; c } } }
    subgraph clusterlonely { }
    subgraph notacluster { d }
    b -> d
  })");
  ASSERT_EQ(d.clusters.size(), 3u);
  EXPECT_EQ(d.clusters[0].name, "cluster_outer");
  EXPECT_EQ(d.clusters[1].name, "Cluster_inner") << "dot tells clusters by name, of any case";
  // A parent is an index into the clusters, not a name. The sub-graph "plain" between the two is
  // skipped, so the inner cluster points straight at the outer one.
  EXPECT_EQ(d.clusters[1].parent, 0u);
  EXPECT_FALSE(d.clusters[0].parent);
  // Members are node indices. The outer cluster lists a alone, although in DOT itself b and c
  // belong to it as well.
  EXPECT_EQ(d.clusters[0].members, std::vector<std::size_t>{0});
  EXPECT_EQ(d.clusters[1].members, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(clusterOf(d, "clusterlonely").members.empty());
  EXPECT_FALSE(d.clusters[0].box) << "no bb: the nodes' box";
}

// What Graphviz draws of a cluster, attribute by attribute; the root's graph
// attributes are every cluster's defaults, as in Graphviz.
TEST(DotGraph, ClusterColoursBordersAndLabels) {
  // Each cluster isolates one rule, and every one of them holds a node of its own. The fontsize at
  // the top is a root attribute, so it reaches cluster_plain, while cluster_label overrides it
  // with 20.
  const GraphDocument d = read(R"(digraph G {
    fontsize=10;
    subgraph cluster_plain { a }
    subgraph cluster_filled { style=filled; color=blue; b }
    subgraph cluster_fill { style="filled,bold"; color=blue; fillcolor=yellow; pencolor=red; c }
    subgraph cluster_grey { style=filled; d }
    subgraph cluster_back { bgcolor=pink; peripheries=0; e }
    subgraph cluster_hidden { style=invis; label=gone; bgcolor=pink; f }
    subgraph cluster_label { label="in \G"; labelloc=b; labeljust=r; fontcolor=red; fontsize=20;
                             bb="1,2,30,40"; lp="15,10"; margin=3; g }
    subgraph cluster_html { label=<<i>x</i> &amp; y>; penwidth=3; h }
  })");
  const ClusterRecord& plain = clusterOf(d, "cluster_plain");
  EXPECT_FALSE(plain.fill) << "not filled";
  EXPECT_EQ(plain.border, Color(0, 0, 0));
  EXPECT_EQ(plain.borderWidth, 1);
  EXPECT_FALSE(plain.label);
  EXPECT_EQ(plain.fontSize, 10) << "the root's fontsize";
  EXPECT_FALSE(plain.labelAtBottom);
  EXPECT_EQ(plain.labelJustified, 'c');
  EXPECT_EQ(plain.margin, 8);
  EXPECT_EQ(clusterOf(d, "cluster_filled").fill, Color(0, 0, 255)) << "filled by color";
  EXPECT_EQ(clusterOf(d, "cluster_filled").border, Color(0, 0, 255));
  const ClusterRecord& fill = clusterOf(d, "cluster_fill");
  // With color, fillcolor and pencolor all given, the two special ones win, each for its own part.
  // Blue, the plain color, must show up in neither the fill nor the border.
  EXPECT_EQ(fill.fill, Color(255, 255, 0));
  EXPECT_EQ(fill.border, Color(255, 0, 0)) << "pencolor over color";
  EXPECT_EQ(fill.borderWidth, 2) << "bold";
  // A filled cluster that names no colour at all gets light grey, 211 in each channel, rather than
  // the black used for its border.
  EXPECT_EQ(clusterOf(d, "cluster_grey").fill, Color(211, 211, 211));
  // A bgcolor is enough to fill: this cluster has no style=filled. Taking the border away with
  // peripheries=0 leaves the fill alone.
  EXPECT_EQ(clusterOf(d, "cluster_back").fill, Color(255, 192, 203)) << "bgcolor fills";
  EXPECT_EQ(clusterOf(d, "cluster_back").borderWidth, 0) << "peripheries=0";
  const ClusterRecord& hidden = clusterOf(d, "cluster_hidden");
  // The invisible style beats everything else the cluster asks for. Its label and bgcolor are both
  // set, yet neither may reach the record.
  EXPECT_FALSE(hidden.fill);
  EXPECT_EQ(hidden.borderWidth, 0);
  EXPECT_FALSE(hidden.label);
  const ClusterRecord& label = clusterOf(d, "cluster_label");
  // Within a cluster's label \G stands for the cluster's own name, not for that of the root graph,
  // which is G here.
  EXPECT_EQ(label.label, "in cluster_label");
  EXPECT_TRUE(label.labelAtBottom);
  EXPECT_EQ(label.labelJustified, 'r');
  EXPECT_EQ(label.labelColor, Color(255, 0, 0));
  EXPECT_EQ(label.fontSize, 20);
  EXPECT_EQ(label.margin, 3);
  // The four numbers keep the order of bb: the lower left corner's x and y, then the upper right
  // corner's.
  EXPECT_EQ(label.box, (std::array<double, 4>{1, 2, 30, 40}));
  EXPECT_EQ(label.labelPosition, (std::array<double, 2>{15, 10}));
  // An HTML label is reduced to plain text: the tags around x are dropped and the entity &amp;
  // becomes a single character.
  EXPECT_EQ(clusterOf(d, "cluster_html").label, "x & y");
  EXPECT_EQ(clusterOf(d, "cluster_html").borderWidth, 3);
}

// A bb or lp that is not one is a warning, and the cluster falls back to
// its nodes' box.
TEST(DotGraph, ClusterBoxThatIsNotABoxIsAWarning) {
  // Three ways for a box to be unusable: a number short, a coordinate too large for a float (whose
  // limit is about 3.4e38), and corners in the wrong order. None of them fails the parse.
  const ParseOutcome outcome = parseDotGraph(R"(graph {
    subgraph cluster_a { bb="1,2,3"; a }
    subgraph cluster_b { bb="0,0,1e40,1"; b }
    subgraph cluster_c { bb="5,5,1,1"; c }
  })",
                                             "in.gv");
  ASSERT_TRUE(outcome.document) << outcome.error;
  for (const ClusterRecord& cluster : outcome.document->clusters)
    EXPECT_FALSE(cluster.box) << cluster.name;
  // Three boxes are dropped but only two warnings are expected, so one of them goes without a
  // message. The exact text is checked for the first alone, whose place shows that warnings follow
  // the order of the file.
  ASSERT_EQ(outcome.warnings.size(), 2u);
  EXPECT_EQ(outcome.warnings[0],
            "in.gv: cluster \"cluster_a\": \"bb\" \"1,2,3\" is not a box \"x,y,x,y\"; unused");
}

// Line styles and peripheries, as Graphviz reads them: the shape's own
// peripheries (doublecircle 2, tripleoctagon 3) unless the attribute says
// otherwise, at most MAX_EXTRA_OUTLINES beyond the border.
TEST(DotGraph, LineStylesAndPeripheries) {
  // One node for each way the number of outlines is settled. The style of "dashed" is a list, so
  // the line style has to be found among other words and not by comparing the whole attribute.
  const GraphDocument d = read(R"(digraph {
    dashed [style="filled,dashed"]; dotted [style=dotted]; plain;
    ring [peripheries=3]; double [shape=doublecircle]; single [shape=doublecircle, peripheries=1];
    triple [shape=tripleoctagon]; many [peripheries=1000]; hidden [style=invis, peripheries=2];
    text [shape=plaintext, peripheries=2];
    dashed -> dotted [style=dashed]; dotted -> plain [style=dotted]; plain -> ring;
    subgraph cluster_x { style=dotted; x }
  })");
  EXPECT_EQ(nodeOf(d, "\"dashed\"").borderStyle, LineStyle::DASHED);
  EXPECT_EQ(nodeOf(d, "\"dotted\"").borderStyle, LineStyle::DOTTED);
  EXPECT_EQ(nodeOf(d, "\"plain\"").borderStyle, LineStyle::SOLID);
  EXPECT_EQ(d.links[0].style, LineStyle::DASHED);
  EXPECT_EQ(d.links[1].style, LineStyle::DOTTED);
  EXPECT_EQ(d.links[2].style, LineStyle::SOLID);
  EXPECT_EQ(clusterOf(d, "cluster_x").borderStyle, LineStyle::DOTTED);
  // The record counts outlines beyond the border, one less than Graphviz's peripheries: 3 gives 2,
  // and a doublecircle's own 2 gives 1. An explicit 1 brings a doublecircle back to 0. Nodes with
  // no border to repeat, invisible or plaintext, stay at 0 even though they ask for 2.
  const std::pair<const char*, unsigned> outlines[] = {
      {"\"plain\"", 0},  {"\"ring\"", 2},   {"\"double\"", 1},
      {"\"single\"", 0}, {"\"triple\"", 2}, {"\"many\"", MAX_EXTRA_OUTLINES},
      {"\"hidden\"", 0}, {"\"text\"", 0}};
  for (const auto& [id, extra] : outlines)
    EXPECT_EQ(nodeOf(d, id).extraOutlines, extra) << id;
  // The extra outlines are a count only. The coordinates hold the octagon once, 8 corners, and not
  // 24 for its three rings.
  EXPECT_EQ(nodeOf(d, "\"triple\"").attributes.coords->size(), 8u);
}

TEST(DotGraph, PositionsInPointsAndSizesInInches) {
  // Positions are taken as they are, in points, while widths and heights are in inches and
  // multiplied by 72: a width of 2 becomes 144. The "!" by which Graphviz pins a node is accepted
  // and is no part of the number.
  const GraphDocument d = read(R"(graph {
    a [pos="10,20!", width=2, height=1];
    b [pos="-3.5,4"];
    c [shape=circle, width=0.5, height=2];
    d [shape=point];
    e;
    t [shape=triangle, pos="0,0", width=1, height=1];
  })");
  // A triangle's corners lie on the box's circle: its base a quarter of the
  // box above the bottom, so the node drawn is 3/4 as high, centred above.
  EXPECT_EQ(nodeOf(d, "\"t\"").attributes.size, Coord(72, 54, 1));
  // Worked through: the 72 point box runs from -36 to 36, and the triangle's base lies 18 above
  // its bottom, at -18. The drawn part runs from -18 to 36, so it is 54 high and centred on 9. The
  // position has to move along with the size, or the triangle would sit too low.
  EXPECT_EQ(nodeOf(d, "\"t\"").attributes.layout, Coord(0, 9, 0));
  EXPECT_EQ(nodeOf(d, "\"a\"").attributes.layout, Coord(10, 20, 0));
  EXPECT_EQ(nodeOf(d, "\"a\"").attributes.size, Coord(144, 72, 1));
  EXPECT_EQ(nodeOf(d, "\"b\"").attributes.layout, Coord(-3.5f, 4, 0));
  EXPECT_EQ(nodeOf(d, "\"b\"").attributes.size, Coord(54, 36, 1)) << "Graphviz's 0.75 x 0.5 inch";
  // The width and height given differ, 0.5 and 2 inches. Only their being made equal is checked
  // here, not which of the two is taken.
  const Coord circle = *nodeOf(d, "\"c\"").attributes.size;
  EXPECT_EQ(circle.x(), circle.y()) << "a circle is round";
  // A point ignores the default node size: 3.6 points are 0.05 inch.
  EXPECT_EQ(nodeOf(d, "\"d\"").attributes.size, Coord(3.6f, 3.6f, 1));
  EXPECT_FALSE(nodeOf(d, "\"e\"").attributes.layout) << "no pos: laid out";
}

TEST(DotGraph, FillsBordersAndLabels) {
  // The graph is named G1 so that \G in a label can be told from the text around it. The node
  // defaults set fontsize for every node that follows, and each node then changes only what its
  // own check needs.
  const GraphDocument d = read(R"(digraph "G1" {
    node [fontsize=20];
    plain;
    filled [style=filled, color=blue];
    fill [style="filled,bold", fillcolor="0.0 1.0 1.0", color="#00ff0080", fontcolor=navyblue];
    hidden [style=invis];
    bare [shape=plaintext, label="say \G"];
    none [peripheries=0, label=""];
    html [label=<<b>bold</b> &amp; more>];
    rec [shape=record, label="{<p>left|right}"];
    empty [label=""];
  })");
  // An empty label is kept apart from an absent one: without the attribute a node shows its name,
  // with label="" it has no label at all.
  EXPECT_FALSE(nodeOf(d, "\"empty\"").attributes.label) << "label=\"\" shows nothing";
  const NodeAttributes& plain = nodeOf(d, "\"plain\"").attributes;
  // An unfilled node still has a colour, one whose alpha is 0. Reading the alpha rather than
  // testing for a missing value is therefore the way to tell it from a filled node.
  EXPECT_EQ(plain.color->getA(), 0) << "not filled: transparent";
  EXPECT_EQ(plain.borderColor, Color(0, 0, 0));
  EXPECT_EQ(plain.borderWidth, 1);
  EXPECT_EQ(plain.label, "plain") << "\\N by default";
  EXPECT_EQ(plain.fontSize, 20);
  EXPECT_EQ(nodeOf(d, "\"filled\"").attributes.color, Color(0, 0, 255)) << "filled by color";
  const NodeAttributes& fill = nodeOf(d, "\"fill\"").attributes;
  EXPECT_EQ(fill.color, Color(255, 0, 0)) << "H,S,V";
  // The last two hex digits are the alpha: 0x80 is 128. The border takes color here because
  // fillcolor has already settled the fill.
  EXPECT_EQ(fill.borderColor, Color(0, 255, 0, 128));
  EXPECT_EQ(fill.borderWidth, 2) << "bold";
  EXPECT_EQ(fill.labelColor, Color(0, 0, 128));
  const NodeAttributes& hidden = nodeOf(d, "\"hidden\"").attributes;
  EXPECT_EQ(hidden.color->getA(), 0);
  EXPECT_EQ(hidden.borderWidth, 0);
  EXPECT_FALSE(hidden.label);
  EXPECT_EQ(nodeOf(d, "\"bare\"").attributes.borderWidth, 0);
  EXPECT_EQ(nodeOf(d, "\"bare\"").attributes.label, "say G1");
  EXPECT_EQ(nodeOf(d, "\"none\"").attributes.borderWidth, 0);
  EXPECT_FALSE(nodeOf(d, "\"none\"").attributes.label);
  EXPECT_EQ(nodeOf(d, "\"html\"").attributes.label, "bold & more");
  // A record's label is flattened into one line of text. The braces and the port <p> disappear,
  // the fields are parted by a space, and the expected text also begins with one.
  EXPECT_EQ(nodeOf(d, "\"rec\"").attributes.label, " left right");
}

TEST(DotGraph, EdgeWidthsDirectionsAndInvisibleEdges) {
  // A link's arrows are optional. Unset means that the graph's direction decides; a value, even 0,
  // overrides it. The tests of edges below rely on that difference.
  const GraphDocument d = read(R"(digraph {
    a -> b [penwidth=3, color="red:blue"];
    a -> c [dir=back];
    b -> c [style=invis];
  })");
  // The invisible edge is left out of the links altogether instead of being kept with no width, so
  // link indices can differ from the edges' order in the file.
  ASSERT_EQ(d.links.size(), 2u) << "an invisible edge is not drawn";
  EXPECT_EQ(d.links[0].width, 3);
  EXPECT_EQ(d.links[0].color, Color(255, 0, 0)) << "a colour list's first";
  EXPECT_FALSE(d.links[0].arrows) << "a digraph's own rule: the head";
  // A reversed arrow does not swap the ends. The source is still a, node 0, and only the flag says
  // where the arrowhead goes.
  EXPECT_EQ(d.links[1].source, 0u) << "the edge as written";
  EXPECT_EQ(d.links[1].arrows, ARROW_AT_SOURCE) << "dir=back";
}

TEST(DotGraph, ArrowheadsAtTheEndsDirAndArrowShapesAsk) {
  // Here dir and the two arrow shapes are combined: dir says which ends may have an arrowhead, and
  // a shape of "none" takes it away from its end again.
  const ParseOutcome outcome = parseDotGraph(R"(digraph {
    a -> b [dir=both];
    a -> c [arrowhead=none];
    a -> d [dir=none];
    a -> e [dir=both, arrowtail=none];
    a -> f [arrowhead=vee];
  })",
                                             "in.gv");
  ASSERT_TRUE(outcome.document);
  const std::vector<LinkRecord>& links = outcome.document->links;
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0].arrows, ARROW_AT_TARGET | ARROW_AT_SOURCE);
  // This is a set value of 0, meaning no arrowhead at either end. Leaving it unset would bring the
  // digraph's default head back.
  EXPECT_EQ(links[1].arrows, 0);
  EXPECT_EQ(links[2].arrows, 0);
  // With the tail removed, dir=both comes down to what a digraph does anyway, and the reader then
  // leaves the value unset.
  EXPECT_FALSE(links[3].arrows) << "the head alone, as by default";
  EXPECT_FALSE(links[4].arrows);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0],
            "in.gv: edge \"a\" -> \"f\": arrowhead \"vee\" is drawn as \"normal\"");
  // In an undirected graph the default is no arrowhead, so dir=forward has to be stored
  // explicitly, though in a digraph it would change nothing.
  const GraphDocument undirected = read("graph { a -- b [dir=forward]; a -- c }");
  EXPECT_EQ(undirected.links[0].arrows, ARROW_AT_TARGET);
  EXPECT_FALSE(undirected.links[1].arrows);
}

TEST(DotGraph, AnyAttributeLabelsAndColours) {
  // The label property is preferred to the node's own label, which is why "ignored" must not
  // appear. The colour property gives a category instead of a colour, written with quotes as ids
  // are, while the label is bare text.
  DocumentOptions options;
  options.labelProperty = "team";
  options.colorProperty = "kind";
  const GraphDocument d =
      read(R"(graph { a [team="Reds", kind=x, label=ignored]; b [kind=y]; })", options);
  EXPECT_EQ(d.nodes[0].attributes.label, "Reds");
  EXPECT_EQ(d.nodes[0].category, "\"x\"");
  EXPECT_EQ(d.nodes[1].category, "\"y\"");
  EXPECT_EQ(d.nodes[1].attributes.label, "b") << "without the attribute, its own label";

  // The options are reused, so colorProperty still names "kind", which this graph lacks too. The
  // check therefore looks at the first warning only and does not count them.
  options.labelProperty = "nmae";
  const ParseOutcome outcome = parseDotGraph("graph { a }", "in.gv", options);
  ASSERT_FALSE(outcome.warnings.empty());
  EXPECT_EQ(outcome.warnings[0], "in.gv: no node, link or feature has \"nmae\" (--label-property)");
}

TEST(DotGraph, NodesOfOneShapeShareTheirOutline) {
  const GraphDocument d = read("graph { a; b; c [shape=box]; d }");
  ASSERT_TRUE(d.nodes[0].attributes.coords && d.nodes[2].attributes.coords);
  // Addresses are compared, not contents: two equal copies would fail. An ellipse takes 64 points,
  // so a copy for each node would add up in a large graph.
  EXPECT_EQ(&*d.nodes[0].attributes.coords, &*d.nodes[1].attributes.coords) << "one copy";
  EXPECT_EQ(d.nodes[2].attributes.coords->size(), 4u);
  EXPECT_EQ(d.nodes[0].attributes.coords->size(), 64u);
  EXPECT_TRUE(d.nodes[3].attributes.coords.sameBytes(d.nodes[0].attributes.coords));
}

TEST(DotGraph, LatinOneTextBecomesUtf8) {
  // The byte E9 is an e with an acute accent in Latin-1, and C3 A9 is the same letter in UTF-8.
  // Without the charset the text is taken as UTF-8, where a lone E9 before the closing quote is
  // not a valid sequence and gets replaced.
  const GraphDocument d = read("graph { charset=latin1; a [label=\"caf\xE9\"] }");
  EXPECT_EQ(d.nodes[0].attributes.label, "caf\xC3\xA9");
  const GraphDocument broken = read("graph { a [label=\"caf\xE9\"] }");
  EXPECT_EQ(broken.nodes[0].attributes.label, "caf\xEF\xBF\xBD") << "U+FFFD for a stray byte";
}

// The error is what the message must begin with, not all of it. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct ErrorCase {
  const char* name;
  const char* text;
  const char* error;
};

// Lines and columns count from 1: in "  c -- ] d" the bracket is the eighth character of the third
// line. Errors about a position name the node instead of a line, and the message for 2.5e40 quotes
// the value without its "!". For the open string only the file and line are fixed.
const ErrorCase kErrorCases[] = {
    {"SyntaxErrorOnItsLineAndColumn", "graph {\n  a -- b;\n  c -- ] d\n}",
     "in.gv:3:8: syntax error near ']'"},
    {"NotDot", "{\"nodes\": []}", "in.gv:1:1: syntax error near '{'"},
    {"PosThatIsNoPoint", "graph { a [pos=\"1;2\"] }",
     "in.gv: node \"a\": \"pos\": \"1;2\" is not a point \"x,y\""},
    {"PosWithoutY", "graph { a [pos=\"7\"] }",
     "in.gv: node \"a\": \"pos\": \"7\" is not a point \"x,y\""},
    {"PosBeyondWhatIsDrawn", "graph { a [pos=\"1,2.5e40!\"] }",
     "in.gv: node \"a\": \"pos\": \"1,2.5e40\" lies beyond the largest coordinate drawn (1e+30)"},
    {"UnterminatedString", "graph { a [label=\"open] }", "in.gv:1:"},
};

class DotErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(DotErrorTest, GivesOneLine) {
  const ParseOutcome outcome = parseDotGraph(GetParam().text, "in.gv");
  EXPECT_FALSE(outcome.document.has_value());
  EXPECT_TRUE(outcome.error.starts_with(GetParam().error)) << outcome.error;
  // Messages are meant for a single line of output, so not even a trailing newline is allowed.
  EXPECT_EQ(outcome.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Reader, DotErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Parses a graph that breaks off in the middle of an edge, then a good one. Nothing of the first
// may linger in the reader, or the second would fail or give a different number of edges.
TEST(DotGraph, ReadsAfterAnError) {
  EXPECT_FALSE(parseDotGraph("graph { a -- }", "bad.gv").document);
  EXPECT_EQ(read("graph {\n a -- b }").links.size(), 1u) << "libcgraph's reader starts afresh";
}

// The three warnings are for the colour and the shape of a, and for the colour 1 of b, a number
// that means something only within a colour scheme. Each falls back to a default, and the document
// is still given.
TEST(DotGraph, WarnsOfUnknownColoursAndShapesOnce) {
  const ParseOutcome outcome =
      parseDotGraph("graph { a [color=notacolour, shape=blob]; b [color=1] }", "in.gv");
  ASSERT_TRUE(outcome.document);
  EXPECT_EQ(outcome.warnings.size(), 3u);
  EXPECT_EQ(outcome.document->nodes[0].attributes.borderColor, Color(0, 0, 0));
  EXPECT_EQ(outcome.document->nodes[0].attributes.coords->size(), 64u) << "an ellipse instead";
}

// An empty color means that the text must be refused, which differs from a transparent colour, a
// real value whose alpha is 0.
struct ColorCase {
  const char* text;
  std::optional<Color> color;
};

// A row prints as its text, not as its bytes (memcheck sees no padding read).
void PrintTo(const ColorCase& row, std::ostream* os) {
  *os << '"' << row.text << '"';
}

class DotColorTest : public testing::TestWithParam<ColorCase> {};

TEST_P(DotColorTest, ReadsGraphvizColours) {
  EXPECT_EQ(parseDotColor(GetParam().text), GetParam().color) << GetParam().text;
}

// Case and spaces in names do not matter, and a list gives its first colour. Three numbers are
// hue, saturation and value from 0 to 1, and a fourth is alpha. They are cut off and not rounded:
// 0.5 * 255 is 127.5 and gives 127. Refused are five hex digits, digits that are not hex, two
// numbers and unknown names.
INSTANTIATE_TEST_SUITE_P(
    Colors, DotColorTest,
    testing::Values(
        ColorCase{"red", Color(255, 0, 0)}, ColorCase{"Navy Blue", Color(0, 0, 128)},
        ColorCase{"/x11/gray50", Color(127, 127, 127)}, ColorCase{"crimson", Color(220, 20, 60)},
        ColorCase{"#0a0B0c", Color(10, 11, 12)}, ColorCase{"#01020304", Color(1, 2, 3, 4)},
        ColorCase{"0.333333,1,1", Color(0, 255, 0)}, ColorCase{".6667 1 0.5", Color(0, 0, 127)},
        ColorCase{"0 0 1 0.5", Color(255, 255, 255, 127)},
        ColorCase{"yellow:blue", Color(255, 255, 0)},
        ColorCase{"transparent", Color(255, 255, 254, 0)}, ColorCase{"#12345", std::nullopt},
        ColorCase{"#gg0000", std::nullopt}, ColorCase{"0.5,0.5", std::nullopt},
        ColorCase{"reddish", std::nullopt}, ColorCase{"", std::nullopt}));

struct SchemeCase {
  const char* scheme;
  const char* color;
};

// ColorBrewer colours, judged by Graphviz: dot's own fill of a node with
// that colorscheme and fillcolor (black for a colour it does not know: a
// name looked up in a scheme that lacks it).
const SchemeCase kSchemes[] = {
    {"blues9", "3"},        {"rdbu5", "1"},      {"RdBu5", "5"},
    {"paired12", "11"},     {"brbg10", "10"},    {"brbg3", "2"},
    {"set19", "9"},         {"spectral11", "6"}, {"accent8", "8"},
    {"ylorrd9", "1"},       {"blues9", "red"},   {"x11", "navy"},
    {"foo", "red"},         {"svg", "red"},      {"blues9", "0.5 0.5 0.5"},
    {"", ".6667 1 0.5"},    {"", "/greens3/2"},  {"blues9", "/x11/gold"},
    {"blues9", "//orange"}, {"oranges4", "4"},
};

// Compares the reader with the installed dot, which has to be on the path. All rows go into a
// single graph, one node each, so that dot is run once; row i is node n followed by i, which is
// how its answer is found again.
TEST(DotColorSchemes, AgreeWithGraphviz) {
  TemporaryFolder folder;
  std::string text = "digraph { node [style=filled]\n";
  for (std::size_t i = 0; i < std::size(kSchemes); ++i)
    text += "n" + std::to_string(i) + " [colorscheme=\"" + kSchemes[i].scheme + "\", fillcolor=\"" +
            kSchemes[i].color + "\"]\n";
  writeText(folder.path / "in.gv", text + "}\n");
  const RunResult dot = runProgram("dot", {"-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(dot.status, 0) << dot.err;
  std::map<std::string, std::string> fills; // node name -> "#rrggbb"
  const nlohmann::json drawing = nlohmann::json::parse(dot.out);
  // In Graphviz's JSON each object lists its drawing operations. A capital "C" sets the fill
  // colour and a small "c" the pen's, so the case of the letter matters here.
  for (const nlohmann::json& object : drawing["objects"])
    for (const nlohmann::json& op : object.value("_draw_", nlohmann::json::array()))
      if (op.value("op", "") == "C")
        fills[object["name"].get<std::string>()] = op["color"].get<std::string>();
  for (std::size_t i = 0; i < std::size(kSchemes); ++i) {
    const SchemeCase& row = kSchemes[i];
    const std::optional<Color> theirs = parseColorText(fills["n" + std::to_string(i)]);
    ASSERT_TRUE(theirs) << row.scheme << " " << row.color;
    // Where dot does not know a colour it paints black, while parseDotColor returns nothing. Black
    // is put in for the empty result so that the two can be compared.
    EXPECT_EQ(parseDotColor(row.color, row.scheme).value_or(Color(0, 0, 0)), theirs)
        << row.scheme << " " << row.color;
  }
  // These two are checked directly because the comparison above cannot tell a refusal from a real
  // black.
  EXPECT_FALSE(parseDotColor("10", "blues9")) << "past the scheme's end";
  EXPECT_FALSE(parseDotColor("/nosuchscheme9/3"));
}

// Nodes, edges and clusters each read their own colorscheme, or the one
// their defaults give.
TEST(DotColorSchemes, ApplyToNodesEdgesAndClusters) {
  // Index 3 stands for a different colour in each scheme, so a scheme taken from the wrong place
  // shows at once. The node b overrides the default scheme, and the edge and the cluster name
  // their own.
  const GraphDocument d = read(R"(digraph {
    node [colorscheme=blues3, style=filled];
    a [fillcolor=3]; b [colorscheme=reds3, fillcolor=3];
    a -> b [colorscheme=greens3, color=3];
    subgraph cluster_x { colorscheme=purples3; style=filled; fillcolor=3; c [fillcolor=1] }
  })");
  EXPECT_EQ(nodeOf(d, "\"a\"").attributes.color, Color(0x31, 0x82, 0xbd));
  EXPECT_EQ(nodeOf(d, "\"b\"").attributes.color, Color(0xde, 0x2d, 0x26));
  // The node c lies in a cluster with colorscheme=purples3 but keeps blues3 from the node
  // defaults. A cluster's scheme colours the cluster, not the nodes within it.
  EXPECT_EQ(nodeOf(d, "\"c\"").attributes.color, Color(0xde, 0xeb, 0xf7));
  EXPECT_EQ(d.links[0].color, Color(0x31, 0xa3, 0x54));
  EXPECT_EQ(clusterOf(d, "cluster_x").fill, Color(0x75, 0x6b, 0xb1));
}

// The lowest and highest points of an outline, and its widest x at the top
// and bottom quarters.
struct Extent {
  // The limits start inside out, so the first point replaces all four of them. The starting values
  // only have to lie beyond any coordinate met here.
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
};
Extent extentOf(const std::vector<Coord>& points) {
  Extent e;
  for (const Coord& p : points) {
    e.left = std::min(e.left, p.x());
    e.right = std::max(e.right, p.x());
    e.bottom = std::min(e.bottom, p.y());
    e.top = std::max(e.top, p.y());
  }
  return e;
}

// The attributes are pasted as they stand into the node's attribute list, after pos, so they must
// be valid DOT without a trailing comma.
struct PolygonCase {
  const char* name;
  const char* attributes;
};

void PrintTo(const PolygonCase& row, std::ostream* os) {
  *os << row.name;
}

// Polygons whose corners Graphviz places off its regular circle, some of
// them past the node box's sides (which widens the box).
const PolygonCase kPolygons[] = {
    {"Distorted", "shape=polygon, sides=5, distortion=0.6"},
    {"AllAtOnce", "shape=polygon, sides=7, skew=-0.3, distortion=-0.4, orientation=15"},
    {"SkewedPastTheBox", "shape=polygon, sides=4, skew=2.5"},
    {"DistortedPastTheBox", "shape=polygon, sides=3, distortion=-0.9"},
    {"TurnedPastTheBox", "shape=polygon, sides=6, distortion=0.8, orientation=40"},
    {"Parallelogram", "shape=parallelogram"},
    {"House", "shape=house"},
    {"Trapezium", "shape=trapezium"},
};

class DotPolygonTest : public testing::TestWithParam<PolygonCase> {};

// Every corner of the node as drawn (its outline spread over its box about
// its position) lies within half a point of a corner Graphviz's own drawing
// gives (neato -n2 -Tjson), and the other way round. The box is of whole
// points: Graphviz draws a box of any other size at that size over its size
// rounded (a widened one up to half a percent larger).
TEST_P(DotPolygonTest, CornersAreGraphvizs) {
  TemporaryFolder folder;
  // Both programs read this same text. With fixedsize and an empty label nothing can enlarge the
  // node: 2 by 1.5 inches are 144 by 108 points, whole numbers as the comparison needs. The option
  // -n2 makes neato keep the given position instead of laying the graph out.
  const std::string text =
      std::string(
          "graph { node [fixedsize=true, width=2, height=1.5, label=\"\"]; a [pos=\"10,20!\", ") +
      GetParam().attributes + "] }";
  writeText(folder.path / "in.gv", text);
  const RunResult neato = runProgram("neato", {"-n2", "-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(neato.status, 0) << neato.err;
  std::vector<std::pair<double, double>> theirs;
  const nlohmann::json drawing = nlohmann::json::parse(neato.out);
  const nlohmann::json& node = drawing["objects"][0];
  double atX = 0, atY = 0;
  std::sscanf(node["pos"].get<std::string>().c_str(), "%lf,%lf", &atX, &atY);
  // The operations "p" and "P" are polygons, unfilled and filled. Their points are absolute, so
  // the node's position is taken off to compare corners around the centre.
  for (const nlohmann::json& op : node["_draw_"])
    if (op.value("op", "") == "p" || op.value("op", "") == "P")
      for (const nlohmann::json& p : op["points"])
        theirs.emplace_back(p[0].get<double>() - atX, p[1].get<double>() - atY);
  // Without this a drawing with no polygon would leave the loop over Graphviz's corners with
  // nothing to check.
  ASSERT_GE(theirs.size(), 3u);

  const GraphDocument d = read(text);
  const NodeAttributes& a = d.nodes[0].attributes;
  // The outline is in units of its own, so its extent is measured and stretched to the node's
  // size. The leftmost corner comes to -0.5 times the width, the rightmost to 0.5 times. The
  // layout less the given 10 and 20 is how far the reader moved the centre, which happens when the
  // outline is not centred on the position.
  Extent box = extentOf(*a.coords);
  std::vector<std::pair<double, double>> ours;
  for (const Coord& p : *a.coords)
    ours.emplace_back(
        a.layout->x() - 10 +
            (p.x() - (box.left + box.right) / 2) / (box.right - box.left) * a.size->x(),
        a.layout->y() - 20 +
            (p.y() - (box.bottom + box.top) / 2) / (box.top - box.bottom) * a.size->y());
  // Gives the distance to the closest corner of the other set. The two programs may start at
  // different corners or run the other way round, so corners are not compared by index.
  const auto nearest = [](const std::pair<double, double>& p,
                          const std::vector<std::pair<double, double>>& among) {
    double best = 1e300;
    for (const auto& q : among)
      best = std::min(best, std::hypot(p.first - q.first, p.second - q.second));
    return best;
  };
  // The distances alone would accept a corner listed twice or two merged into one; equal counts
  // rule that out.
  EXPECT_EQ(ours.size(), theirs.size());
  for (const auto& p : theirs)
    EXPECT_LE(nearest(p, ours), 0.5) << "Graphviz's corner " << p.first << "," << p.second;
  for (const auto& p : ours)
    EXPECT_LE(nearest(p, theirs), 0.5) << "our corner " << p.first << "," << p.second;
}

INSTANTIATE_TEST_SUITE_P(Graphviz, DotPolygonTest, testing::ValuesIn(kPolygons),
                         [](const auto& info) { return std::string(info.param.name); });

class DotShapeBoxTest : public testing::TestWithParam<PolygonCase> {};

// The box of the node as drawn, its outline spread over its box about its
// position, is the box of what Graphviz draws of it, within half a point.
TEST_P(DotShapeBoxTest, IsTheBoxGraphvizDraws) {
  TemporaryFolder folder;
  const std::string text = std::string("graph { node [fixedsize=true, width=2, height=1.5, "
                                       "label=\"\"]; a [pos=\"10,20!\", ") +
                           GetParam().attributes + "] }";
  writeText(folder.path / "in.gv", text);
  const RunResult neato = runProgram("neato", {"-n2", "-Tjson", "in.gv"}, folder.path);
  ASSERT_EQ(neato.status, 0) << neato.err;
  const nlohmann::json drawing = nlohmann::json::parse(neato.out);
  const nlohmann::json& node = drawing["objects"][0];
  double atX = 0, atY = 0;
  std::sscanf(node["pos"].get<std::string>().c_str(), "%lf,%lf", &atX, &atY);
  Extent theirs;
  // Operations of every kind are taken, since these shapes may be drawn with lines and curves
  // besides polygons; those without points, such as colours, give an empty list. For a curve, its
  // control points count towards the box too.
  for (const nlohmann::json& op : node["_draw_"])
    for (const nlohmann::json& p : op.value("points", nlohmann::json::array())) {
      theirs.left = std::min(theirs.left, float(p[0].get<double>() - atX));
      theirs.right = std::max(theirs.right, float(p[0].get<double>() - atX));
      theirs.bottom = std::min(theirs.bottom, float(p[1].get<double>() - atY));
      theirs.top = std::max(theirs.top, float(p[1].get<double>() - atY));
    }
  const GraphDocument document = read(text);
  const NodeAttributes& a = document.nodes[0].attributes;
  // Half the size on either side of the shifted centre gives each edge. For the triangle, 108
  // points high in full, the drawn height is 81 and the centre 13.5 up, so the bottom is at -27
  // and the top at 54.
  EXPECT_NEAR(a.layout->x() - 10 - a.size->x() / 2, theirs.left, 0.5);
  EXPECT_NEAR(a.layout->x() - 10 + a.size->x() / 2, theirs.right, 0.5);
  EXPECT_NEAR(a.layout->y() - 20 - a.size->y() / 2, theirs.bottom, 0.5);
  EXPECT_NEAR(a.layout->y() - 20 + a.size->y() / 2, theirs.top, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Graphviz, DotShapeBoxTest,
    testing::Values(PolygonCase{"Note", "shape=note"}, PolygonCase{"Box3d", "shape=box3d"},
                    PolygonCase{"Cylinder", "shape=cylinder"}, PolygonCase{"Box", "shape=box"},
                    PolygonCase{"Triangle", "shape=triangle"},
                    PolygonCase{"SkewedPastTheBox", "shape=polygon, sides=4, skew=2.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// A polygon of fewer than three sides is Graphviz's ellipse, neither skewed
// nor distorted.
TEST(DotShapes, PolygonOfFewerThanThreeSidesIsAnEllipse) {
  const GraphDocument d = read("graph { a [shape=polygon, sides=0, distortion=-0.3, skew=1] }");
  EXPECT_EQ(d.nodes[0].attributes.coords->size(), 64u);
  // This is the default size, 0.75 by 0.5 inch. A skew applied to the outline would have widened
  // the box, so the unchanged width shows that it was left out.
  EXPECT_EQ(d.nodes[0].attributes.size, Coord(54, 36, 1));
}

// The x of the points at the outline's top.
std::vector<float> topXs(const std::vector<Coord>& points) {
  const float top = extentOf(points).top;
  std::vector<float> xs;
  // The corners come from floating point arithmetic, so two ends of a level edge may differ
  // slightly in y; hence the tolerance. One result means a corner at the top, two a flat edge.
  for (const Coord& p : points)
    if (top - p.y() < 1e-4f)
      xs.push_back(p.x());
  return xs;
}

// The four parameters are, in order, the sides, the skew, the distortion and the orientation in
// degrees. Each check changes one of them from the plain polygon, so that a mix-up in the order
// would show.
TEST(DotShapes, PolygonParametersAsGraphvizDefinesThem) {
  // A triangle points up; turned 180 degrees it points down.
  EXPECT_EQ(topXs(polygonOutline({3, 0, 0, 0})).size(), 1u);
  EXPECT_EQ(topXs(polygonOutline({3, 0, 0, 180})).size(), 2u);
  // Orientation turns counter-clockwise: 30 degrees bring a square's upper
  // right corner up to the top, right of the middle.
  const std::vector<float> turned = topXs(polygonOutline({4, 0, 0, 30}));
  // The upright square has that corner at 45 degrees; 30 more bring it to 75, still short of the
  // vertical and so with a positive x. Turning clockwise would leave another corner on top, left
  // of the middle.
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_GT(turned[0], 0);
  // Distortion widens the top, skew moves it right.
  const std::vector<float> wide = topXs(polygonOutline({4, 0, 0.5, 0}));
  const std::vector<float> square = topXs(polygonOutline({4, 0, 0, 0}));
  EXPECT_GT(std::abs(wide[0] - wide[1]), std::abs(square[0] - square[1]));
  const std::vector<float> skewed = topXs(polygonOutline({4, 0.5, 0, 0}));
  // The smaller x of the top edge is compared, so its left end has to move as well; an edge that
  // was only widened would not pass.
  EXPECT_GT(std::min(skewed[0], skewed[1]), std::min(square[0], square[1]));
  EXPECT_EQ(polygonOutline({500, 0, 0, 0}).size(), 100u) << "at most 100 sides";
}

TEST(DotShapes, EveryNamedShapeHasASimpleOutline) {
  for (const char* name :
       {"box",       "rect",          "rectangle",    "square",   "triangle", "diamond",
        "trapezium", "parallelogram", "house",        "pentagon", "hexagon",  "septagon",
        "octagon",   "invtriangle",   "invtrapezium", "invhouse", "Mdiamond", "Msquare",
        "star",      "cylinder",      "note",         "tab",      "folder",   "box3d",
        "component", "ellipse",       "circle",       "oval",     "point",    "doublecircle",
        "plaintext", "record"}) {
    const std::optional<ShapeOutline> outline = shapeOutline(name, {});
    ASSERT_TRUE(outline) << name;
    EXPECT_GE(outline->points.size(), 3u) << name;
    double area = 0;
    // The shoelace formula: each step adds the cross product of two neighbouring points, and the
    // modulo joins the last to the first. The sum is twice the enclosed area, positive when the
    // points run counter-clockwise and negative the other way round.
    for (std::size_t i = 0; i < outline->points.size(); ++i) {
      const Coord& a = outline->points[i];
      const Coord& b = outline->points[(i + 1) % outline->points.size()];
      area += double(a.x()) * b.y() - double(b.x()) * a.y();
    }
    EXPECT_GT(area, 0) << name << " runs counter-clockwise";
  }
  // An unknown name gives no outline. The choice of an ellipse in its place, with a warning, shows
  // only in a document that has been read.
  EXPECT_FALSE(shapeOutline("blob", {}));
}

} // namespace
