// The render host's input readers, called on memory buffers: what a valid
// node-link or GeoJSON document becomes, and the outline and colour texts.
// The error messages are checked end to end in RenderHostTest.
#include "GraphDocument.h"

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

// A helper that returns a value cannot use ASSERT, so a failed parse is recorded with the parser's
// message and an empty document comes back. Callers therefore assert the number of nodes or links
// before indexing them.
GraphDocument parsed(const std::string& text) {
  qvl::render::ParseOutcome outcome = parseGraphDocument(text, "doc");
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument();
}

void expectSame(const CoordList& actual, const CoordList& expected) {
  // Stops the loop from reading past the shorter list. The ASSERT leaves only this function, so
  // the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_EQ(actual[i][c], expected[i][c]) << "point " << i << ", component " << c;
}

// ---- Node-link ----

TEST(GraphDocumentTest, NodeAttributesAndDefaultsAreRead) {
  // The delimiter J is needed because the coordinate text ends in a parenthesis followed by a
  // quote, which would close a plain raw string.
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
  // The id is kept as JSON text, quotes included, while the number 2 below becomes a bare 2. That
  // keeps a text id apart from a number with the same digits.
  EXPECT_EQ(document.nodes[0].id, "\"a\"");
  // A position of two numbers gets z = 0.
  EXPECT_EQ(*a.layout, Coord(1, 2, 0));
  EXPECT_EQ(*a.size, Coord(3, 4, 5));
  EXPECT_EQ(*a.rotation, 45);
  // Three components mean an opaque colour: alpha becomes 255.
  EXPECT_EQ(*a.color, Color(1, 2, 3, 255));
  EXPECT_EQ(*a.borderColor, Color(0xa0, 0xb0, 0xc0, 255));
  EXPECT_EQ(*a.borderWidth, -2);
  EXPECT_EQ(*a.texture, "img/t.png") << "kept as written; the host resolves it";
  expectSame(*a.coords, {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}});

  EXPECT_EQ(document.nodes[1].id, "2");
  const auto& b = document.nodes[1].attributes;
  EXPECT_FALSE(b.layout || b.size || b.rotation || b.color || b.borderColor || b.borderWidth ||
               b.texture || b.coords)
      << "absent attributes stay absent";
  // Defaults stay in their own record and are not copied into the nodes, so a caller can still
  // tell a node's own value from a default. The coordinates here were given as text, those of node
  // a as nested arrays; both forms are read.
  EXPECT_EQ(*document.defaults.color, Color(0x10, 0x20, 0x30, 0x40));
  expectSame(*document.defaults.coords, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

TEST(GraphDocumentTest, LinksNameNodesByIdOfEitherKind) {
  // The links stand before the nodes they name, so their ends can be resolved only once the nodes
  // are known. Source and target come out as indices into the node list, not as ids.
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

TEST(GraphDocumentTest, EdgesIsAnotherNameForLinks) {
  const GraphDocument document =
      parsed(R"J({"nodes": [{"id": 0}, {"id": 1}], "edges": [{"source": 0, "target": 1}]})J");
  ASSERT_EQ(document.links.size(), 1u);
  EXPECT_EQ(document.links[0].target, 1u);
}

// ---- GeoJSON ----

TEST(GraphDocumentTest, FeatureBecomesItsLargestOuterRingWithItsBoundingBox) {
  // The first feature holds a triangle of area 0.5 and a 4 by 8 rectangle with a hole. The
  // rectangle wins, and the hole, the repeated closing point and the height 99 are all dropped.
  const GraphDocument document = parsed(R"J({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "X", "fill": "#00ff00", "stroke": [1, 2, 3, 4],
     "stroke-width": 2.5},
     "geometry": {"type": "MultiPolygon", "coordinates": [
       [[[0, 0], [1, 0], [1, 1], [0, 0]]],
       [[[10, 20, 99], [14, 20, 99], [14, 28, 99], [10, 28, 99], [10, 20, 99]],
        [[11, 21], [12, 21], [12, 22], [11, 21]]]]}},
    {"type": "Feature", "properties": null, "geometry": null},
    {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
    {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [0, 2], [0, 0]]]}}
  ]})J");
  ASSERT_EQ(document.nodes.size(), 2u) << "features without a polygon make no node";
  const auto& x = document.nodes[0].attributes;
  EXPECT_EQ(document.nodes[0].id, "0 (X)");
  expectSame(*x.coords, {{10, 20, 0}, {14, 20, 0}, {14, 28, 0}, {10, 28, 0}});
  // The centre of the bounding box: x runs from 10 to 14 and y from 20 to 28, which gives (12, 24)
  // and the size 4 by 8.
  EXPECT_EQ(*x.layout, Coord(12, 24, 0));
  EXPECT_EQ(*x.size, Coord(4, 8, 0));
  EXPECT_EQ(*x.color, Color(0, 255, 0));
  EXPECT_EQ(*x.borderColor, Color(1, 2, 3, 4));
  EXPECT_EQ(*x.borderWidth, 2.5);

  const auto& last = document.nodes[1].attributes;
  // Ids count every feature, skipped ones too, so the second node is feature 3. Without a name the
  // index stands alone.
  EXPECT_EQ(document.nodes[1].id, "3");
  expectSame(*last.coords, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  EXPECT_NE(*last.color, *x.color) << "a palette colour";
}

// ---- Texts ----

struct CoordsTextCase {
  const char* name;
  const char* text;
  // nullopt means the text must be refused. That differs from an empty list, which is the valid
  // result of "()".
  std::optional<CoordList> expected;
};

// A row prints as its name: gtest would otherwise print its bytes, padding
// included, which memcheck rightly reports as uninitialised.
void PrintTo(const CoordsTextCase& row, std::ostream* os) {
  *os << row.name;
}

// The refused rows each break one rule. 1e39 would fit a double but exceeds the largest float,
// about 3.4e38, so it must not slip through as infinity.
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
    {"NoParentheses", "1,2,3", std::nullopt},
};

class CoordsTextTest : public testing::TestWithParam<CoordsTextCase> {};

TEST_P(CoordsTextTest, Parses) {
  const std::optional<CoordList> coords = parseCoordsText(GetParam().text);
  // Both sides must agree on success before either is dereferenced below.
  ASSERT_EQ(coords.has_value(), GetParam().expected.has_value());
  if (coords)
    expectSame(*coords, *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, CoordsTextTest, testing::ValuesIn(kCoordsTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphDocumentTest, ColourTexts) {
  EXPECT_EQ(parseColorText("#0a0B0c"), Color(10, 11, 12, 255));
  EXPECT_EQ(parseColorText("#0a0b0c0d"), Color(10, 11, 12, 13));
  // The bad texts cover wrong digit counts, a missing # and a digit outside hex. "0a0b0c0" is as
  // long as a valid "#0a0b0c", so a length check alone would let it pass.
  for (const char* bad : {"", "#", "#abc", "#0a0b0", "0a0b0c0", "#0a0b0g", "#0a0b0c0", "red"})
    EXPECT_FALSE(parseColorText(bad)) << bad;
}

} // namespace
