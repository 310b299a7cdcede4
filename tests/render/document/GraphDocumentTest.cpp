// SPDX-License-Identifier: Apache-2.0
// The render host's input readers, called on memory buffers: what a valid
// node-link or GeoJSON document becomes, and the outline and colour texts.
// The error messages are checked end to end in RenderHostTest.
#include "GraphDocument.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::render::GraphDocument;
using qvl::render::parseColorText;
using qvl::render::parseCoordsText;
using qvl::render::parseGraphDocument;

// Used for texts that must parse. A failure is recorded with the reader's message, and the empty
// document returned lets the test run on, so sizes are asserted before anything is indexed.
GraphDocument parsed(const std::string& text) {
  qvl::render::ParseOutcome outcome = parseGraphDocument(text, "doc");
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument();
}

// Compares point by point, so a failure names the point and component that differ. The comparison
// is exact, but 0 and -0 count as equal, so a test that cares about the sign of zero has to check
// it separately.
void expectSame(const CoordList& actual, const CoordList& expected) {
  // ASSERT returns from this helper alone; the test that called it goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_EQ(actual[i][c], expected[i][c]) << "point " << i << ", component " << c;
}

// ---- Node-link ----

TEST(GraphDocumentTest, NodeAttributesAndDefaultsAreRead) {
  // The raw string is delimited with J because the outline text ends in a parenthesis followed by
  // a quote, which would close a plain raw string early. Attributes that do not belong to the
  // view, such as "weight", are passed over without an error.
  const GraphDocument document = parsed(R"J({
    "directed": false, "graph": {"name": "ignored"},
    "defaults": {"viewColor": "#10203040", "viewCoords": "((0,0,0), (1,0,0), (0,1,0))"},
    "nodes": [
      {"id": "a", "viewLayout": [1, 2], "viewSize": [3, 4, 5], "viewRotation": 45,
       "viewColor": [1, 2, 3], "viewBorderColor": "#A0b0C0", "viewBorderWidth": -2,
       "viewTexture": "img/t.png", "viewCoords": [[0, 0], [2, 0, 1], [2, 2, 0]],
       "weight": 7, "label": "not ours"},
      {"id": 2}
    ]})J");
  ASSERT_EQ(document.nodes.size(), 2u);
  const auto& a = document.nodes[0].attributes;
  // Ids are held as JSON text: the string keeps its quotes, while the number 2 below has none.
  EXPECT_EQ(document.nodes[0].id, "\"a\"");
  // Two components are enough for a position; z is then 0.
  EXPECT_EQ(*a.layout, Coord(1, 2, 0));
  EXPECT_EQ(*a.size, Coord(3, 4, 5));
  EXPECT_EQ(*a.rotation, 45);
  // A colour may be an array of components from 0 to 255. With three of them the alpha is 255.
  EXPECT_EQ(*a.color, Color(1, 2, 3, 255));
  // Hex digits are read in either case, even mixed.
  EXPECT_EQ(*a.borderColor, Color(0xa0, 0xb0, 0xc0, 255));
  // A border width may be negative and is kept so.
  EXPECT_EQ(*a.borderWidth, -2);
  EXPECT_EQ(*a.texture, "img/t.png") << "kept as written; the host resolves it";
  // Points of two and of three components may be mixed in one outline, and a z that is given is
  // kept.
  expectSame(*a.coords, {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}});

  EXPECT_EQ(document.nodes[1].id, "2");
  const auto& b = document.nodes[1].attributes;
  // Defaults are not copied into nodes: the document above has a default colour and outline, yet
  // node 2 has neither of its own.
  EXPECT_FALSE(b.layout || b.size || b.rotation || b.color || b.borderColor || b.borderWidth ||
               b.texture || b.coords)
      << "absent attributes stay absent";
  EXPECT_EQ(*document.defaults.color, Color(0x10, 0x20, 0x30, 0x40));
  // The default outline was written as text rather than as arrays, and both forms give the same
  // list.
  expectSame(*document.defaults.coords, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

// The links stand before the nodes, so their ends have to wait until the nodes are read. The ids 1
// and "1" differ in kind, and each link end must find the node of its own kind.
TEST(GraphDocumentTest, LinksNameNodesByIdOfEitherKind) {
  const GraphDocument document = parsed(R"J({
    "links": [{"source": 1, "target": "1", "viewColor": "#ff0000"}, {"source": "1", "target": 1}],
    "nodes": [{"id": "1"}, {"id": 1}]})J");
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.links[0].source, 1u) << "the number 1 is the second node";
  EXPECT_EQ(document.links[0].target, 0u) << "the text \"1\" is the first";
  EXPECT_EQ(*document.links[0].color, Color(255, 0, 0));
  EXPECT_EQ(document.links[1].source, 0u);
  EXPECT_FALSE(document.links[1].color);
}

// The defaults for links are nested under "links" within "defaults", and are kept in linkDefaults,
// apart from those for nodes.
TEST(GraphDocumentTest, LabelsLinkStylesAndDirectionAreRead) {
  const GraphDocument document = parsed(R"J({
    "directed": true,
    "defaults": {"viewLabelColor": "#102030", "viewFontSize": 9,
                 "links": {"viewColor": [1, 2, 3], "viewSize": 0.5}},
    "nodes": [{"id": 0, "viewLabel": "zéro", "viewLabelColor": [4, 5, 6, 7], "viewFontSize": 20.5},
              {"id": 1}],
    "links": [{"source": 0, "target": 1, "viewColor": "#ff0000", "viewSize": 3},
              {"source": 1, "target": 0, "viewSize": [2, 8, 1]},
              {"source": 1, "target": 1}]})J");
  EXPECT_TRUE(document.directed);
  const auto& zero = document.nodes[0].attributes;
  EXPECT_EQ(*zero.label, "zéro");
  // The fourth component of a colour array is the alpha.
  EXPECT_EQ(*zero.labelColor, Color(4, 5, 6, 7));
  EXPECT_EQ(*zero.fontSize, 20.5);
  // The second node gets neither label nor font size from the defaults; these stay in the
  // document's own defaults.
  EXPECT_FALSE(document.nodes[1].attributes.label || document.nodes[1].attributes.fontSize);
  EXPECT_EQ(*document.defaults.labelColor, Color(0x10, 0x20, 0x30));
  EXPECT_EQ(*document.defaults.fontSize, 9);
  EXPECT_EQ(*document.linkDefaults.color, Color(1, 2, 3));
  EXPECT_EQ(*document.linkDefaults.width, 0.5);
  ASSERT_EQ(document.links.size(), 3u);
  EXPECT_EQ(*document.links[0].color, Color(255, 0, 0));
  EXPECT_EQ(*document.links[0].width, 3);
  EXPECT_EQ(*document.links[1].width, 2) << "the first component of a size";
  EXPECT_FALSE(document.links[1].color);
  EXPECT_FALSE(document.links[2].color || document.links[2].width) << "left to the defaults";
  EXPECT_FALSE(parsed(R"J({"nodes": []})J").directed) << "undirected unless said";
}

// Rows print as their names.
using qvl::test::PrintTo;

// How a link end names a node when ids and indices mix.
struct LinkEndCase {
  const char* name;
  const char* nodes;
  const char* end;      // the JSON of the link's "source" (its target is the first node)
  std::size_t expected; // the index of the node it names
};

// An end is looked up as an id first, and a number that matches no id is then taken as an index.
// In IdBeforeIndex the ids are 2, 0, 1, so the end 0 is the node at index 1, not the one at index
// 0. The rows on runs begin with nodes whose ids equal their indices and then break the pattern:
// in RunEndsAtANodeWithoutId the id 1 stands at index 2, so the end 1 must give 2 although a node
// without an id sits at index 1.
const LinkEndCase kLinkEnds[] = {
    {"IndexWhenNodesHaveNoIds", R"J([{"name": "a"}, {"name": "b"}, {}])J", "2", 2},
    {"IdBeforeIndex", R"J([{"id": 2}, {"id": 0}, {"id": 1}])J", "0", 1},
    {"IndexWhenNoIdMatches", R"J([{"id": "x"}, {"id": 7}, {}])J", "2", 2},
    {"StringIdIsNeverAnIndex", R"J([{}, {"id": "0"}])J", "\"0\"", 1},
    {"IdOfANumberWithAFraction", R"J([{}, {"id": 0.5}])J", "0.5", 1},
    // Numbers compare by value, however written.
    {"WholeNumberFindsIdWithAFraction", R"J([{"id": 0}, {"id": 2}, {"id": 1.0}])J", "1", 2},
    {"FractionFindsWholeId", R"J([{"id": 0}, {"id": 2}, {"id": 1}])J", "1.0", 2},
    {"ExponentFindsWholeId", R"J([{"id": 0}, {"id": 2}, {"id": 1}])J", "1e0", 2},
    {"ExponentFindsLargeId", R"J([{"id": 0}, {"id": 250}])J", "2.5e2", 1},
    {"NegativeZeroIsZero", R"J([{"id": 5}, {"id": 0}])J", "-0.0", 1},
    {"WholeFractionIsAnIndexWhenNoIdMatches", R"J([{"id": "a"}, {"id": "b"}, {}])J", "2.0", 2},
    {"NumberIsNeverAString", R"J([{"id": "1"}, {}, {"id": 1.0}])J", "1", 2},
    // Nodes numbered by their index, then a node that is not.
    {"IdOfANumberedRun", R"J([{"id": 0}, {"id": 1}, {"id": 2}])J", "1", 1},
    {"RunEndsAtANodeWithoutId", R"J([{"id": 0}, {}, {"id": 1}])J", "1", 2},
    {"RunEndsAtAnotherNumber", R"J([{"id": 0}, {"id": 1}, {"id": 3}, {}])J", "3", 2},
    {"IdOfTheRunAfterItsEnd", R"J([{"id": 0}, {"id": 1}, {"id": "x"}])J", "1", 1},
    {"RunEndsAtAStringOfTheIndex", R"J([{"id": 0}, {"id": "1"}, {"id": 1}])J", "1", 2},
    {"IndexBeyondTheRun", R"J([{"id": 0}, {"id": 1}, {}])J", "2", 2},
};

// The fixture adds nothing of its own; it exists so that the test can take its rows from the
// table.
class LinkEndTest : public testing::TestWithParam<LinkEndCase> {};

// The same whether the links come after the nodes they name or before them.
TEST_P(LinkEndTest, NamesItsNode) {
  const std::string nodes = std::string(R"J("nodes": )J") + GetParam().nodes;
  // The end is pasted in as JSON, so a string end has to carry its quotes in the row. The target 0
  // names a node in each row, either by id or as index 0, so the link is valid; its value is not
  // checked.
  const std::string links =
      std::string(R"J("links": [{"source": )J") + GetParam().end + R"J(, "target": 0}])J";
  // A number can be resolved only when all ids are known, so links that come first have to be held
  // back. Both orders must give the same node.
  for (const std::string& text :
       {"{" + nodes + ", " + links + "}", "{" + links + ", " + nodes + "}"}) {
    const GraphDocument document = parsed(text);
    ASSERT_EQ(document.links.size(), 1u) << text;
    EXPECT_EQ(document.links[0].source, GetParam().expected) << text;
  }
}

// gtest demands that the names of the rows are distinct and made of letters, digits and
// underscores, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Links, LinkEndTest, testing::ValuesIn(kLinkEnds), qvl::test::RowName());

// Ids are compared by value, so 1, 1.0 and 1e0 are one id. In the third list the first two nodes
// are numbered by their index and the string ends that run; the 1.0 after it must still be found
// equal to the 1 within the run. The fourth list does the same with a node without an id between
// the two zeros.
TEST(GraphDocumentTest, IdsEqualInValueAreDuplicates) {
  for (const char* nodes : {R"J([{"id": 1}, {"id": 1.0}])J", R"J([{"id": 1e0}, {"id": 1}])J",
                            R"J([{"id": 0}, {"id": 1}, {"id": "x"}, {"id": 1.0}])J",
                            R"J([{"id": 0}, {}, {"id": 0}])J"}) {
    const qvl::render::ParseOutcome outcome =
        parseGraphDocument(std::string(R"J({"nodes": )J") + nodes + "}", "doc");
    EXPECT_FALSE(outcome.document) << nodes;
    // The message is searched rather than compared whole, as its place and node differ from list
    // to list.
    EXPECT_NE(outcome.error.find("duplicate id"), std::string::npos) << outcome.error;
  }
  EXPECT_TRUE(parseGraphDocument(R"J({"nodes": [{"id": 1}, {"id": "1"}]})J", "doc").document)
      << "a number and a string of the same text are two ids";
}

// The character graph of Les Misérables as d3 and Vega ship it, cut short.
TEST(GraphDocumentTest, D3StyleDocumentReadsWithLabelsAndCategories) {
  // None of the nodes has an id, so the links name them by index. The options are designated by
  // name, and those left out keep their defaults.
  const qvl::render::ParseOutcome outcome =
      parseGraphDocument(R"J({
    "nodes": [{"name": "Myriel", "group": 1}, {"name": "Napoleon", "group": 1},
              {"name": "Valjean", "group": 2, "viewLabel": "overridden"}, {"group": "2"}],
    "links": [{"source": 1, "target": 0, "value": 1}, {"source": 3, "target": 2, "value": 8}]})J",
                         "miserables.json", {.labelProperty = "name", .colorProperty = "group"});
  ASSERT_TRUE(outcome.document) << outcome.error;
  const GraphDocument& document = *outcome.document;
  ASSERT_EQ(document.nodes.size(), 4u);
  // The number sign keeps this apart from the id 0, whose text would be a plain 0.
  EXPECT_EQ(document.nodes[0].id, "#0") << "known by index in messages";
  EXPECT_EQ(document.nodes[0].attributes.label, "Myriel");
  // The third node has a "viewLabel" as well, and the property asked for takes its place.
  EXPECT_EQ(document.nodes[2].attributes.label, "Valjean") << "the named property wins";
  EXPECT_FALSE(document.nodes[3].attributes.label) << "no such attribute, no label";
  EXPECT_EQ(document.nodes[0].category, "1");
  // Groups 1 and "2" are kept as JSON text, so a 2 and a "2" would be two categories.
  EXPECT_EQ(document.nodes[3].category, "\"2\"") << "a string and a number differ";
  ASSERT_EQ(document.links.size(), 2u);
  EXPECT_EQ(document.links[0].source, 1u);
  EXPECT_EQ(document.links[0].target, 0u);
  EXPECT_EQ(document.links[1].source, 3u);
}

// The array is read under either name, with the same members and the same way of naming nodes.
TEST(GraphDocumentTest, EdgesIsAnotherNameForLinks) {
  const GraphDocument document =
      parsed(R"J({"nodes": [{"id": 0}, {"id": 1}], "edges": [{"source": 0, "target": 1}]})J");
  ASSERT_EQ(document.links.size(), 1u);
  EXPECT_EQ(document.links[0].target, 1u);
}

// A run of nodes with the same outline, in either form, holds one copy of
// it; outlines that differ in any bit (here 0 and -0) stay apart, each as
// its node wrote it.
TEST(GraphDocumentTest, ARunOfEqualOutlinesHoldsOneCopy) {
  // Nodes 0 to 2 write one outline as arrays, as text, and as arrays again. Node 3 differs from
  // them by the sign of one zero, node 4 has no outline, and node 5 repeats node 3.
  const GraphDocument document = parsed(R"J({"nodes": [
    {"viewCoords": [[0, 0], [1, 0], [0, 1]]},
    {"viewCoords": "((0,0,0), (1,0,0), (0,1,0))"},
    {"viewCoords": [[0, 0], [1, 0], [0, 1]], "viewColor": "#ff0000"},
    {"viewCoords": [[-0.0, 0], [1, 0], [0, 1]]},
    {"id": "none"},
    {"viewCoords": [[-0.0, 0], [1, 0], [0, 1]]}]})J");
  ASSERT_EQ(document.nodes.size(), 6u);
  // The return type is spelled out so that a reference comes back. Without it the lambda would
  // return a copy, and the addresses compared below would differ even for a shared outline.
  const auto& outlines = [&document](std::size_t i) -> const CoordList& {
    return *document.nodes[i].attributes.coords;
  };
  for (std::size_t i : {1u, 2u})
    EXPECT_EQ(&outlines(i), &outlines(0)) << "node " << i << " shares node 0's outline";
  // A comparison of values would find these two equal, since -0 == 0, and would lose node 3's
  // sign.
  EXPECT_NE(&outlines(3), &outlines(0));
  // The sign bit is read directly, because no comparison of the values can tell -0 from 0.
  EXPECT_TRUE(std::signbit(outlines(3)[0].x())) << "-0 is kept as written";
  EXPECT_FALSE(std::signbit(outlines(0)[0].x()));
  EXPECT_FALSE(document.nodes[4].attributes.coords);
  // Node 4 has no outline between them, and node 5 still holds the same object as node 3.
  EXPECT_EQ(&outlines(5), &outlines(3)) << "a node without an outline does not end a run";
  // The node that shares an outline still reads the points it wrote.
  expectSame(outlines(2), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

// ---- GeoJSON ----

// A FeatureCollection's links name its features, even when its "type" comes
// last and "nodes" of the same ids come before its links.
TEST(GraphDocumentTest, LinksOfAFeatureCollectionNameFeaturesWhereverItsTypeStands) {
  // The features stand in the order b, a and the "nodes" in the order a, b. The link from a to b
  // is therefore 1 to 0 among the features but 0 to 1 among the nodes, which shows which of the
  // two the reader used.
  const std::string features = R"J("features": [
    {"type": "Feature", "id": "b", "geometry": {"type": "Polygon",
     "coordinates": [[[0, 0], [1, 0], [0, 1], [0, 0]]]}},
    {"type": "Feature", "id": "a", "geometry": {"type": "Polygon",
     "coordinates": [[[5, 5], [6, 5], [5, 6], [5, 5]]]}}])J";
  const std::string nodes = R"J("nodes": [{"id": "a"}, {"id": "b"}])J";
  const std::string links = R"J("links": [{"source": "a", "target": "b"}])J";
  const std::string type = R"J("type": "FeatureCollection")J";
  // In the second text nothing says that the features count until the last member, after the links
  // have been read, so the ends can't be settled against "nodes" on the way.
  for (const std::string& text :
       {"{" + type + ", " + nodes + ", " + links + ", " + features + "}",
        "{" + nodes + ", " + links + ", " + features + ", " + type + "}"}) {
    const GraphDocument document = parsed(text);
    // Both arrays hold two entries, so this count alone would not tell them apart; the link's ends
    // below do.
    ASSERT_EQ(document.nodes.size(), 2u) << text;
    ASSERT_EQ(document.links.size(), 1u) << text;
    EXPECT_EQ(document.links[0].source, 1u) << "feature \"a\" is the second: " << text;
    EXPECT_EQ(document.links[0].target, 0u) << text;
  }
}

TEST(GraphDocumentTest, EveryPolygonOfAFeatureBecomesANodeWithItsHoles) {
  // The first feature has three parts: a plain triangle, an empty one, and a rectangle with three
  // inner rings, of which the second encloses nothing. The others are a feature without geometry,
  // a line, and two single polygons.
  const GraphDocument document = parsed(R"J({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "X", "fill": "#00ff00", "stroke": [1, 2, 3, 4],
     "stroke-width": 2.5, "fill-opacity": 0.5},
     "geometry": {"type": "MultiPolygon", "coordinates": [
       [[[0, 0], [1, 0], [1, 1], [0, 0]]],
       [],
       [[[10, 20, 99], [14, 20, 99], [14, 28, 99], [10, 28, 99], [10, 20, 99]],
        [[11, 21], [12, 21], [12, 22], [11, 21]],
        [[13, 26], [13, 27], [13, 26], [13, 26]],
        [[11, 25], [12, 25], [12, 26], [11, 25]]]]}},
    {"type": "Feature", "id": 7, "properties": null, "geometry": null},
    {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
    {"type": "Feature", "id": "P",
     "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [0, 2], [0, 0]]]}},
    {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[5, 5], [6, 5], [5, 6], [5, 5]]]}}
  ]})J");
  ASSERT_EQ(document.nodes.size(), 4u)
      << "two parts of X (the empty one skipped), none for the null and the line, one each after";
  const auto& small = document.nodes[0];
  const auto& large = document.nodes[1];
  EXPECT_EQ(small.id, "0 (X) polygon 0");
  // The empty part makes no node but keeps its number, so the second node is polygon 2 and its id
  // still points to its place in the input.
  EXPECT_EQ(large.id, "0 (X) polygon 2");
  // The parts are separate nodes that share a group, and the feature's style is given to both.
  for (const auto* part : {&small, &large}) {
    EXPECT_EQ(part->group, "X");
    // The fill has no alpha of its own, so the opacity sets it: 0.5 of 255 is 127.5, which becomes
    // 128.
    EXPECT_EQ(*part->attributes.color, Color(0, 255, 0, 128)) << "every part has the style";
    EXPECT_EQ(*part->attributes.borderColor, Color(1, 2, 3, 4));
    EXPECT_EQ(*part->attributes.borderWidth, 2.5);
  }
  // A GeoJSON ring repeats its first position at the end. The repeat is dropped, so four positions
  // give three points.
  expectSame(*small.attributes.coords, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_TRUE(small.holes.empty());
  // The heights of 99 in the input are dropped, and z is 0.
  expectSame(*large.attributes.coords, {{10, 20, 0}, {14, 20, 0}, {14, 28, 0}, {10, 28, 0}});
  // x runs from 10 to 14 and y from 20 to 28, so the centre is (12, 24) and the size (4, 8). The
  // holes have no part in it.
  EXPECT_EQ(*large.attributes.layout, Coord(12, 24, 0)) << "the outer ring's bounding box";
  EXPECT_EQ(*large.attributes.size, Coord(4, 8, 0));
  // The ring skipped has four positions but just two distinct points, (13, 26) and (13, 27). The
  // hole after it moves up to index 1.
  ASSERT_EQ(large.holes.size(), 2u) << "the degenerate hole is skipped";
  expectSame(large.holes[0], {{11, 21, 0}, {12, 21, 0}, {12, 22, 0}});
  expectSame(large.holes[1], {{11, 25, 0}, {12, 25, 0}, {12, 26, 0}});

  // A feature with a single polygon gets its index in the collection as its id. The null geometry
  // and the line made no nodes but were counted, so this is 3. Its own id, "P", becomes the group.
  EXPECT_EQ(document.nodes[2].id, "3");
  EXPECT_EQ(document.nodes[2].group, "P") << "the feature's id when it has no name";
  // With neither a name nor an id, the group is made from the feature's index.
  EXPECT_EQ(document.nodes[3].group, "feature 4");
  EXPECT_NE(*document.nodes[3].attributes.color, *document.nodes[2].attributes.color)
      << "palette colours";
}

TEST(GraphDocumentTest, GeometryMembersComeInAnyOrder) {
  // The coordinates can't be judged until the geometry is read to its end, as a "type" may follow
  // them. In the second feature the ring of one position would be a fault for a Polygon, but the
  // last type is Point, so it gives neither node nor error. In the third the coordinates are
  // nested as a Polygon's, and would not do for the MultiPolygon named first.
  const GraphDocument document = parsed(R"J({"type": "FeatureCollection", "features": [
    {"geometry": {"coordinates": [[[0, 0], [2, 0], [0, 2], [0, 0]]], "type": "Polygon"},
     "type": "Feature"},
    {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[5, 5]]],
                                     "type": "Point"}},
    {"type": "Feature", "geometry": {"type": "MultiPolygon",
      "coordinates": [[[0, 0], [3, 0], [0, 3], [0, 0]]], "type": "Polygon"}}
  ]})J");
  ASSERT_EQ(document.nodes.size(), 2u) << "the last \"type\" counts";
  expectSame(*document.nodes[0].attributes.coords, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  expectSame(*document.nodes[1].attributes.coords, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
}

TEST(GraphDocumentTest, PolygonsOfAGeometryCollectionBecomeItsParts) {
  // The members are counted from 0 with all kinds included: a point, a polygon, a null, a nested
  // collection, a line, and a MultiPolygon whose type comes last. The second feature writes
  // "geometries" before its "type".
  const GraphDocument document = parsed(R"J({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "C", "fill": "#00ff00"},
     "geometry": {"type": "GeometryCollection", "geometries": [
       {"type": "Point", "coordinates": [9, 9]},
       {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]],
                                           [[0.5, 0.1], [0.9, 0.1], [0.9, 0.5], [0.5, 0.1]]]},
       null,
       {"type": "GeometryCollection", "geometries": [
         {"type": "Polygon", "coordinates": [[[7, 7], [8, 7], [8, 8], [7, 7]]]}]},
       {"type": "LineString", "coordinates": [[0, 0], [1, 1]]},
       {"coordinates": [[[[2, 0], [3, 0], [3, 1], [2, 0]]], [[[4, 0], [5, 0], [5, 1], [4, 0]]]],
        "type": "MultiPolygon"}]}},
    {"type": "Feature", "geometry": {"geometries": [
       {"type": "Polygon", "coordinates": [[[6, 0], [7, 0], [7, 1], [6, 0]]]}],
     "type": "GeometryCollection"}}
  ]})J");
  ASSERT_EQ(document.nodes.size(), 4u)
      << "the Polygon and the MultiPolygon's two parts; a nested collection gives none";
  // The number is the member's place in the collection, so the point before it counts although it
  // makes no node.
  EXPECT_EQ(document.nodes[0].id, "0 (C) geometry 1");
  // A part of a MultiPolygon needs both numbers, that of the member and that of the polygon in it.
  EXPECT_EQ(document.nodes[1].id, "0 (C) geometry 5 polygon 0");
  EXPECT_EQ(document.nodes[2].id, "0 (C) geometry 5 polygon 1");
  // The style and name belong to the feature, so they reach the parts of different members alike.
  for (int part : {0, 1, 2}) {
    EXPECT_EQ(document.nodes[part].group, "C");
    EXPECT_EQ(*document.nodes[part].attributes.color, Color(0, 255, 0)) << "the feature's style";
  }
  expectSame(*document.nodes[0].attributes.coords, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  // The polygon's inner ring is kept as a hole here just as it is outside a collection.
  ASSERT_EQ(document.nodes[0].holes.size(), 1u);
  expectSame(*document.nodes[2].attributes.coords, {{4, 0, 0}, {5, 0, 0}, {5, 1, 0}});
  // "geometries" written before "type".
  expectSame(*document.nodes[3].attributes.coords, {{6, 0, 0}, {7, 0, 0}, {7, 1, 0}});
}

// A collection may hold many geometries, so the message has to lead from the feature through the
// member to the ring. The three rows fault a ring, the collection itself, and a member of the
// wrong kind.
TEST(GraphDocumentTest, FaultsInAGeometryCollectionNameTheirMember) {
  struct Row {
    const char* geometry;
    const char* error;
  };
  // The first ring is closed but has three positions. Four is the least, as the last repeats the
  // first and a triangle needs three others.
  const Row rows[] = {
      {R"J({"type": "GeometryCollection", "geometries": [{"type": "Polygon",
           "coordinates": [[[0, 0], [1, 0], [0, 0]]]}]})J",
       "geometry 0: ring 0: a ring needs at least 4 positions, got 3"},
      {R"J({"type": "GeometryCollection"})J", "a GeometryCollection needs a \"geometries\" array"},
      {R"J({"type": "GeometryCollection", "geometries": [7]})J",
       "geometry 0: expected an object or null, got a number"},
  };
  for (const Row& row : rows) {
    const qvl::render::ParseOutcome outcome = parseGraphDocument(
        std::string(R"J({"type": "FeatureCollection", "features": [{"type": "Feature", )J"
                    R"J("geometry": )J") +
            row.geometry + "}]}",
        "doc");
    EXPECT_FALSE(outcome.document) << row.geometry;
    // The row holds just the tail of the message. The feature's part is put before it here, and
    // the place in the text is not checked.
    EXPECT_NE(outcome.error.find(std::string("feature 0: \"geometry\": ") + row.error),
              std::string::npos)
        << outcome.error;
  }
}

// Rings that enclose nothing, and empty geometries, give no node.
struct EmptyGeometryCase {
  const char* name;
  const char* geometry;
};

// These are all accepted, unlike a ring with too few positions, which is an error.
// OuterRingOfOnePoint has the four positions a ring needs, but they are one point. In
// OuterRingOfTwoPoints the inner ring is a proper triangle, and it must not become a node or take
// the outer ring's place.
const EmptyGeometryCase kEmptyGeometries[] = {
    {"EmptyPolygon", R"J({"type": "Polygon", "coordinates": []})J"},
    {"EmptyMultiPolygon", R"J({"type": "MultiPolygon", "coordinates": []})J"},
    {"EmptyGeometryCollection", R"J({"type": "GeometryCollection", "geometries": []})J"},
    {"GeometryCollectionOfPointsAndLines",
     R"J({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [0, 0]},
        {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]]]}]})J"},
    {"MultiPolygonOfEmptyParts", R"J({"type": "MultiPolygon", "coordinates": [[], []]})J"},
    {"OuterRingOfOnePoint",
     R"J({"type": "Polygon", "coordinates": [[[1, 1], [1, 1], [1, 1], [1, 1]]]})J"},
    {"OuterRingOfTwoPoints",
     R"J({"type": "Polygon", "coordinates": [[[0, 0], [1, 1], [0, 0], [1, 1], [0, 0]],
                                               [[0, 0], [1, 0], [0, 1], [0, 0]]]})J"},
};

class EmptyGeometryTest : public testing::TestWithParam<EmptyGeometryCase> {};

TEST_P(EmptyGeometryTest, GivesNoNode) {
  // parsed() also fails the test when the reader gives an error, so an empty list here means that
  // the geometry was accepted and left out.
  const GraphDocument document = parsed(
      std::string(
          R"J({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": )J") +
      GetParam().geometry + "}]}");
  EXPECT_TRUE(document.nodes.empty());
}

// The row's name ends up in the name of the test, so it has to be distinct within the table.
INSTANTIATE_TEST_SUITE_P(GeoJson, EmptyGeometryTest, testing::ValuesIn(kEmptyGeometries),
                         qvl::test::RowName());

TEST(GraphDocumentTest, FeaturePropertiesGiveLabelsAndCategories) {
  // The first feature has two parts, which give nodes 0 and 1, and the second has a name that is
  // null, which gives node 2.
  const std::string text = R"J({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "X", "pop": 12, "continent": "Asia"},
     "geometry": {"type": "MultiPolygon", "coordinates": [
       [[[0, 0], [1, 0], [1, 1], [0, 0]]], [[[2, 0], [3, 0], [3, 1], [2, 0]]]]}},
    {"type": "Feature", "properties": {"name": null},
     "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}}
  ]})J";
  // The same text is read twice, once with properties that are strings and once with a number used
  // for both purposes.
  const qvl::render::ParseOutcome byName =
      parseGraphDocument(text, "doc", {.labelProperty = "name", .colorProperty = "continent"});
  ASSERT_TRUE(byName.document) << byName.error;
  // A reference into the outcome, which outlives the checks below.
  const auto& nodes = byName.document->nodes;
  ASSERT_EQ(nodes.size(), 3u);
  for (int part : {0, 1}) {
    EXPECT_EQ(nodes[part].attributes.label, "X") << "every part carries the label";
    // The label is the bare text X, while the category keeps its JSON quotes, so that a number and
    // a string of the same characters stay two categories.
    EXPECT_EQ(nodes[part].category, "\"Asia\"") << "as JSON text";
  }
  EXPECT_FALSE(nodes[2].attributes.label) << "a null property gives no label";
  // The second feature has no "continent" at all, and so no category.
  EXPECT_FALSE(nodes[2].category);

  const qvl::render::ParseOutcome byNumber =
      parseGraphDocument(text, "doc", {.labelProperty = "pop", .colorProperty = "pop"});
  ASSERT_TRUE(byNumber.document) << byNumber.error;
  EXPECT_EQ(byNumber.document->nodes[0].attributes.label, "12") << "a number, as text";
  // A number looks the same as label and as category, as its JSON text has no quotes.
  EXPECT_EQ(byNumber.document->nodes[0].category, "12");
}

// Without --label-property a node's "viewLabel" labels it, else its
// attribute "label" (a feature's property "label"), else nothing; a "label"
// of another kind is no label and no error.
struct DefaultLabelCase {
  const char* name;
  const char* text;
  // An empty name stands for no option, and the convention then applies. A name that is given
  // switches the convention off.
  std::string labelProperty;
  // Unset means that the node must have no label, which is not the same as an empty one.
  std::optional<std::string> expected;
};

// The two ViewLabelFirst rows write the members in both orders, as the choice must not depend on
// which is read last. LabelPropertyAbsentIsNoLabel has a "label" that would serve by convention,
// but since "name" was asked for and is absent, the node stays without one.
const DefaultLabelCase kDefaultLabels[] = {
    {"LabelAttribute", R"J({"nodes": [{"id": 0, "label": "Valjean"}]})J", "", "Valjean"},
    {"ANumberAsWritten", R"J({"nodes": [{"id": 0, "label": 12.5}]})J", "", "12.5"},
    {"ViewLabelFirst", R"J({"nodes": [{"label": "b", "viewLabel": "a"}]})J", "", "a"},
    {"ViewLabelFirstWrittenAfter", R"J({"nodes": [{"viewLabel": "a", "label": "b"}]})J", "", "a"},
    {"AnotherKindIsNone", R"J({"nodes": [{"id": 0, "label": {"text": "x"}}]})J", "", std::nullopt},
    {"NullIsNone", R"J({"nodes": [{"id": 0, "label": null}]})J", "", std::nullopt},
    {"NoneWithout", R"J({"nodes": [{"id": 0, "name": "x"}]})J", "", std::nullopt},
    {"LabelPropertyWins", R"J({"nodes": [{"label": "b", "name": "n"}]})J", "name", "n"},
    {"LabelPropertyAbsentIsNoLabel", R"J({"nodes": [{"label": "b"}]})J", "name", std::nullopt},
    {"FeatureProperty",
     R"J({"type": "FeatureCollection", "features": [{"type": "Feature",
         "properties": {"label": "Isle", "name": "I"},
         "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}}]})J",
     "", "Isle"},
    {"FeaturePropertyOfAnotherKind",
     R"J({"type": "FeatureCollection", "features": [{"type": "Feature",
         "properties": {"label": [1]},
         "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}}]})J",
     "", std::nullopt},
};

class DefaultLabelTest : public testing::TestWithParam<DefaultLabelCase> {};

// The size and width properties are left out and keep their defaults, so a row can differ in its
// text and label property alone.
TEST_P(DefaultLabelTest, LabelsByTheConvention) {
  const DefaultLabelCase& row = GetParam();
  const qvl::render::ParseOutcome outcome = parseGraphDocument(
      row.text, "doc", {.labelProperty = row.labelProperty, .colorProperty = ""});
  ASSERT_TRUE(outcome.document) << outcome.error;
  ASSERT_EQ(outcome.document->nodes.size(), 1u);
  // Two optionals are compared, so an unset expectation matches an unset label and nothing else.
  EXPECT_EQ(outcome.document->nodes[0].attributes.label, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Reader, DefaultLabelTest, testing::ValuesIn(kDefaultLabels),
                         qvl::test::RowName());

// A property that was asked for is held to a stricter rule than the "label" taken by convention:
// an array there is an error, not an absent label.
TEST(GraphDocumentTest, LabelPropertyOfAnotherKindIsAnError) {
  const qvl::render::ParseOutcome outcome =
      parseGraphDocument(R"J({"nodes": [{"id": 0, "name": ["a"]}]})J", "doc",
                         {.labelProperty = "name", .colorProperty = ""});
  EXPECT_FALSE(outcome.document);
  // The place is that of the node's opening brace, the twelfth character of the text, not that of
  // the property.
  EXPECT_EQ(outcome.error,
            "doc:1:12: node 0: \"name\": expected a string or a number for the label, got an "
            "array");
}

// ---- Texts ----

struct CoordsTextCase {
  const char* name;
  const char* text;
  // Unset means that the text is refused. An empty list is a result of its own: "()" is an outline
  // without points, while "((1))" is no outline.
  std::optional<CoordList> expected;
};

// A row prints as its name: gtest would otherwise print its bytes, padding
const CoordsTextCase kCoordsTexts[] = {
    {"Empty", "()", CoordList{}},
    {"AsWritten", "((1,2,3), (4.5,-6,1e-05))", CoordList{{1, 2, 3}, {4.5f, -6, 1e-05f}}},
    {"SpacesAnywhere", " ( ( 1 , 2 , 3 ) ,(4,5,6) ) ", CoordList{{1, 2, 3}, {4, 5, 6}}},
    {"TwoComponents", "((1,2), (3,4,5))", CoordList{{1, 2, 0}, {3, 4, 5}}},
    {"Unclosed", "((1,2,3)", std::nullopt},
    {"TrailingText", "((1,2,3)) x", std::nullopt},
    {"TrailingSeparator", "((1,2,3),)", std::nullopt},
    {"OneComponent", "((1))", std::nullopt},
    {"FourComponents", "((1,2,3,4))", std::nullopt},
    {"NotANumber", "((nan,0,0))", std::nullopt},
    {"Infinite", "((0,inf,0))", std::nullopt},
    {"BeyondSinglePrecision", "((0,0,1e39))", std::nullopt},
    {"UnderflowingToZero",
     "((1e-400, -1e-60, 0.0000000000000000000000000000000000000000000000000001))",
     CoordList{{0, 0, 0}}},
    {"NoParentheses", "1,2,3", std::nullopt},
};

// The table treats the two ends of the number range differently. 1e39 is above the largest float,
// about 3.4e38, and is refused, while 1e-400 is too small for a double and is still read, as 0.
// The -1e-60 of the same row may come out as -0, which compares equal to the 0 expected.
class CoordsTextTest : public testing::TestWithParam<CoordsTextCase> {};

TEST_P(CoordsTextTest, Parses) {
  const std::optional<CoordList> coords = parseCoordsText(GetParam().text);
  // The test stops here if just one of the two has a value. Past this line both have one or
  // neither has, so the expectation can be dereferenced whenever coords is set.
  ASSERT_EQ(coords.has_value(), GetParam().expected.has_value());
  if (coords)
    expectSame(*coords, *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, CoordsTextTest, testing::ValuesIn(kCoordsTexts),
                         qvl::test::RowName());

// Two forms are read, # with six hex digits and # with eight; the alpha is 255 when it is not
// written.
TEST(GraphDocumentTest, ColourTexts) {
  EXPECT_EQ(parseColorText("#0a0B0c"), Color(10, 11, 12, 255));
  EXPECT_EQ(parseColorText("#0a0b0c0d"), Color(10, 11, 12, 13));
  // The list covers a wrong number of digits (none, 3, 5 and 7), seven digits without the #, a
  // letter beyond f, and a colour's name. The short form #abc, which CSS allows, is refused too.
  for (const char* bad : {"", "#", "#abc", "#0a0b0", "0a0b0c0", "#0a0b0g", "#0a0b0c0", "red"})
    EXPECT_FALSE(parseColorText(bad)) << bad;
}

} // namespace
