// SPDX-License-Identifier: Apache-2.0
// The render host's input readers against malformed and hostile documents,
// each of which must give one clear, printable error line naming the place,
// and the render host against huge but valid ones, which it must draw.
#include "GraphDocument.h"

#include "support/TemporaryFolder.h"
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::render::parseGraphDocument;

// The name passed to every parse in these tests, and so the start of every expected error line.
// The rows of hostileCases() and isPlacedErrorLine() spell out "input.json:" themselves, so a
// change here has to be made there too.
constexpr std::string_view SOURCE = "input.json";

// Builds the texts for the nesting rows. The exact final size is reserved first, so that a million
// one-byte appends need no reallocation.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Puts members into a node that already has id 0. The fixed text ahead of them sets the columns
// the rows expect: the node's brace is at column 12 and members begin at column 22.
// "viewRotation": 1e400 therefore has its number at 22 + 16 = 38. Any change to the spacing here
// moves the expected places of every row that uses it.
std::string withNode(const std::string& members) {
  return "{\"nodes\": [{\"id\": 0, " + members + "}]}";
}

// Wraps one feature, whose first character lands at column 44; that is where the rows built with
// it expect a fault of the feature as a whole. A syntax error inside the feature is expected at
// its own byte instead, as in FeatureNameNotUtf8 at column 69.
std::string featureCollection(const std::string& feature) {
  return R"J({"type": "FeatureCollection", "features": [)J" + feature + "]}";
}

// One row of the reader's table. The name becomes the suffix of a gtest test name, so it has to be
// unique and made of letters, digits and underscores. The text is an owned string because several
// rows assemble theirs at run time.
struct HostileCase {
  const char* name;
  std::string text;
  std::string error; // the whole error line; empty when the document reads
};

// The table behind HostileInputTest. A row with an empty error has to describe a document of
// exactly one node, because the test checks that count. In the expected lines, "node 0" names a
// node by its id, while "node #0" gives its position in the array, for nodes whose id is absent or
// unusable. Links are numbered across "links" and "edges" together, so the first edge after one
// link is link #1.
std::vector<HostileCase> hostileCases() {
  // Fifty thousand objects, each the value of the one around it, with 1 in the middle. The braces
  // balance, so the text is valid JSON and the only fault left to report is that an outline may
  // not be an object.
  const std::string deepObjects = repeated("{\"a\": ", 50'000) + "1" + repeated("}", 50'000);
  // What a row's column points at depends on the kind of fault. A fault in a record that is an
  // object is placed at its opening brace, whichever attribute is to blame. A record that is a
  // bare number is placed one past that digit: the 7 in {"nodes": [7]} is column 12 and the row
  // expects 13. A top-level member of the wrong type is placed at the closing quote of its key:
  // "defaults" fills columns 24 to 33, so 33. Text that ends too early is placed just past its
  // last byte, hence column 1000001 after a million brackets.
  return {
      // Nesting: the reader keeps its own stack, never the call stack.
      {"DeepNestingInAnUnknownAttribute",
       withNode("\"extra\": " + repeated("[", 100'000) + repeated("]", 100'000)), ""},
      {"DeepNestingNeverClosed", repeated("[", 1'000'000),
       "input.json:1:1000001: syntax error: the text ends inside an array or object"},
      {"DeepObjectsAsAnOutline", withNode("\"viewCoords\": " + deepObjects),
       "input.json:1:12: node 0: \"viewCoords\": expected an array of points or the text "
       "\"((x,y,z), ...)\", got an object"},
      // Numbers at and beyond every limit.
      {"NumberOverflowingADouble", withNode("\"viewRotation\": 1e400"),
       "input.json:1:38: syntax error: a number that is malformed or beyond a double's range"},
      {"NumberBeyondSinglePrecision", withNode("\"viewSize\": [1, 1, 1e39]"),
       "input.json:1:12: node 0: \"viewSize\": component 2: 1e+39 is not a finite number in "
       "single precision"},
      {"NumberUnderflowingToZero", withNode("\"viewBorderWidth\": -1e-400"), ""},
      {"IdBeyondEveryInteger", R"J({"nodes": [{"id": 123456789012345678901234567890}]})J", ""},
      {"ColourByteBeyondSixtyFourBits", withNode("\"viewColor\": [18446744073709551616, 0, 0]"),
       "input.json:1:12: node 0: \"viewColor\": colour byte 1.8446744073709552e+19 is not an "
       "integer"},
      {"ColourByteAtTheUnsignedLimit", withNode("\"viewColor\": [18446744073709551615, 0, 0]"),
       "input.json:1:12: node 0: \"viewColor\": colour byte 18446744073709551615 is outside 0 to "
       "255"},
      {"ColourByteNotWhole", withNode("\"viewColor\": [1.5, 0, 0]"),
       "input.json:1:12: node 0: \"viewColor\": colour byte 1.5 is not an integer"},
      // Wrong types.
      {"NodeOfAnotherType", R"J({"nodes": [7]})J",
       "input.json:1:13: node #0: expected an object, got a number"},
      {"IdOfNull", R"J({"nodes": [{"id": null}]})J",
       "input.json:1:12: node #0: \"id\" must be a string or a number, got null"},
      {"LayoutAsText", withNode("\"viewLayout\": \"0,0\""),
       "input.json:1:12: node 0: \"viewLayout\": expected an array of 2 or 3 numbers, got a "
       "string"},
      {"OutlinePointOfFourNumbers", withNode("\"viewCoords\": [[0, 0, 0, 0]]"),
       "input.json:1:12: node 0: \"viewCoords\": point 0: expected an array of 2 or 3 numbers, "
       "got an array of 4"},
      {"TextureAsANumber", withNode("\"viewTexture\": 5"),
       "input.json:1:12: node 0: \"viewTexture\": expected a string, got a number"},
      {"LinkOfAnotherType", R"J({"nodes": [{"id": 0}], "links": [1]})J",
       "input.json:1:35: link #0: expected an object, got a number"},
      {"LinkSourceABoolean",
       R"J({"nodes": [{"id": 0}], "links": [{"source": true, "target": 0}]})J",
       "input.json:1:34: link #0: \"source\" must be a string or a number, got a boolean"},
      {"DefaultsAnArray", R"J({"nodes": [{"id": 0}], "defaults": []})J",
       "input.json:1:33: \"defaults\" must be an object, got an array"},
      {"FeaturesAnObject", R"J({"type": "FeatureCollection", "features": {}})J",
       "input.json:1:40: \"features\" must be an array, got an object"},
      {"PolygonCoordinatesAsText",
       featureCollection(
           R"J({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": "x"}})J"),
       "input.json:1:44: feature 0: \"geometry\": a Polygon needs a \"coordinates\" array"},
      {"FillANumber",
       featureCollection(R"J({"type": "Feature", "properties": {"fill": 3}, "geometry":
         {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}})J"),
       "input.json:1:44: feature 0: \"fill\": expected [r, g, b, a] bytes or \"#rrggbb\" / "
       "\"#rrggbbaa\", got a number"},
      // Missing members.
      {"LinkWithoutTarget", R"J({"nodes": [{"id": 0}], "links": [{"source": 0}]})J",
       "input.json:1:34: link #0: missing \"target\""},
      {"FeatureWithoutGeometry", featureCollection(R"J({"type": "Feature"})J"),
       "input.json:1:44: feature 0: missing \"geometry\""},
      {"PolygonWithoutCoordinates",
       featureCollection(R"J({"type": "Feature", "geometry": {"type": "Polygon"}})J"),
       "input.json:1:44: feature 0: \"geometry\": a Polygon needs a \"coordinates\" array"},
      {"MultiPolygonPartNotAnArray",
       featureCollection(
           R"J({"type": "Feature", "geometry": {"type": "MultiPolygon", "coordinates": [3]}})J"),
       "input.json:1:44: feature 0: \"geometry\": polygon 0: polygon coordinates must be an "
       "array of rings, got a number"},
      {"FillOpacityBeyondOne",
       featureCollection(R"J({"type": "Feature", "properties": {"fill-opacity": 1.5},
         "geometry": null})J"),
       "input.json:1:44: feature 0: \"fill-opacity\": 1.5 is outside 0 to 1"},
      // Labels, link styles and direction.
      {"FontSizeZero", withNode("\"viewFontSize\": 0"),
       "input.json:1:12: node 0: \"viewFontSize\": 0 is not a positive number"},
      {"LabelANumber", withNode("\"viewLabel\": 3"),
       "input.json:1:12: node 0: \"viewLabel\": expected a string, got a number"},
      {"LinkWidthNegative",
       R"J({"nodes": [{"id": 0}], "links": [{"source": 0, "target": 0, "viewSize": -1}]})J",
       "input.json:1:34: link #0: \"viewSize\": -1 is not a positive number"},
      {"LinkWidthOfAZeroSize",
       R"J({"nodes": [{"id": 0}], "links": [{"source": 0, "target": 0, "viewSize": [0, 1]}]})J",
       "input.json:1:34: link #0: \"viewSize\": component 0: 0 is not a positive number"},
      {"LinkDefaultsAnArray", R"J({"nodes": [{"id": 0}], "defaults": {"links": []}})J",
       "input.json:1:33: defaults: \"links\": expected an object, got an array"},
      {"LinkIndexBeyondTheNodes", R"J({"nodes": [{}], "links": [{"source": 0, "target": 1}]})J",
       "input.json:1:27: link #0: \"target\" 1 names no node"},
      {"LinkIndexNegative", R"J({"nodes": [{}], "links": [{"source": -1, "target": 0}]})J",
       "input.json:1:27: link #0: \"source\" -1 names no node"},
      // The first link that names no node is reported, whichever links
      // before it named nodes already read.
      {"LinkAfterFoundLinksNamesNoNode",
       R"J({"nodes": [{"id": 0}, {"id": 1}], "links": [{"source": 0, "target": 1},
         {"source": 5, "target": 0}, {"source": 1, "target": 7}]})J",
       "input.json:2:10: link #1: \"source\" 5 names no node"},
      {"LinkBeforeTheNodesNamesNoNode",
       R"J({"links": [{"source": "a", "target": "a"}, {"source": "a", "target": "c"}],
         "nodes": [{"id": "a"}, {"id": "b"}]})J",
       "input.json:1:44: link #1: \"target\" \"c\" names no node"},
      {"DirectedAString", R"J({"nodes": [{"id": 0}], "directed": "yes"})J",
       "input.json:1:33: \"directed\" must be a boolean, got a string"},
      {"NodeWithoutId", R"J({"nodes": [{"viewRotation": "x"}]})J",
       "input.json:1:12: node #0: \"viewRotation\": expected a number, got a string"},
      // Syntax errors in what the reader does not use are found all the same.
      {"MissingCommaInAnUnknownAttribute", withNode("\"extra\": [1 2]"),
       "input.json:1:34: syntax error: unexpected number; expected ',', ':' or a closing bracket"},
      {"BadLiteralInAnUnknownAttribute", withNode("\"extra\": {\"a\": tru}"),
       "input.json:1:37: syntax error: a word that is not true, false or null"},
      {"BadEscapeInAnUnknownKey", withNode("\"\\q\": 1"),
       "input.json:1:22: syntax error: a string with a bad escape, a lone surrogate or a control "
       "character"},
      {"StringNeverClosed", "{\"nodes\": [{\"id\": \"abc}]}",
       "input.json:1:19: syntax error: a string that is never closed"},
      {"ControlCharacterInAString", withNode("\"x\": \"a\tb\""),
       "input.json:1:29: syntax error: a control character that must be escaped, in a string"},
      // A fault between records is placed at itself, not at its array.
      {"MissingCommaBetweenNodes", "{\"nodes\": [{\"id\": 0}\n {\"id\": 1}]}",
       "input.json:2:2: syntax error: unexpected '{'"},
      {"MissingCommaBetweenLinks",
       "{\"nodes\": [{}], \"links\": [{\"source\": 0, \"target\": 0} 5]}",
       "input.json:1:54: syntax error: unexpected number; expected ',', ':' or a closing bracket"},
      {"TrailingContent", "{\"nodes\": [{\"id\": 0}]} x",
       "input.json:1:24: syntax error: more after the top-level value"},
      {"ObjectAfterTheTopLevel", "{\"nodes\": [{\"id\": 0}]}{}",
       "input.json:1:23: syntax error: more after the top-level value"},
      // Of several faults, the first a reader that parses as it goes meets; every byte is
      // checked to be UTF-8 before any record is read.
      {"BadByteAfterAFaultyNode",
       "{\"nodes\": [{\"id\": 0, \"viewColor\": 3}, {\"id\": \"\xff\"}]}",
       "input.json:1:47: syntax error: a byte that is not UTF-8"},
      {"BadByteInsideTheFaultyNode",
       "{\"nodes\": [{\"id\": 0, \"viewColor\": 3, \"x\": \"\xff\"}]}",
       "input.json:1:44: syntax error: a byte that is not UTF-8"},
      {"FaultOfANodeBeforeAMissingComma",
       "{\"nodes\": [{\"id\": 0, \"viewSize\": 3}, {\"id\": 1 \"viewSize\": 3}]}",
       "input.json:1:12: node 0: \"viewSize\": expected an array of 2 or 3 numbers, got a number"},
      {"SyntaxErrorBeforeATopLevelFault", "{\"nodes\": {}, \"x\": [1 2]}",
       "input.json:1:23: syntax error: unexpected number; expected ',', ':' or a closing bracket"},
      {"EmptyFile", "", "input.json:1:1: syntax error: the text holds no JSON value"},
      {"OnlyWhitespace", "   ", "input.json:1:4: syntax error: the text holds no JSON value"},
      // A byte that is not UTF-8 is placed at itself (the lead byte of a sequence cut
      // short), in any record or member; names and texts that are not printable are
      // quoted as \xNN.
      {"IdNotUtf8", "{\"nodes\": [{\"id\": \"\xff\"}]}",
       "input.json:1:20: syntax error: a byte that is not UTF-8"},
      {"AttributeNameNotUtf8", "{\"nodes\": [{\"id\": 0, \"na\xc3\x28me\": 1}]}",
       "input.json:1:25: syntax error: a byte that is not UTF-8"},
      {"IdOverlongUtf8", "{\"nodes\": [{\"id\": \"\xc0\xaf\"}]}",
       "input.json:1:20: syntax error: a byte that is not UTF-8"},
      {"LabelNotUtf8BeforeTheId",
       "{\"nodes\": [{\"id\": \"a\"}, {\"viewLabel\": \"b\xe2\x82\", \"id\": \"c\"}]}",
       "input.json:1:41: syntax error: a byte that is not UTF-8"},
      {"LabelNotUtf8OfANodeWithoutId", "{\"nodes\": [{}, {\"name\": \"b\xff\"}]}",
       "input.json:1:27: syntax error: a byte that is not UTF-8"},
      {"LinkColourNotUtf8",
       "{\"nodes\": [{}], \"links\": [{\"source\": 0, \"target\": 0, \"viewColor\": \"\xff\"}]}",
       "input.json:1:68: syntax error: a byte that is not UTF-8"},
      {"FeatureNameNotUtf8", featureCollection("{\"properties\": {\"name\": \"\xff\"}}"),
       "input.json:1:69: syntax error: a byte that is not UTF-8"},
      {"DefaultLabelNotUtf8", "{\"defaults\": {\"viewLabel\": \"\xff\"}, \"nodes\": []}",
       "input.json:1:29: syntax error: a byte that is not UTF-8"},
      {"IdOfALoneSurrogate", R"J({"nodes": [{"id": "\ud800"}]})J",
       "input.json:1:19: syntax error: a string with a bad escape, a lone surrogate or a control "
       "character"},
      {"OutlineTextWithANewline", withNode(R"J("viewCoords": "((0,0,0),\n(1,0,x))")J"),
       "input.json:1:12: node 0: \"viewCoords\": outline text \"((0,0,0),\\x0a(1,0,x))\" does "
       "not parse as \"((x,y,z), ...)\" with finite numbers"},
      {"IdOfUtf8",
       "{\"nodes\": [{\"id\": \"\xc3\xa9t\xc3\xa9\"}, {\"id\": \"\xc3\xa9t\xc3\xa9\"}]}",
       "input.json:1:29: node \"\xc3\xa9t\xc3\xa9\": duplicate id"},
      {"ByteOrderMark", "\xEF\xBB\xBF{\"nodes\": [{\"id\": 0}]}", ""},
      // Links are read apart from the rest, yet the fault reported is the
      // first in the text, whichever part it is in and of whatever kind.
      {"LinkFaultBeforeANodeFault", R"J({"links": [{"source": 0}], "nodes": [{"viewSize": 3}]})J",
       "input.json:1:12: link #0: missing \"target\""},
      {"NodeFaultBeforeALinkFault", R"J({"nodes": [{"viewSize": 3}], "links": [{"source": 0}]})J",
       "input.json:1:12: node #0: \"viewSize\": expected an array of 2 or 3 numbers, got a number"},
      {"NodeFaultBeforeASyntaxErrorInLinks",
       R"J({"nodes": [{"viewSize": 3}], "links": [{"source": 0, "target": tru}]})J",
       "input.json:1:12: node #0: \"viewSize\": expected an array of 2 or 3 numbers, got a number"},
      {"LinkFaultBeforeASyntaxErrorInNodes",
       R"J({"links": [{"source": 0}], "nodes": [{"id": 0, "x": [1 2]}]})J",
       "input.json:1:12: link #0: missing \"target\""},
      {"SyntaxErrorInLinksBeforeANodeFault",
       R"J({"links": [{"source": 0, "target": tru}], "nodes": [{"viewSize": 3}]})J",
       "input.json:1:36: syntax error: a word that is not true, false or null"},
      {"SyntaxErrorInNodesBeforeALinkFault",
       R"J({"nodes": [{"id": 0, "x": [1 2]}], "links": [{"source": 0}]})J",
       "input.json:1:30: syntax error: unexpected number; expected ',', ':' or a closing bracket"},
      {"NodeFaultBetweenLinksAndEdges",
       R"J({"links": [{"source": 0, "target": 0}], "nodes": [{"viewSize": 3}],
         "edges": [{"source": 0}]})J",
       "input.json:1:51: node #0: \"viewSize\": expected an array of 2 or 3 numbers, got a number"},
      {"LinkFaultBeforeAFaultBetweenMembers",
       R"J({"links": [{"source": 0}]x, "nodes": [{"id": 0}]})J",
       "input.json:1:12: link #0: missing \"target\""},
      {"DoubleCommaInLinksBeforeANodeFault",
       R"J({"links": [{"source": 0, "target": 0},, {"source": 0}], "nodes": [{"viewSize": 3}]})J",
       "input.json:1:84: syntax error: unexpected end of text"},
      {"SyntaxErrorBetweenLinksAndTheNextMember",
       R"J({"nodes": [{"id": 0}], "links": [{"source": 0, "target": 0}] "directed": true})J",
       "input.json:1:62: syntax error: unexpected string; expected ',', ':' or a closing bracket"},
      {"BracketOfNodesMismatchedAfterLinks",
       R"J({"links": [{"source": 0, "target": 0}], "nodes": [{"id": 0}, {"id": 1}})J",
       "input.json:1:71: syntax error: unexpected '}'"},
      {"EdgesNumberedAfterLinks",
       R"J({"links": [{"source": 0, "target": 0}], "nodes": [{"id": 0}], "edges": [{"source": 0}]})J",
       "input.json:1:73: link #1: missing \"target\""},
  };
}

// A row prints as its name, not as the bytes of its strings.
void PrintTo(const HostileCase& row, std::ostream* os) {
  *os << row.name;
}

// Carries only the parameter. Each row becomes a test of its own, so one failing row neither hides
// nor stops the others.
class HostileInputTest : public testing::TestWithParam<HostileCase> {};

// Parses the row's text with the default options and takes one of two paths, chosen by whether the
// row expects an error.
TEST_P(HostileInputTest, GivesItsErrorLineOrTheDocument) {
  const HostileCase& row = GetParam();
  // The reader reports a fault through the outcome, as either a document or an error text, so both
  // halves are checked below.
  const qvl::render::ParseOutcome outcome = parseGraphDocument(row.text, SOURCE);
  // The assertion comes first because the document is dereferenced right after it, and its message
  // shows the unexpected error.
  if (row.error.empty()) {
    ASSERT_TRUE(outcome.document.has_value()) << outcome.error;
    // The count shows that the node survived whatever surrounds or fills it, such as a leading
    // byte order mark or 200,000 brackets in an attribute the reader does not use.
    EXPECT_EQ(outcome.document->nodes.size(), 1u);
    return;
  }
  // A faulty text must not yield a partly read document beside its error.
  EXPECT_FALSE(outcome.document.has_value());
  // The whole line is compared, so a change of wording, line or column in the reader's messages
  // fails here and calls for an update of the row.
  EXPECT_EQ(outcome.error, row.error);
}

// ValuesIn copies the rows, so the vector that hostileCases() returns need not outlive this
// statement.
INSTANTIATE_TEST_SUITE_P(Reader, HostileInputTest, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           // Without this function gtest would number the tests; with it a row can
                           // be picked by name, for instance with a filter ending in /EmptyFile.
                           return std::string(info.param.name);
                         });

// A valid node-link text for the truncation test, with a string id and a number id, and an outline
// given once as an array and once as text. It has to end with its closing brace: were a space or
// newline to follow, the prefix without that character would still be a complete document and the
// test would fail. It also stays plain ASCII, so that no message can quote a byte that
// isPlacedErrorLine() rejects.
const char* const NODE_LINK = R"J({
  "nodes": [
    {"id": "a", "viewLayout": [0, 0, 0], "viewColor": "#ff0000",
     "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0]]},
    {"id": 2, "viewSize": [1, 2, 1], "viewCoords": "((0,0,0), (2,0,0), (1,2,0))"}
  ],
  "links": [{"source": "a", "target": 2}],
  "defaults": {"viewBorderWidth": 2}
})J";

// The GeoJSON counterpart, with a Polygon and a MultiPolygon, so that cuts fall at different
// depths of coordinate nesting. The same two rules hold: nothing after the last brace, and ASCII
// only.
const char* const GEOJSON = R"J({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"fill": "#00ff00"},
   "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0]]]}},
  {"type": "Feature", "properties": {},
   "geometry": {"type": "MultiPolygon",
                "coordinates": [[[[5, 0], [6, 0], [6, 1], [5, 0]]]]}}
]})J";

// Whether error is one placed line: "input.json:LINE:COLUMN: " and then
// printable text only.
bool isPlacedErrorLine(std::string_view error) {
  // Takes a run of digits and the colon after it off the front of error, and returns false if they
  // are not there. It works on the function's own copy of the view, so the caller's text keeps its
  // start.
  auto skipNumber = [&error]() {
    // This index is also the number of leading digits. It is 0 when the text starts with something
    // else, and npos when the text is empty or all digits; both have to be ruled out before
    // error[digits] is read.
    const std::size_t digits = error.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || error[digits] != ':')
      return false;
    // The extra one drops the colon, so "1:12: node 0" becomes "12: node 0", and a second call
    // leaves " node 0".
    error.remove_prefix(digits + 1);
    return true;
  };
  // Written out instead of derived from SOURCE, with the colon included, so that a longer source
  // name does not pass as a match.
  const std::string_view source = "input.json:";
  if (!error.starts_with(source))
    return false;
  error.remove_prefix(source.size());
  // The order matters, since || evaluates from left to right and each call consumes its part:
  // first the line, then the column, and only then is the space at the front.
  if (!skipNumber() || !skipNumber() || !error.starts_with(' '))
    return false;
  error.remove_prefix(1);
  // An empty message fails, and so does one with a newline, which keeps the error to a single
  // line. Bytes above 0x7f fail whether char is signed or not: they are either negative, and so
  // below the space, or greater than '~'.
  return !error.empty() &&
         std::all_of(error.begin(), error.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The parameter is a pointer to one of the constant texts above, which live as long as the
// program.
class TruncatedInputTest : public testing::TestWithParam<const char*> {};

// Cuts a valid document at every length and expects each cut to be refused with a well-formed
// error line. Only the form is checked here, not the wording or the place, which the table of
// HostileInputTest pins down.
TEST_P(TruncatedInputTest, EveryProperPrefixGivesAPlacedError) {
  const std::string_view whole = GetParam();
  // The whole text has to read first; otherwise a fault in the document itself would make every
  // prefix fail and the loop would prove nothing.
  ASSERT_TRUE(parseGraphDocument(whole, SOURCE).document.has_value());
  // Starts with the empty text and stops one byte short of the whole.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // substr() on a view copies nothing and adds no terminator. The rest of the document still
    // follows the prefix in memory, so the reader has to go by the length it is given.
    const qvl::render::ParseOutcome outcome = parseGraphDocument(whole.substr(0, length), SOURCE);
    EXPECT_FALSE(outcome.document.has_value()) << "prefix of " << length << " bytes";
    // Checked for each prefix even when the line above has failed, so one run lists every bad
    // length.
    EXPECT_TRUE(isPlacedErrorLine(outcome.error))
        << "prefix of " << length << " bytes: " << outcome.error;
  }
}

// The order of the two values decides their names below.
INSTANTIATE_TEST_SUITE_P(Reader, TruncatedInputTest, testing::Values(NODE_LINK, GEOJSON),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Index 0 is NODE_LINK. A third text would need a name of its own here,
                           // because gtest does not accept two tests of the same name.
                           return info.index == 0 ? "NodeLink" : "GeoJson";
                         });

// ---- Huge but valid input ----

std::string number(double value) {
  // The shortest text that reads back as the same double takes at most 24 characters, as in
  // -2.2250738585072014e-308, so 32 are enough.
  char buffer[32];
  // to_chars ignores the locale, so the decimal separator is a point, as JSON requires. Very small
  // values come out with an exponent, such as the cosines near zero in the disc test.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the end pointer sets the length.
  return std::string(buffer, end);
}

// Calls the outline parser directly, without a document around it, on a text of the form
// "((0,0,0), (1,1,0), ...)".
TEST(HugeInputTest, OutlineTextOfAHundredThousandPointsReads) {
  constexpr int POINTS = 100'000;
  std::string text = "(";
  // The y values cycle through 0 to 6, so a point that was dropped or had its coordinates swapped
  // would show in the last one.
  for (int k = 0; k < POINTS; ++k)
    text += (k ? ", (" : "(") + number(k) + "," + number(k % 7) + ",0)";
  text += ")";
  // The result is empty when the text does not parse, so it is asserted before it is dereferenced.
  const std::optional<qvl::CoordList> outline = qvl::render::parseCoordsText(text);
  ASSERT_TRUE(outline.has_value());
  // Has to be an assertion, since the next line indexes the last point.
  ASSERT_EQ(outline->size(), std::size_t(POINTS));
  // Point 99,999 is (99999, 4, 0), as 99,999 = 7 × 14,285 + 4.
  EXPECT_EQ((*outline)[POINTS - 1], qvl::Coord(POINTS - 1, (POINTS - 1) % 7, 0));
}

// Runs the renderer as a separate process, so a crash there becomes a failed status and does not
// take the test program down. render() comes first; output() and errors() then refer to what that
// run left in the folder.
class HugeRenderTest : public testing::Test {
protected:
  // Renders text with qvl-render at size x size pixels; the exit status.
  int render(const std::string& text, int size) {
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the renderer opens it; a named stream would still hold unwritten bytes when
    // the command starts.
    std::ofstream(folder.path / "in.json", std::ios::binary) << text;
    // The single quotes keep paths with spaces in one piece for the shell. Error output goes to a
    // file for errors() to read, and standard output is discarded.
    const std::string command = std::string("'") + QVL_RENDER_EXECUTABLE + "' '" +
                                (folder.path / "in.json").string() + "' -o '" + output() +
                                "' --size " + std::to_string(size) + "x" + std::to_string(size) +
                                " 2>'" + (folder.path / "stderr").string() + "' >/dev/null";
    // system() returns a wait status rather than the exit code, which is why the next line has to
    // decode it.
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit. Any other end gives -1, which can't be
    // mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const { return (folder.path / "out.png").string(); }
  // Evaluated only when an assertion on render() fails, and so after the run. If the file can't be
  // opened, the result is an empty string.
  std::string errors() const {
    std::ifstream file(folder.path / "stderr");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // gtest builds a new fixture for each test, so the tests do not share input or output files.
  TemporaryFolder folder;
};

// "r,g,b" of a pixel, so that a failure shows it.
std::string rgb(const qvl::PngImage& image, unsigned int x, unsigned int y) {
  // Only the first three channels are compared. Each uint8_t is promoted to int by to_string, so
  // it prints as a number and not as a character.
  const uint8_t* p = image.at(x, y);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Checks that a million node records are read and drawn, by sampling a few pixels of a picture in
// which the squares should merge into one red area.
TEST_F(HugeRenderTest, MillionNodesRender) {
  constexpr int SIDE = 1000; // a SIDE x SIDE grid of unit squares, edge to edge
  // The outline, colour and border are given once as defaults, so each record needs only an id and
  // a position. With a border width of 0, no border can bring another colour to the sampled
  // pixels.
  std::string text = R"J({"defaults": {"viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
    "viewColor": "#ff0000", "viewBorderWidth": 0}, "nodes": [)J";
  // The longest record, with its comma, is 39 characters: ,{"id":999999,"viewLayout":[999,999,0]}.
  // At 40 for each node, the 40 MB reserved cover the whole text and the appends never reallocate.
  text.reserve(std::size_t(SIDE) * SIDE * 40);
  // The id counts along the rows: node 1234 lies at x = 234, y = 1.
  for (int i = 0; i < SIDE * SIDE; ++i)
    text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"viewLayout\":[" +
            std::to_string(i % SIDE) + "," + std::to_string(i / SIDE) + ",0]}";
  text += "]}";
  // The status is asserted before the picture is loaded, so a failed run is reported with the
  // renderer's own messages.
  ASSERT_EQ(render(text, 400), 0) << errors();
  const qvl::PngImage image = qvl::PngImage::load(output());
  ASSERT_EQ(image.width, 400u);
  // A thousand squares share at most 400 pixels in each direction, so a pixel spans more than two
  // of them. Pure red here and at the next point means no background shows through where squares
  // meet.
  EXPECT_EQ(rgb(image, 200, 200), "255,0,0");
  EXPECT_EQ(rgb(image, 100, 300), "255,0,0");
  EXPECT_EQ(rgb(image, 0, 0), "255,255,255") << "the margin stays the background";
}

// One node whose outline is a circle of a hundred thousand corners, drawn through the whole path
// from JSON text to picture, unlike the parser test above.
TEST_F(HugeRenderTest, OutlineOfAHundredThousandPointsRenders) {
  constexpr int POINTS = 100'000;
  std::string text = R"J({"nodes": [{"id": 0, "viewColor": "#0000ff", "viewSize": [10, 10, 1],
    "viewBorderWidth": 0, "viewCoords": [)J";
  for (int k = 0; k < POINTS; ++k) {
    // Since pi comes before k, the division is done in double and not in integers. The last angle
    // stops one step short of a full turn, so the first point is not repeated.
    const double angle = 2 * std::numbers::pi * k / POINTS;
    // At this picture size neighbouring corners are less than a hundredth of a pixel apart: a
    // radius of at most 100 pixels times 2π / 100,000 is about 0.006.
    text += (k ? ",[" : "[") + number(std::cos(angle)) + "," + number(std::sin(angle)) + ",0]";
  }
  text += "]}]}";
  ASSERT_EQ(render(text, 200), 0) << errors();
  const qvl::PngImage image = qvl::PngImage::load(output());
  // The three samples lie at growing distances from the centre of the 200-pixel picture: 0, 80 and
  // about 139 pixels. A centred disc that fits the picture has a radius of at most 100, so the
  // last one has to be background.
  EXPECT_EQ(rgb(image, 100, 100), "0,0,255") << "the disc's centre";
  EXPECT_EQ(rgb(image, 100, 20), "0,0,255") << "inside the disc, near its top";
  EXPECT_EQ(rgb(image, 2, 2), "255,255,255") << "the corner, outside the disc";
}

} // namespace
