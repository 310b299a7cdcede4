// SPDX-License-Identifier: Apache-2.0
// The GML reader: what networkx's and igraph's GML sets on the document, the
// errors it gives (with their place and record), and its refusal of hostile
// documents.
#include "GmlGraph.h"

#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::render::DocumentOptions;
using qvl::render::GraphDocument;
using qvl::render::parseGmlGraph;
using qvl::render::ParseOutcome;
using qvl::test::PrintTo;

// Each message the reader gives starts with this name, followed by the line and column where there
// is one.
constexpr std::string_view SOURCE = "in.gml";

// For texts that must parse. A refusal is recorded with the reader's message and an empty document
// handed back, so tests check the counts before they index.
GraphDocument read(const std::string& text, const DocumentOptions& options = {}) {
  ParseOutcome outcome = parseGmlGraph(text, SOURCE, options);
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument{};
}

// networkx writes integer ids, string labels and a graphics list.
TEST(GmlGraphTest, NetworkxGraphicsSetLayoutSizeColourAndLabel) {
  // GML text holds characters outside ASCII as entities. The second label writes the same letter
  // twice, in decimal (233) and in hex (E9), and the graph's own name has an entity too, though
  // nothing is read from it.
  const GraphDocument document = read(R"(graph [
  directed 1
  name "Zachary&#39;s club"
  node [
    id 0
    label "Mr &amp; Hi"
    graphics [ x 1.5 y -2.0 w 8.0 h 6 fill "#d62728" ]
  ]
  node [ id 1 label "&#233;t&#xE9;" graphics [ x 0 y 3E2 z 1 ] ]
  edge [ source 0 target 1 weight 2.5 ]
  edge [ source 1 target 0 weight 0 graphics [ fill "#00ff0080" ] ]
])");
  ASSERT_EQ(document.nodes.size(), 2u);
  EXPECT_TRUE(document.directed);
  const auto& a = document.nodes[0].attributes;
  // An integer id is kept without quotes, as a JSON number would be.
  EXPECT_EQ(document.nodes[0].id, "0");
  // The graphics list gives x and y alone, so z is 0.
  EXPECT_EQ(a.layout, Coord(1.5f, -2.f, 0.f));
  // w and h are separate, unlike a single size, and the depth is 0.
  EXPECT_EQ(a.size, Coord(8.f, 6.f, 0.f));
  EXPECT_EQ(a.color, Color(214, 39, 40, 255));
  EXPECT_EQ(a.label, "Mr & Hi");
  const auto& b = document.nodes[1].attributes;
  // 3E2 is 300, so a number may have an exponent without a decimal point.
  EXPECT_EQ(b.layout, Coord(0.f, 300.f, 1.f));
  EXPECT_FALSE(b.size) << "no w or h: the size is left to the reader's sizing";
  EXPECT_FALSE(b.color);
  // Both entities become the letter's two UTF-8 bytes, C3 A9.
  EXPECT_EQ(b.label, "\xC3\xA9t\xC3\xA9");
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.links[0].source, 0u);
  EXPECT_EQ(document.links[0].target, 1u);
  EXPECT_EQ(document.links[0].width, 2.5);
  EXPECT_EQ(document.links[1].source, 1u);
  EXPECT_FALSE(document.links[1].width) << "a weight of 0 is data, not a width";
  // An edge takes its colour from the fill in its graphics list, here with an alpha of hex 80,
  // which is 128.
  EXPECT_EQ(document.links[1].color, Color(0, 255, 0, 128));
}

// igraph writes a Creator line first, string attributes such as name, and
// may write edges before the nodes they name; comments and unknown lists are
// skipped; a second graph is left out with a warning.
TEST(GmlGraphTest, IgraphStyleWithAttributesForTheOptions) {
  // The edge comes before both of its nodes, so its ends can be resolved only once the nodes are
  // known. The brackets in the comment must not count as a list, and the nested list "extra" has
  // to be skipped to its own closing bracket.
  const std::string text = R"(Creator "igraph version 0.10.4"
Version 1
# a comment [ with brackets ]
graph [
  directed 0
  edge [ source 2 target 1 capacity 7 ]
  node [ id 1 name "alpha" group 3 extra [ deep [ deeper 1 ] ] ]
  node [ id 2 name "beta" group "x" ]
]
graph [ node [ id 9 ] ]
)";
  // The options are, in order, the label, colour, size and width properties; the size is left
  // empty.
  const ParseOutcome outcome =
      parseGmlGraph(text, SOURCE, DocumentOptions{"name", "group", "", "capacity"});
  ASSERT_TRUE(outcome.document) << outcome.error;
  const GraphDocument& document = *outcome.document;
  EXPECT_FALSE(document.directed);
  // The node 9 of the second graph is not among them.
  ASSERT_EQ(document.nodes.size(), 2u);
  EXPECT_EQ(document.nodes[0].attributes.label, "alpha");
  EXPECT_EQ(document.nodes[0].category, "3");
  EXPECT_EQ(document.nodes[1].category, "\"x\"") << "a string and a number are two categories";
  ASSERT_EQ(document.links.size(), 1u);
  // The edge names ids, not positions: its source 2 is the node at index 1, and its target 1 the
  // node at index 0.
  EXPECT_EQ(document.links[0].source, 1u);
  EXPECT_EQ(document.links[0].target, 0u);
  // The capacity was asked for as the width property, so it goes to widthValue rather than to
  // width.
  EXPECT_EQ(document.links[0].widthValue, 7.0);
  // The list is compared whole, so the keys Creator, Version and extra are shown to be skipped
  // without a warning.
  EXPECT_EQ(
      outcome.warnings,
      std::vector<std::string>{"in.gml:10:1: a second graph is left out: only the first is drawn"});
}

// The string "1" is node 1 and the integer 1 is node 2. The first edge joins them, and would be a
// loop if the two were taken for one id.
TEST(GmlGraphTest, StringIdsAndIntegerIdsAreDistinct) {
  const GraphDocument document = read(R"(graph [
  node [ id "a" ] node [ id "1" ] node [ id 1 ]
  edge [ source "1" target 1 ] edge [ source "a" target "a" ]
])");
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.nodes[0].id, "\"a\"");
  EXPECT_EQ(document.links[0].source, 1u);
  EXPECT_EQ(document.links[0].target, 2u);
  // The second edge is a loop from "a" to itself, which is allowed.
  EXPECT_EQ(document.links[1].source, 0u);
}

// The misspelt name is repeated in the warning as it was given. The document is made all the same,
// and without a line or column, as no single place is at fault.
TEST(GmlGraphTest, NameAbsentFromEveryRecordWarnsOnce) {
  const ParseOutcome outcome =
      parseGmlGraph("graph [ node [ id 1 ] ]", SOURCE, {"nmae", "", "", ""});
  ASSERT_TRUE(outcome.document) << outcome.error;
  EXPECT_EQ(outcome.warnings,
            std::vector<std::string>{"in.gml: no node or edge has \"nmae\" (--label-property)"});
}

// A text the reader must refuse, with the whole message expected. The options matter to the one
// row that reads a size property, so they come last and default to none.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
  DocumentOptions options = {};
};

// Positions count from 1. A list or string that is not closed is reported where it opens, a bad
// value where the value starts, and a record that lacks a key at its opening bracket. In
// EdgeToNoNode the string "1" does not match the integer id 1, as the two kinds are distinct here
// too.
std::vector<ErrorCase> errorCases() {
  // The prefix is 22 characters long and each "[ a " adds 4, so the nth added bracket stands at
  // column 23 + 4(n - 1). The graph and node lists are the first two levels, so the 255th added
  // bracket opens level 257, the first too deep: 23 + 4 x 254 = 1039, the column the row expects.
  std::string deep = "graph [ node [ id 1 x ";
  for (int i = 0; i < 300; ++i)
    deep += "[ a ";
  // A byte that can't be printed is shown in hex, as 0x01, and a printable one in quotes.
  // HugeString is a single byte over its bound of 16 MiB.
  return {
      {"NoGraph", "Creator \"me\"\n", "in.gml:1:1: no graph list (graph [ ... ])"},
      {"Empty", "", "in.gml:1:1: no graph list (graph [ ... ])"},
      {"UnclosedGraph", "graph [\n node [ id 1 ]\n",
       "in.gml:1:7: a list without its closing \"]\""},
      {"UnclosedRecord", "graph [ node [ id 1 ", "in.gml:1:14: a list without its closing \"]\""},
      {"UnterminatedString", "graph [\n node [ id 1 label \"abc ]\n]\n",
       "in.gml:2:20: a string without its closing quote"},
      {"KeyWithoutValue", "graph [ node [ id ] ]",
       "in.gml:1:19: the key \"id\" has no value: \"]\" follows it"},
      {"ValueWhereAKeyGoes", "graph [ 12 ]", "in.gml:1:9: expected a key, got the number 12"},
      {"StrayByte", "graph [ node [ id 1 } ]",
       "in.gml:1:21: a byte that begins no GML token: \"}\""},
      {"ControlByte", "graph [\x01]", "in.gml:1:8: a byte that begins no GML token: 0x01"},
      {"NotANumber", "graph [ node [ id 1-2 ] ]", "in.gml:1:19: \"1-2\" is not a number"},
      {"NodeWithoutId", "graph [\n node [ label \"a\" ]\n]", "in.gml:2:7: node #0: no \"id\""},
      {"RealId", "graph [ node [ id 1.5 ] ]",
       "in.gml:1:19: node #0: expected an integer or a string for an id, got the number 1.5"},
      {"DuplicateId", "graph [ node [ id 1 ]\n node [ id 1 ] ]",
       "in.gml:2:12: node 1: duplicate id"},
      {"PositionNotFinite", "graph [ node [ id 1 graphics [ x INF y 0 ] ] ]",
       "in.gml:1:34: node 1: \"x\": \"INF\" is not a finite number"},
      {"PositionAString", "graph [ node [ id 1 graphics [ x \"1\" y 0 ] ] ]",
       "in.gml:1:34: node 1: \"x\": \"1\" is not a finite number"},
      {"SizeNotPositive", "graph [ node [ id 1 graphics [ w 0 ] ] ]",
       "in.gml:1:34: node 1: \"w\": the size is not positive"},
      {"BadFill", "graph [ node [ id \"a\" graphics [ fill \"red\" ] ] ]",
       "in.gml:1:39: node \"a\": \"fill\": \"red\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"EdgeBadFill", "graph [ node [ id 1 ] edge [ source 1 target 1 graphics [ fill 7 ] ] ]",
       "in.gml:1:64: edge #0: \"fill\": \"7\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"EdgeWithoutTarget", "graph [ node [ id 1 ]\n edge [ source 1 ] ]",
       "in.gml:2:7: edge #0: no \"target\""},
      {"EdgeToNoNode", "graph [ node [ id 1 ]\n edge [ source 1 target \"1\" ] ]",
       "in.gml:2:25: edge #0: \"target\" \"1\" names no node"},
      {"BadWeight", "graph [ node [ id 1 ] edge [ source 1 target 1 weight \"w\" ] ]",
       "in.gml:1:55: edge #0: \"weight\": \"w\" is not a finite number"},
      {"DirectedNotABoolean", "graph [ directed 2 ]",
       "in.gml:1:18: \"directed\": expected 0 or 1, got \"2\""},
      {"NegativeSizeValue",
       "graph [ node [ id 1 degree -3 ] ]",
       "in.gml:1:28: node 1: \"degree\": expected a number from 0 up for the size, got -3",
       {"", "", "degree", ""}},
      {"DeepNesting", deep, "in.gml:1:1039: lists nested more than 256 deep"},
      {"HugeString", "graph [ name \"" + std::string((16u << 20) + 1, 'x') + "\" ]",
       "in.gml:1:14: a string of more than 16 MiB"},
      {"HugeKey", "graph [ " + std::string(1000, 'k') + " 1 ]",
       "in.gml:1:9: a key of more than 256 bytes"},
  };
}

// The messages are compared whole, so the table fixes both the wording and the place of each
// fault.
TEST(GmlGraphTest, FaultsNameThePlaceAndTheRecord) {
  for (const ErrorCase& row : errorCases()) {
    // Adds the row's name to a failure, as the loop runs all the rows in one test.
    SCOPED_TRACE(row.name);
    const ParseOutcome outcome = parseGmlGraph(row.text, SOURCE, row.options);
    EXPECT_FALSE(outcome.document);
    EXPECT_EQ(outcome.error, row.error);
  }
}

// The reader takes its input from a stream chunk by chunk: a document far
// larger than one chunk, read from a file, gives every node and edge.
TEST(GmlGraphTest, StreamedFromAFileAcrossChunks) {
  // The file has one record a line: 20000 nodes, then a chain of edges that joins each node to the
  // next.
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path / "many.gml";
  {
    // The stream lives in its own block, so the file is flushed and closed before the reader opens
    // it.
    std::ofstream out(path);
    out << "graph [\n";
    for (int i = 0; i < 20000; ++i)
      out << "node [ id " << i << " label \"n" << i << "\" graphics [ x " << i << " y 1 ] ]\n";
    // Starting at 1 gives 19999 edges, one fewer than there are nodes, and no edge names a node
    // before 0.
    for (int i = 1; i < 20000; ++i)
      out << "edge [ source " << i - 1 << " target " << i << " ]\n";
    out << "]\n";
  }
  // The stream overload takes the place of the text and its name. The size bound is the default
  // one, which this file does not reach.
  qvl::render::InputStream input(path.string(), qvl::render::DEFAULT_MAX_INPUT);
  const ParseOutcome outcome = parseGmlGraph(input);
  ASSERT_TRUE(outcome.document) << outcome.error;
  ASSERT_EQ(outcome.document->nodes.size(), 20000u);
  // The last node has x 19999, which a float holds exactly, so the comparison needs no tolerance.
  EXPECT_EQ(outcome.document->nodes[19999].attributes.layout, Coord(19999.f, 1.f, 0.f));
  ASSERT_EQ(outcome.document->links.size(), 19999u);
  // Ids and indices are the same numbers here, so the last edge, from 19998 to 19999, ends at the
  // last node.
  EXPECT_EQ(outcome.document->links[19998].target, 19999u);
}

} // namespace
