// SPDX-License-Identifier: Apache-2.0
// The viewer's data files and page, read back by an independent JSON parser.
#include "PyramidIndex.h"
#include "ViewerFiles.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace {

using namespace qvl::render::pyramid;
using nlohmann::json;

// The pyramid's text output is checked by parsing it back with nlohmann::json and comparing
// values, and by exact text where escaping, digits or script syntax matter. Node tests build their
// input with square(), turn it into objects with nodeData() and join those with tileData(), or
// pass whole nodes to searchData() and look entries up again through searchBucket(). The page test
// cuts the settings object out of the HTML before parsing it.
struct StringCase {
  const char* name;
  std::string text;
  std::string written;
};

// Rows are named by their name alone in test listings.
void PrintTo(const StringCase& row, std::ostream* out) {
  *out << row.name;
}

class JsonStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, EscapesWhatJsonAndScriptsNeed) {
  const StringCase& c = GetParam();
  const std::string written = jsonString(c.text);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(json::parse(written).get<std::string>(), c.text) << "reads back as the text";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    testing::ValuesIn(std::vector<StringCase>{
        {"Plain", "abc", "\"abc\""},
        {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"ControlCharacters", std::string("a\nb\x01", 4), "\"a\\u000ab\\u0001\""},
        {"NulInside", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"ScriptEnd", "</script>", "\"\\u003c/script>\""},
        {"LineSeparators", "a\u2028b\u2029c", "\"a\\u2028b\\u2029c\""},
        {"OtherUnicodeAsItIs", "Tel Aviv \u05EA\u05DC", "\"Tel Aviv \u05EA\u05DC\""},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Four decimals are kept: 1/3 gives 0.3333, and -0.00001 rounds to zero and must lose its sign
// too. Trimming has to stop at the decimal point, or 100 would become 1. For -1e300 the 302
// characters are the minus sign and 301 digits.
TEST(JsonNumberTest, FixedDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(jsonNumber(1.5), "1.5");
  EXPECT_EQ(jsonNumber(2), "2");
  EXPECT_EQ(jsonNumber(-0.00001), "0");
  EXPECT_EQ(jsonNumber(1.0 / 3), "0.3333");
  EXPECT_EQ(jsonNumber(-12.25), "-12.25");
  EXPECT_EQ(jsonNumber(100), "100");
  EXPECT_EQ(jsonNumber(-1e300).size(), 302u) << "the largest numbers are written whole";
}

// The outline lists the four corners without repeating the first, and agrees with the box. Label
// and attributes stay at their defaults for the caller to fill in.
IndexedNode square(std::string id, double x, double y, double side) {
  IndexedNode node;
  node.id = std::move(id);
  node.minX = x;
  node.minY = y;
  node.maxX = x + side;
  node.maxY = y + side;
  node.outline = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  return node;
}

TEST(TileDataTest, ListsEachNodeWithItsPlaceAndAttributes) {
  IndexedNode a = square("a", 1, 2, 3);
  a.label = "Alpha";
  // Attribute values are already JSON text, so 3 reads back as a number, while a string has to
  // bring its own quotes.
  a.attributes = {{"group", "3"}, {"name", "\"x\""}};
  IndexedNode b = square("7", 10, 10, 0.5);
  const std::string objects[] = {nodeData(a), nodeData(b)};
  const json data = json::parse(tileData({&objects[0], &objects[1]}));
  ASSERT_EQ(data["nodes"].size(), 2u);
  const json& first = data["nodes"][0];
  EXPECT_EQ(first["id"], "a");
  EXPECT_EQ(first["label"], "Alpha");
  EXPECT_EQ(first["attributes"], json::parse(R"({"group": 3, "name": "x"})"));
  EXPECT_EQ(first["box"], json::parse("[1, 2, 4, 5]"));
  EXPECT_EQ(first["outline"], json::parse("[[1, 2], [4, 2], [4, 5], [1, 5]]"));
  const json& second = data["nodes"][1];
  EXPECT_EQ(second["id"], "7");
  EXPECT_FALSE(second.contains("label"));
  EXPECT_TRUE(second["attributes"].empty());
}

TEST(TileDataTest, LongOutlinesAreThinnedAndBrokenOnesLeftOut) {
  IndexedNode ring = square("ring", 0, 0, 1);
  ring.outline.clear();
  // The last angle is 999 * 0.00628 = 6.274, just short of a full turn, so the points go once
  // round the unit circle, starting at (1, 0).
  for (int i = 0; i < 1000; ++i)
    ring.outline.push_back({std::cos(i * 0.00628), std::sin(i * 0.00628)});
  IndexedNode line = square("line", 0, 0, 1);
  line.outline.resize(2);
  IndexedNode lost = square("lost", 0, 0, 1);
  // A bad outline point costs the node only its outline; the NaN in the box below costs it the
  // whole entry.
  lost.outline[1][0] = std::numeric_limits<double>::infinity();
  IndexedNode nowhere = square("nowhere", 0, 0, 1);
  nowhere.maxX = std::numeric_limits<double>::quiet_NaN();
  const std::string objects[] = {nodeData(ring), nodeData(line), nodeData(lost), nodeData(nowhere)};
  EXPECT_EQ(objects[3], "") << "a node nowhere has no object";
  // The empty fourth object must be skipped together with its comma, otherwise the parse fails.
  const json data = json::parse(tileData({&objects[0], &objects[1], &objects[2], &objects[3]}));
  ASSERT_EQ(data["nodes"].size(), 3u) << "a node nowhere is not listed";
  const json& outline = data["nodes"][0]["outline"];
  EXPECT_LE(outline.size(), LISTED_OUTLINE_POINTS);
  EXPECT_GE(outline.size(), LISTED_OUTLINE_POINTS / 2);
  EXPECT_EQ(outline[0], json::parse("[1, 0]"));
  EXPECT_FALSE(data["nodes"][1].contains("outline")) << "two points enclose nothing";
  EXPECT_FALSE(data["nodes"][2].contains("outline")) << "a point that is not finite";
}

TEST(DataScriptTest, CallsQvlDataWithThePathAndTheJson) {
  // The newline that ends the JSON is dropped, so the closing bracket follows it directly.
  EXPECT_EQ(dataScript("3/1/2", "{\"nodes\":[]}\n"), "qvlData(\"3/1/2\",{\"nodes\":[]});\n");
}

struct HashCase {
  const char* key;
  std::uint32_t fnv1a;
};

TEST(SearchBucketTest, IsFnv1aOfTheKeysBytes) {
  // The published FNV-1a test vectors.
  for (const HashCase& c :
       {HashCase{"", 0x811c9dc5u}, HashCase{"a", 0xe40c292cu}, HashCase{"foobar", 0xbf9cf968u}}) {
    // With this modulus every hash but 0xFFFFFFFF itself comes back unchanged, so nearly the full
    // 32 bits are compared; 1000 then checks the reduction, as 0xe40c292c = 3826002220 gives 220
    // for "a".
    EXPECT_EQ(searchBucket(c.key, 0xFFFFFFFFu), c.fnv1a % 0xFFFFFFFFu) << c.key;
    EXPECT_EQ(searchBucket(c.key, 1000), c.fnv1a % 1000) << c.key;
  }
}

TEST(SearchKeyTest, TrimsAndLowersAsciiOnly) {
  EXPECT_EQ(searchKey("  Node-7\t\n"), "node-7");
  EXPECT_EQ(searchKey("ÄBC"), "Äbc") << "non-ASCII letters keep their case";
  EXPECT_EQ(searchKey(" \t "), "");
}

// The count is rounded up, at least 1 and at most 65536: 100000 / 256 = 390.6 gives 391. For 2^40
// nodes the quotient is 2^32, which would not fit 32 bits without the cap.
TEST(SearchBucketCountTest, AboutTwoHundredFiftySixNodesABucket) {
  EXPECT_EQ(searchBucketCount(0), 1u);
  EXPECT_EQ(searchBucketCount(256), 1u);
  EXPECT_EQ(searchBucketCount(257), 2u);
  EXPECT_EQ(searchBucketCount(100000), 391u);
  EXPECT_EQ(searchBucketCount(std::size_t(1) << 40), 65536u);
}

TEST(SearchDataTest, EveryIdAndLabelIsFoundInItsBucket) {
  std::vector<IndexedNode> nodes;
  for (int i = 0; i < 300; ++i) {
    nodes.push_back(square("N" + std::to_string(i), i, 2 * i, 4));
    if (i % 3 == 0)
      nodes.back().label = "Label " + std::to_string(i);
    // 5 is not a multiple of 3, so this replaces no label counted among the 100.
    if (i == 5)
      nodes.back().label = "n5"; // the same key as its id: listed once
  }
  const std::uint32_t buckets = 7;
  std::map<std::uint32_t, json> files;
  for (const auto& [bucket, text] : searchData(nodes, buckets)) {
    EXPECT_LT(bucket, buckets);
    EXPECT_TRUE(files.emplace(bucket, json::parse(text)).second) << "one file per bucket";
  }
  size_t entries = 0;
  for (const auto& [bucket, list] : files)
    for (const json& entry : list) {
      ++entries;
      EXPECT_EQ(searchBucket(entry[0].get<std::string>(), buckets), bucket);
    }
  EXPECT_EQ(entries, 300u + 100u) << "300 ids, 100 labels; n5's label is its id's key";
  // A bucket without a file becomes a null json through operator[], which iterates as empty, so a
  // key that is not there yields null instead of failing.
  const auto find = [&](const std::string& key) -> json {
    for (const json& entry : files[searchBucket(key, buckets)])
      if (entry[0] == key)
        return entry;
    return nullptr;
  };
  // After the key, id and label come the centre and the size: node 12 starts at (12, 24) with side
  // 4, so its centre is (14, 26).
  EXPECT_EQ(find("n12"), json::parse(R"(["n12", "N12", "Label 12", 14, 26, 4])"));
  EXPECT_EQ(find("label 12"), json::parse(R"(["label 12", "N12", "Label 12", 14, 26, 4])"));
  EXPECT_EQ(find("n13"), json::parse(R"(["n13", "N13", null, 15, 28, 4])"));
}

TEST(ViewerPageTest, CarriesTheSettingsAndAnEscapedTitle) {
  ViewerSettings settings;
  settings.tileSize = 512;
  settings.topLevel = 6;
  settings.red = 32;
  settings.green = 40;
  settings.blue = 48;
  settings.alpha = 128;
  settings.searchBuckets = 9;
  settings.title = "a <b> & c";
  const std::string page = viewerPage(settings);
  // The settings' alpha of 128 is expected below as 128 / 255 = 0.502, since CSS takes it as a
  // fraction.
  EXPECT_NE(page.find("<title>a &lt;b&gt; &amp; c</title>"), std::string::npos);
  const std::string start = "window.QVL_PYRAMID = ";
  const size_t from = page.find(start);
  ASSERT_NE(from, std::string::npos);
  const size_t end = page.find(";</script>", from);
  const json config = json::parse(page.substr(from + start.size(), end - from - start.size()));
  const json expected = {{"tileSize", 512},
                         {"topLevel", 6},
                         {"background", "rgba(32, 40, 48, 0.502)"},
                         {"searchBuckets", 9}};
  EXPECT_EQ(config, expected);
  // This holds only while the title and the other settings contain no such character themselves.
  EXPECT_EQ(page.find('@'), std::string::npos) << "every placeholder filled";
}

TEST(ViewerFilesTest, HoldTheViewerAndLeaflet) {
  std::vector<std::string> paths;
  for (const ViewerFile& file : viewerFiles()) {
    paths.emplace_back(file.path);
    EXPECT_GT(file.text.size(), 100u) << file.path;
  }
  // The order is compared too, and the index 2 below relies on it to reach leaflet/leaflet.js.
  EXPECT_EQ(paths, (std::vector<std::string>{"viewer.js", "viewer.css", "leaflet/leaflet.js",
                                             "leaflet/leaflet.css"}));
  EXPECT_NE(viewerFiles()[2].text.find("Leaflet"), std::string_view::npos);
}

} // namespace
