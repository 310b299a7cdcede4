// SPDX-License-Identifier: Apache-2.0
// The GraphML and GEXF reader: what each dialect's elements set on the
// document, the errors it gives (with their place and record), and its
// refusal of hostile documents.
#include "XmlGraph.h"

#include "support/TemporaryFolder.h"
#include "support/Utf16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::render::DocumentOptions;
using qvl::render::GraphDocument;
using qvl::render::ParseOutcome;
using qvl::render::parseXmlGraph;

// The GEXF texts are read under this name too, so their expected errors also begin with
// "in.graphml". The name has no say in the dialect, which comes from the root element.
constexpr std::string_view SOURCE = "in.graphml";

std::string graphml(const std::string& keys, const std::string& graph,
                    const std::string& graphAttributes = R"(edgedefault="undirected")") {
  return "<?xml version='1.0' encoding='utf-8'?>\n"
         "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n" +
         keys + "<graph " + graphAttributes + ">\n" + graph + "</graph>\n</graphml>\n";
}

// As in graphml(), the graph's content starts at 4:1, after the declaration, the root and the
// <graph> tag. The viz prefix is declared here for the texts that use it.
std::string gexf(const std::string& graph,
                 const std::string& graphAttributes = R"(defaultedgetype="undirected")") {
  return "<?xml version='1.0' encoding='UTF-8'?>\n"
         "<gexf xmlns=\"http://gexf.net/1.3\" xmlns:viz=\"http://gexf.net/1.3/viz\" "
         "version=\"1.3\">\n<graph " +
         graphAttributes + ">\n" + graph + "</graph>\n</gexf>\n";
}

// networkx's keys for the conventional names, each with its declared type.
const std::string NETWORKX_KEYS =
    R"(<key id="d0" for="node" attr.name="x" attr.type="double"/>
<key id="d1" for="node" attr.name="y" attr.type="double"/>
<key id="d2" for="node" attr.name="size" attr.type="double"/>
<key id="d3" for="node" attr.name="color" attr.type="string"/>
<key id="d4" for="node" attr.name="label" attr.type="string"/>
<key id="d5" for="edge" attr.name="weight" attr.type="double"/>
<key id="d6" for="node" attr.name="group" attr.type="long"><default>7</default></key>
<key id="d7" for="node" attr.name="r" attr.type="int"/>
<key id="d8" for="node" attr.name="g" attr.type="int"/>
<key id="d9" for="node" attr.name="b" attr.type="int"/>
)";

// For texts that must parse. A failed parse is recorded with its error but does not end the test,
// and the caller gets an empty document, so sizes have to be asserted before a node or link is
// indexed.
GraphDocument read(const std::string& text, const DocumentOptions& options = {}) {
  ParseOutcome outcome = parseXmlGraph(text, SOURCE, options);
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument{};
}

// Node a takes its colour from one "color" text, node b from three separate bytes. Both come out
// opaque, since neither gives an alpha.
TEST(XmlGraphTest, GraphMlConventionalNamesSetLayoutSizeColourLabelAndWidth) {
  const GraphDocument document = read(graphml(NETWORKX_KEYS, R"(
<node id="a"><data key="d0">1.5</data><data key="d1">-2</data><data key="d2">12</data>
  <data key="d3">#ff8000</data><data key="d4">Alpha</data></node>
<node id="b"><data key="d7">10</data><data key="d8">20</data><data key="d9">30</data></node>
<edge source="a" target="b"><data key="d5">3.5</data></edge>
<edge source="b" target="a"><data key="d5">-1</data></edge>
)"));
  ASSERT_EQ(document.nodes.size(), 2u);
  const auto& a = document.nodes[0].attributes;
  // The id is kept with its quotation marks, as a quoted string, while the label below is plain
  // text.
  EXPECT_EQ(document.nodes[0].id, "\"a\"");
  EXPECT_EQ(a.layout, Coord(1.5f, -2.f, 0.f));
  // One size value serves as both width and height, with no depth.
  EXPECT_EQ(a.size, Coord(12.f, 12.f, 0.f));
  EXPECT_EQ(a.color, Color(255, 128, 0, 255));
  EXPECT_EQ(a.label, "Alpha");
  const auto& b = document.nodes[1].attributes;
  EXPECT_FALSE(b.layout) << "a node without x and y is laid out";
  EXPECT_EQ(b.color, Color(10, 20, 30, 255));
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.links[0].source, 0u);
  EXPECT_EQ(document.links[0].target, 1u);
  EXPECT_EQ(document.links[0].width, 3.5);
  // The weight of -1 is dropped without an error, unlike a node's "size" of 0, which the
  // SizeNotPositive case expects to fail the whole document.
  EXPECT_FALSE(document.links[1].width) << "a weight that is not positive is no width";
  EXPECT_FALSE(document.directed);
}

// Checks how a chosen property becomes a label or a category: a node's own value comes first, then
// the key's <default>, then nothing. The key "k" is declared for "all" and must still reach the
// nodes.
TEST(XmlGraphTest, GraphMlDefaultsTypesAndPropertiesServeLabelAndColourOptions) {
  const std::string keys = NETWORKX_KEYS +
                           R"(<key id="k" for="all" attr.name="kind" attr.type="string">
<default>plain</default></key>
<key id="f" for="node" attr.name="flag" attr.type="boolean"/>
<key id="s" for="node" attr.name="score" attr.type="float"/>
)";
  const std::string graph = R"(<node id="a"><data key="k">big</data><data key="s">2</data></node>
<node id="b"><data key="d6">3</data><data key="f">true</data></node>
)";
  // One choice of label and colour property, with the results expected for nodes a and b in that
  // order. An empty optional means the node has neither a value nor a default.
  struct Row {
    const char* label;
    const char* color;
    std::vector<std::optional<std::string>> labels, categories;
  };
  // Labels are plain text, but categories keep their type: the string big becomes "big" with its
  // quotation marks, while the long 7 stays bare. A float shows its type as well, so the score 2
  // is labelled 2.0. Node a has no "group" of its own and takes the default 7; node b's 3
  // overrides it. The label property "id" gives the node's id without quotation marks.
  const std::vector<Row> rows = {
      {"kind", "group", {"big", "plain"}, {"7", "3"}},
      {"score", "flag", {"2.0", std::nullopt}, {std::nullopt, "true"}},
      {"id", "kind", {"a", "b"}, {"\"big\"", "\"plain\""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " / " + row.color);
    // The braces fill the first two fields of DocumentOptions by position, the label property and
    // then the colour property, so reordering those fields would swap the two.
    const GraphDocument document = read(graphml(keys, graph), {row.label, row.color});
    ASSERT_EQ(document.nodes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(document.nodes[i].attributes.label, row.labels[i]) << "node " << i;
      EXPECT_EQ(document.nodes[i].category, row.categories[i]) << "node " << i;
    }
  }
}

TEST(XmlGraphTest, NestedGraphsAndHyperedgesAreReportedNotDrawn) {
  const std::string text = graphml("", R"(
<edge source="a" target="b"/>
<node id="a"><graph id="inner" edgedefault="directed"><node id="a::x"/><node id="a::y"/>
  <edge source="a::x" target="a::y"/></graph></node>
<node id="b"/>
<edge source="a" target="a::x"/>
<edge source="b" target="a" directed="false"/>
<hyperedge><endpoint node="a"/><endpoint node="b"/></hyperedge>
)",
                                   R"(edgedefault="directed")");
  // Called directly rather than through read(), because the warnings are checked as well.
  const ParseOutcome outcome = parseXmlGraph(text, SOURCE);
  ASSERT_TRUE(outcome.document) << outcome.error;
  EXPECT_TRUE(outcome.document->directed);
  EXPECT_EQ(outcome.document->nodes.size(), 2u) << "the nested graph's nodes are left out";
  // Of the four edges in the outer graph and the one in the inner graph, a to b and b to a remain.
  // An edge into a nested graph is only left out, whereas an edge to an id found nowhere is an
  // error (see EdgeToNoNode).
  ASSERT_EQ(outcome.document->links.size(), 2u) << "so is the edge to one of them";
  EXPECT_EQ(outcome.document->links[0].source, 0u) << "an edge may come before its nodes";
  EXPECT_EQ(outcome.document->links[0].target, 1u);
  // A present 0 means no arrowheads; an empty optional would mean that the edge follows the
  // document.
  EXPECT_EQ(outcome.document->links[1].arrows, 0) << "its own direction travels with the edge";
  // The whole list is compared, so the order and the wording both count. The last warning sums up
  // the document and has no line or column. Its count of 1 is the edge from a to a::x; the edge
  // inside the nested graph goes with that graph and is not counted.
  EXPECT_EQ(outcome.warnings,
            (std::vector<std::string>{
                "in.graphml:6:14: node \"a\": its nested graph is left out: nested graphs are not "
                "drawn",
                "in.graphml:11:1: a hyperedge is left out: hyperedges are not drawn",
                "in.graphml: 1 edges to nodes of nested graphs left out",
            }));
}

// An edge's own direction against the graph's: the document is directed
// when the graph is, and an edge whose arrowheads differ from those carries
// its own (none, at the target, or at both ends for GEXF's "mutual").
struct DirectionCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  bool isGexf;
  const char* graphDirection; // edgedefault or defaultedgetype; null: none
  const char* edgeDirection;  // directed or type; null: none
  bool documentDirected;
  // Empty when the edge agrees with the document's direction; otherwise the arrowheads it carries
  // itself, where 0 is none at all.
  std::optional<std::uint8_t> arrows;
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << c.name;
}

using qvl::render::ARROW_AT_SOURCE;
using qvl::render::ARROW_AT_TARGET;
// A "mutual" graph leaves the document undirected, so an edge with no type of its own must carry
// both arrowheads, and a directed edge in it carries the one at its target. A GraphML graph
// without an edgedefault counts as undirected, which is why its directed edge needs its own
// arrowhead.
const DirectionCase kDirections[] = {
    {"GraphMlAsTheGraph", false, "directed", "true", true, std::nullopt},
    {"GraphMlUndirectedInDirected", false, "directed", "false", true, 0},
    {"GraphMlDirectedInUndirected", false, "undirected", "true", false, ARROW_AT_TARGET},
    {"GraphMlDirectedWithoutDefault", false, nullptr, "true", false, ARROW_AT_TARGET},
    {"GraphMlNoOwnDirection", false, "directed", nullptr, true, std::nullopt},
    {"GexfUndirectedInDirected", true, "directed", "undirected", true, 0},
    {"GexfDirectedInUndirected", true, "undirected", "directed", false, ARROW_AT_TARGET},
    {"GexfMutual", true, "directed", "mutual", true, ARROW_AT_TARGET | ARROW_AT_SOURCE},
    {"GexfMutualGraph", true, "mutual", nullptr, false, ARROW_AT_TARGET | ARROW_AT_SOURCE},
    {"GexfDirectedInMutual", true, "mutual", "directed", false, ARROW_AT_TARGET},
};

// Holds no state; it only ties the parameter type to the suite, as TEST_P requires.
class XmlDirectionTest : public testing::TestWithParam<DirectionCase> {};

TEST_P(XmlDirectionTest, EachEdgeKeepsItsOwnDirection) {
  const DirectionCase& c = GetParam();
  // The leading space separates the attribute from target="b" in the edge tag below. A null
  // direction leaves the attribute out altogether, which is not the same as an empty value.
  const std::string own =
      c.edgeDirection ? std::string(c.isGexf ? " type=\"" : " directed=\"") + c.edgeDirection + "\""
                      : "";
  const std::string graph = c.graphDirection
                                ? std::string(c.isGexf ? "defaultedgetype=\"" : "edgedefault=\"") +
                                      c.graphDirection + "\""
                                : "";
  // The same nodes and edge serve both dialects. Here the GEXF text has them directly under
  // <graph>, without <nodes> and <edges> around them, and they must still be read.
  const std::string edges =
      "<node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"" + own + "/>\n";
  const ParseOutcome outcome =
      parseXmlGraph(c.isGexf ? gexf(edges, graph) : graphml("", edges, graph), SOURCE);
  ASSERT_TRUE(outcome.document) << outcome.error;
  EXPECT_EQ(outcome.document->directed, c.documentDirected);
  ASSERT_EQ(outcome.document->links.size(), 1u);
  EXPECT_EQ(outcome.document->links[0].arrows, c.arrows);
  // No direction in the table is worth a warning, not even a missing edgedefault.
  EXPECT_EQ(outcome.warnings, std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Directions, XmlDirectionTest, testing::ValuesIn(kDirections),
                         [](const auto& info) { return std::string(info.param.name); });

// The options name "club" and "rank", so those attributes supply the label and the category.
// Attribute values refer to their declaration by id: for="0" is "club" and for="1" is "rank".
TEST(XmlGraphTest, GexfVizAndAttributesSetTheNodesAndEdges) {
  const GraphDocument document = read(gexf(R"(
<attributes class="node"><attribute id="0" title="club" type="string"/>
  <attribute id="1" title="rank" type="integer"><default>5</default></attribute></attributes>
<nodes>
<node id="0" label="Mr. Hi"><viz:color r="214" g="39" b="40" a="0.5"/><viz:size value="16.0"/>
  <viz:position x="200.0" y="-3" z="1"/><viz:shape value="square"/>
  <attvalues><attvalue for="0" value="Officer"/></attvalues></node>
<node id="1"><viz:color hex="#00ff00"/><attvalues><attvalue for="1" value="2"/></attvalues></node>
</nodes>
<edges>
<edge id="0" source="0" target="1" weight="4"/>
<edge id="1" source="1" target="0" weight="4"><viz:thickness value="2"/><viz:color r="1" g="2" b="3"/></edge>
</edges>
)",
                                           R"(defaultedgetype="directed")"),
                                      {"club", "rank"});
  ASSERT_EQ(document.nodes.size(), 2u);
  const auto& first = document.nodes[0].attributes;
  // The alpha is a fraction in the file and a byte here: 0.5 times 255 is 127.5, which rounds to
  // 128.
  EXPECT_EQ(first.color, Color(214, 39, 40, 128));
  EXPECT_EQ(first.size, Coord(16.f, 16.f, 0.f));
  // The y of -3 is kept as it stands, unlike that of yEd's boxes, which is turned over.
  EXPECT_EQ(first.layout, Coord(200.f, -3.f, 1.f));
  ASSERT_TRUE(first.coords);
  EXPECT_EQ(first.coords->size(), 4u) << "a square outline";
  EXPECT_EQ(first.label, "Officer") << "--label-property wins over the node's label";
  EXPECT_EQ(document.nodes[0].category, "5") << "the attribute's default";
  EXPECT_EQ(document.nodes[1].attributes.color, Color(0, 255, 0, 255));
  EXPECT_EQ(document.nodes[1].category, "2");
  // Node 1 has no "club" value and no label attribute, and its id is not used in their place.
  EXPECT_FALSE(document.nodes[1].attributes.label);
  EXPECT_TRUE(document.directed);
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.links[0].width, 4.0) << "the weight, without a thickness";
  EXPECT_EQ(document.links[1].width, 2.0) << "the thickness wins";
  EXPECT_EQ(document.links[1].color, Color(1, 2, 3, 255));
  // With no label property chosen, the node's own label attribute is used.
  EXPECT_EQ(read(gexf(R"(<nodes><node id="n" label="Named"/></nodes>)")).nodes[0].attributes.label,
            "Named");
  const GraphDocument labelled = read(gexf(R"(<nodes><node id="a"/><node id="b"/></nodes>)"
                                           R"(<edges><edge source="a" target="b" label="ab"/>)"
                                           R"(<edge source="b" target="a"/></edges>)"));
  ASSERT_EQ(labelled.links.size(), 2u);
  EXPECT_EQ(labelled.links[0].label, "ab") << "an edge's own label attribute";
  EXPECT_FALSE(labelled.links[1].label);
}

// UTF-16 documents of either byte order, with a byte order mark or with
// only the XML declaration to tell it, read as their UTF-8 twins: the
// labels' text in UTF-8, the dialect by the root element.
struct Utf16Case {
  const char* name;
  // The order matters, since the rows below fill these three flags by position.
  bool isGexf, bigEndian, byteOrderMark;
};
void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << c.name;
}

// Without a mark, the first character has to show the byte order: "<" is the bytes 3C 00 in little
// endian and 00 3C in big endian.
const Utf16Case kUtf16Cases[] = {
    {"GraphMlLittleEndianWithMark", false, false, true},
    {"GraphMlBigEndianWithMark", false, true, true},
    {"GraphMlLittleEndian", false, false, false},
    {"GexfBigEndian", true, true, false},
    {"GexfLittleEndianWithMark", true, false, true},
};

class XmlUtf16Test : public testing::TestWithParam<Utf16Case> {};

TEST_P(XmlUtf16Test, ReadsAsItsUtf8Twin) {
  const Utf16Case& c = GetParam();
  // The declaration names UTF-16 without a byte order, so the same text suits all the cases. It is
  // joined to the body before the conversion, so that the whole document is in one encoding.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
  // The label mixes characters that take one, two and three bytes in UTF-8, so a reader that
  // merely dropped the zero bytes would get it wrong.
  const std::string body =
      c.isGexf ? "<gexf xmlns=\"http://gexf.net/1.3\" version=\"1.3\"><graph "
                 "defaultedgetype=\"directed\"><nodes><node id=\"z\" label=\"Zürich – 東\"/>"
                 "<node id=\"b\" label=\"b\"/></nodes><edges><edge source=\"z\" "
                 "target=\"b\"/></edges></graph></gexf>\n"
               : "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" "
                 "attr.type=\"string\"/><graph edgedefault=\"directed\"><node id=\"z\"><data "
                 "key=\"l\">Zürich – 東</data></node><node id=\"b\"/><edge source=\"z\" "
                 "target=\"b\"/></graph></graphml>\n";
  const ParseOutcome outcome =
      parseXmlGraph(qvl::test::utf16(declaration + body, c.bigEndian, c.byteOrderMark), SOURCE);
  ASSERT_TRUE(outcome.document) << outcome.error;
  const GraphDocument& document = *outcome.document;
  ASSERT_EQ(document.nodes.size(), 2u);
  EXPECT_EQ(document.nodes[0].id, "\"z\"");
  EXPECT_EQ(document.nodes[0].attributes.label, "Zürich – 東");
  EXPECT_TRUE(document.directed);
  ASSERT_EQ(document.links.size(), 1u);
  EXPECT_EQ(document.links[0].target, 1u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, XmlUtf16Test, testing::ValuesIn(kUtf16Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key has no attr.name and is known by its yfiles.type. The y prefix is not declared in this
// document, so the reader must accept undeclared prefixes for this test to pass.
TEST(XmlGraphTest, YedGraphicsSetTheBoxColourShapeAndLabel) {
  const GraphDocument document = read(graphml(
      R"(<key for="node" id="d6" yfiles.type="nodegraphics"/>)",
      R"(<node id="n0"><data key="d6"><y:ShapeNode><y:Geometry height="30.0" width="40.0" x="10.0" y="20.0"/>
<y:Fill color="#FFCC00" transparent="false"/><y:NodeLabel>  Start  </y:NodeLabel>
<y:Shape type="diamond"/></y:ShapeNode></data></node>
)"));
  ASSERT_EQ(document.nodes.size(), 1u);
  const auto& node = document.nodes[0].attributes;
  // The geometry gives the box's corner: x is 10 + 40 / 2 = 30, and y is 20 + 30 / 2 = 35, negated
  // because y grows downwards in the file.
  EXPECT_EQ(node.layout, Coord(30.f, -35.f, 0.f)) << "the box's centre, y upwards";
  EXPECT_EQ(node.size, Coord(40.f, 30.f, 0.f));
  EXPECT_EQ(node.color, Color(255, 204, 0, 255));
  // The spaces around the text in the file are trimmed.
  EXPECT_EQ(node.label, "Start");
  ASSERT_TRUE(node.coords);
  EXPECT_EQ(node.coords->size(), 4u);
}

// The error is compared in full, with its place and record. The options come last with a default,
// so that a row can leave them out.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
  DocumentOptions options = {};
};

// The elements are left unclosed, which does no harm, as the reader must stop at the depth limit
// before it reaches the end. The two outer tags take 16 columns and each <a> takes 3, so the 255th
// <a>, the 257th element in all, starts at 16 + 254 * 3 + 1 = 779, the column expected in
// DeepNesting.
std::string deep(std::size_t depth) {
  std::string text = "<graphml><graph>";
  for (std::size_t i = 0; i < depth; ++i)
    text += "<a>";
  return text;
}

// A function rather than a constant table, so that the texts of many megabytes exist only while
// the test runs.
std::vector<ErrorCase> errorCases() {
  // Expanded, lol3 would be just 7 * 7 = 49 copies of "lol". The size is not the point: the
  // expected place, 2:33, is the value of the first declaration, so the document is refused before
  // any entity is used.
  const std::string billionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE graphml [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<graphml><graph><node id="&lol3;"/></graph></graphml>)";
  // The tag never completes, so no node is known yet. The expected error therefore names no record
  // and points to the start of the tag, column 17.
  const std::string hugeValue = "<graphml><graph><node id=\"" +
                                std::string(2 * qvl::render::MAX_XML_TOKEN, 'x') +
                                "\"/></graph></graphml>";
  // 17 MiB, just over the limit of 16. Here the node's tag has been read, so the error names node
  // "a"; its place is the <data> tag at column 14, not the point in the text where the limit was
  // passed.
  const std::string hugeText =
      graphml(NETWORKX_KEYS,
              "<node id=\"a\"><data key=\"d4\">" + std::string(17 << 20, 'y') + "</data></node>");
  // Where a fault is placed depends on its kind. Syntax errors point to the spot itself: in
  // NotWellFormed, column 32 is the name in </dat>. A bad value under a conventional name points
  // to the start of its node or edge, such as 14:1. A bad value of the chosen colour property
  // points to the end tag of its <data>, 14:33. Nodes without an id, and edges, are numbered from
  // 0. The value 1e39 fits a double but not a float, whose largest value is about 3.4e38.
  return {
      {"NotWellFormed", graphml("", "<node id=\"a\"><data key=\"d0\">1</dat></node>"),
       "in.graphml:4:32: node \"a\": mismatched tag"},
      {"UnclosedDocument", "<graphml><graph><node id=\"a\">",
       "in.graphml:1:30: node \"a\": no element found"},
      {"Empty", "", "in.graphml:1:1: no element found"},
      {"OtherRoot", "<svg/>",
       "in.graphml:1:1: not a GraphML or GEXF document: its root element is <svg>"},
      {"NoGraph", "<graphml/>", "in.graphml:1:1: no <graph> element"},
      {"BadNumber", graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d0\">1,5</data></node>"),
       "in.graphml:14:1: node \"a\": \"x\": \"1,5\" is not a finite number"},
      {"BeyondSinglePrecision",
       graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d0\">1e39</data><data "
                              "key=\"d1\">0</data></node>"),
       "in.graphml:14:1: node \"a\": \"x\": \"1e39\" is not a finite number"},
      {"BadColour", graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d3\">red</data></node>"),
       "in.graphml:14:1: node \"a\": \"color\": \"red\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"ColourByteOutOfRange",
       graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d7\">256</data></node>"),
       "in.graphml:14:1: node \"a\": \"r\": colour byte 256 is outside 0 to 255"},
      {"EdgeBadColour",
       graphml("<key id=\"e0\" for=\"edge\" attr.name=\"color\" attr.type=\"string\"/>",
               "<node id=\"a\"/><edge source=\"a\" target=\"a\"><data "
               "key=\"e0\">red</data></edge>"),
       "in.graphml:4:15: edge #0: \"color\": \"red\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"SizeNotPositive", graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d2\">0</data></node>"),
       "in.graphml:14:1: node \"a\": \"size\": \"0\" is not a positive number"},
      {"BadTypedValue",
       graphml(NETWORKX_KEYS, "<node id=\"a\"><data key=\"d6\">many</data></node>"),
       "in.graphml:14:33: node \"a\": \"group\": \"many\" is not an integer",
       {"", "group"}},
      {"DuplicateId", graphml("", "<node id=\"a\"/><node id=\"a\"/>"),
       "in.graphml:4:15: node \"a\": duplicate id"},
      {"NodeWithoutId", graphml("", "<node/>"),
       "in.graphml:4:1: node #0: a node without an \"id\""},
      {"EdgeToNoNode", graphml("", "<node id=\"a\"/>\n<edge source=\"a\" target=\"z\"/>"),
       "in.graphml:5:1: edge #0: \"target\" \"z\" names no node"},
      {"EdgeWithoutTarget", graphml("", "<node id=\"a\"/><edge source=\"a\"/>"),
       "in.graphml:4:15: edge #0: missing \"target\""},
      {"GexfBadPosition",
       gexf("<nodes><node id=\"a\"><viz:position x=\"left\" y=\"0\"/></node></nodes>"),
       "in.graphml:4:21: node \"a\": <position> \"x\": \"left\" is not a finite number"},
      {"GexfAlphaOutOfRange",
       gexf("<nodes><node id=\"a\"><viz:color r=\"1\" g=\"2\" b=\"3\" a=\"2\"/></node></nodes>"),
       "in.graphml:4:21: node \"a\": <color> \"a\": 2.000000 is outside 0 to 1"},
      {"BillionLaughs", billionLaughs,
       "in.graphml:2:33: an entity declaration: entities are not read (no graph format needs "
       "them)"},
      {"UndeclaredEntity", "<graphml><graph><node id=\"&x;\"/></graph></graphml>",
       "in.graphml:1:17: undefined entity"},
      {"DeepNesting", deep(1000), "in.graphml:1:779: elements nested more than 256 deep"},
      {"HugeAttributeValue", hugeValue, "in.graphml:1:17: a tag of more than 16 MiB"},
      {"HugeText", hugeText, "in.graphml:14:14: node \"a\": a text of more than 16 MiB"},
  };
}

// A fault gives no document at all, not even the part read before it. The trace names the row,
// since all the rows share one test.
TEST(XmlGraphTest, FaultsNameThePlaceAndTheRecord) {
  for (const ErrorCase& row : errorCases()) {
    SCOPED_TRACE(row.name);
    const ParseOutcome outcome = parseXmlGraph(row.text, SOURCE, row.options);
    EXPECT_FALSE(outcome.document);
    EXPECT_EQ(outcome.error, row.error);
  }
}

// The reader takes its input from a stream chunk by chunk: a document far
// larger than one chunk, read from a file, gives every node.
TEST(XmlGraphTest, StreamedFromAFileAcrossChunks) {
  // Declared first and so destroyed last, after the stream that reads from it.
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path / "many.gexf";
  {
    // The block closes the stream, which writes out what it still buffers, before the file is
    // opened for reading. The document has no XML declaration and is read as UTF-8.
    std::ofstream out(path);
    out << "<gexf><graph><nodes>";
    // Each node's x is its own number, so a node lost or damaged where two chunks meet would show.
    // Nodes and edges together come to over 1.8 MB.
    for (int i = 0; i < 20000; ++i)
      out << "<node id=\"n" << i << "\"><viz:position x=\"" << i << "\" y=\"1\"/></node>";
    out << "</nodes><edges>";
    // Starts at 1 to link each node to the one before it, which makes 19999 edges for 20000 nodes.
    for (int i = 1; i < 20000; ++i)
      out << "<edge source=\"n" << i - 1 << "\" target=\"n" << i << "\"/>";
    out << "</edges></graph></gexf>";
  }
  qvl::render::InputStream input(path.string(), qvl::render::DEFAULT_MAX_INPUT);
  // This overload takes no source name and no options, unlike the one that reads a text.
  const ParseOutcome outcome = parseXmlGraph(input);
  ASSERT_TRUE(outcome.document) << outcome.error;
  ASSERT_EQ(outcome.document->nodes.size(), 20000u);
  // The last node and the last link are checked because a slip anywhere earlier would shift them.
  // A float holds 19999 exactly, so the comparison can be exact.
  EXPECT_EQ(outcome.document->nodes[19999].attributes.layout, Coord(19999.f, 1.f, 0.f));
  ASSERT_EQ(outcome.document->links.size(), 19999u);
  EXPECT_EQ(outcome.document->links[19998].target, 19999u);
}

} // namespace
