// SPDX-License-Identifier: Apache-2.0
// qvl-render --tiles: each level stitched from its tiles is the picture of
// that side drawn in tiles of the same size (labels, a textured node, edges
// through tile corners); background-only tiles are left out; the levels end
// where the smallest node is 16 pixels wide; shards write disjoint parts
// whose union is the one-process tree; bad usage is refused.
#include "support/PngFiles.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::PngImage;

// Every regular file under folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      tree[fs::relative(entry.path(), folder).string()] = readText(entry.path());
  return tree;
}

// Two squares across each diagonal of the picture, so that the edges between
// them cross the picture's middle, a tile corner at every level past 0;
// labelled nodes, one textured, one small ("w", about 3 pixels at level 0
// of 256 pixels); an empty quarter, whose tiles hold only the background.
std::string cornerGraph() {
  return R"({"defaults": {"viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
   "viewBorderWidth": 2},
  "nodes": [
   {"id": "nw", "viewLayout": [-10, 10, 0], "viewSize": [4, 4, 1], "viewLabel": "north west"},
   {"id": "se", "viewLayout": [10, -10, 0], "viewSize": [4, 4, 1], "viewLabel": "south east"},
   {"id": "ne", "viewLayout": [10, 10, 0], "viewSize": [5, 3, 1], "viewRotation": 30,
    "viewTexture": "checks.png", "viewColor": "#ffffff"},
   {"id": "w", "viewLayout": [-10, -2, 0], "viewSize": [0.3, 0.3, 1], "viewLabel": "a long label"},
   {"id": "n", "viewLayout": [0, 10, 0], "viewSize": [1.5, 1.5, 1]}],
  "links": [{"source": "nw", "target": "se"}, {"source": "ne", "target": "w"},
            {"source": "n", "target": "se"}]})";
}

void writeChecks(const fs::path& file) {
  PngImage checks(16, 16);
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 16; ++x) {
      const bool dark = (x / 4 + y / 4) % 2 == 0;
      uint8_t* p = checks.at(x, y);
      p[0] = dark ? 200 : 20;
      p[1] = 40;
      p[2] = dark ? 30 : 220;
      p[3] = 255;
    }
  qvl::test::savePng(checks, file.string());
}

class TilePyramidRenderTest : public testing::Test {
protected:
  void SetUp() override {
    writeText(folder.path / "graph.json", cornerGraph());
    writeChecks(folder.path / "checks.png");
  }

  RunResult render(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "graph.json");
    return runRender(arguments, folder.path);
  }

  // Level z of the pyramid in folder dir, stitched; a missing tile is the
  // colour background (red, green, blue, opaque).
  PngImage stitched(const fs::path& dir, int z, int tile, uint32_t background) {
    const unsigned side = unsigned(tile) << z;
    PngImage level(side, side, background);
    for (int x = 0; x < (1 << z); ++x)
      for (int y = 0; y < (1 << z); ++y) {
        const fs::path file =
            dir / std::to_string(z) / std::to_string(x) / (std::to_string(y) + ".png");
        if (!fs::exists(file)) {
          ++missing;
          continue;
        }
        const PngImage piece = PngImage::load(file.string());
        EXPECT_EQ(piece.width, unsigned(tile));
        EXPECT_EQ(piece.height, unsigned(tile));
        for (int row = 0; row < tile; ++row)
          std::copy_n(piece.at(0, unsigned(row)), size_t(tile) * 4,
                      level.at(unsigned(x * tile), unsigned(y * tile + row)));
      }
    return level;
  }

  // Expects each level of the pyramid written as `--tiles pyramid` with
  // arguments, stitched, to equal the picture of its side drawn in tiles of
  // tileSize, byte for byte.
  void expectLevelsEqualWholePictures(int tileSize, int maxZoom,
                                      const std::vector<std::string>& arguments) {
    std::vector<std::string> tiles = {"--tiles",     "pyramid",
                                      "--tile-size", std::to_string(tileSize),
                                      "--max-zoom",  std::to_string(maxZoom)};
    tiles.insert(tiles.end(), arguments.begin(), arguments.end());
    const RunResult run = render(tiles);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("qvl-render: tiles: "), std::string::npos) << run.err;
    const uint32_t background = 0x20 | 0x30 << 8 | 0x40 << 16 | 0xffu << 24;
    ASSERT_TRUE(fs::exists(folder.path / "pyramid" / std::to_string(maxZoom)));
    for (int z = 0; z <= maxZoom; ++z) {
      SCOPED_TRACE("level " + std::to_string(z));
      const std::string side = std::to_string(tileSize << z);
      std::vector<std::string> picture = {
          "-o", "whole.png", "--size", side + "x" + side, "--tile-size", std::to_string(tileSize)};
      picture.insert(picture.end(), arguments.begin(), arguments.end());
      const RunResult whole = render(picture);
      ASSERT_EQ(whole.status, 0) << whole.err;
      const PngImage expected = PngImage::load((folder.path / "whole.png").string());
      const PngImage level = stitched(folder.path / "pyramid", z, tileSize, background);
      ASSERT_EQ(level.width, expected.width);
      size_t differing = 0;
      for (size_t i = 0; i < level.pixels.size(); ++i)
        differing += level.pixels[i] != expected.pixels[i] ? 1 : 0;
      EXPECT_EQ(differing, 0u) << "bytes of the stitched level that differ from the whole";
    }
  }

  TemporaryFolder folder;
  int missing = 0;
};

struct StitchCase {
  const char* name;
  int tileSize;
  int maxZoom;
};

// Rows are named by their name alone in test listings.
void PrintTo(const StitchCase& row, std::ostream* out) {
  *out << row.name;
}

class StitchedLevelTest : public TilePyramidRenderTest,
                          public testing::WithParamInterface<StitchCase> {};

TEST_P(StitchedLevelTest, EqualsThePictureOfThatSideDrawnInTilesOfThatSize) {
  const StitchCase& c = GetParam();
  expectLevelsEqualWholePictures(c.tileSize, c.maxZoom, {"--background", "#203040"});
  EXPECT_GT(missing, 0) << "the empty quarter's tiles are left out";
}

// 2500 nodes on a grid and 10,000 edges, each to a node three to six grid
// steps on: at level 0 (256 pixels) the lines would cover the picture about
// 6 times over, so it is drawn as density; from level 1 on they cover it 3
// times or less, and are drawn as lines. The drawers
// that drew the density level draw the next ones.
std::string densityAtTheFirstLevelOnly() {
  constexpr int SIDE = 50;
  std::string json = R"({"defaults": {"viewSize": [0.6, 0.6, 1]}, "nodes": [)";
  for (int i = 0; i < SIDE * SIDE; ++i)
    json += std::string(i > 0 ? "," : "") + "{\"viewLayout\": [" + std::to_string(i % SIDE) + ", " +
            std::to_string(i / SIDE) + ", 0]}";
  json += R"(], "links": [)";
  for (int i = 0; i < SIDE * SIDE; ++i)
    for (int step = 3; step <= 6; ++step)
      json += std::string(json.back() == '[' ? "" : ",") + "{\"source\": " + std::to_string(i) +
              ", \"target\": " + std::to_string((i + step) % (SIDE * SIDE)) + "}";
  return json + "]}";
}

TEST_F(TilePyramidRenderTest, LevelsDrawnAsDensityAndAsLinesEachEqualTheirPicture) {
  writeText(folder.path / "graph.json", densityAtTheFirstLevelOnly());
  const RunResult run = render({"--tiles", "density", "--max-zoom", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string said = "drawing a density picture";
  const size_t first = run.err.find(said);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << "level 0 only: " << run.err;
  expectLevelsEqualWholePictures(256, 2, {"--background", "#203040"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, StitchedLevelTest,
                         testing::Values(StitchCase{"Default", 256, 2},
                                         StitchCase{"SmallOddTiles", 100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TilePyramidRenderTest, ATileIsThePictureRegionByteForByte) {
  ASSERT_EQ(render({"--tiles", "pyramid", "--max-zoom", "2"}).status, 0);
  int compared = 0;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 3}}) {
    const fs::path tile =
        folder.path / "pyramid/2" / std::to_string(x) / (std::to_string(y) + ".png");
    if (!fs::exists(tile))
      continue;
    const std::string region = std::to_string(x * 256) + "," + std::to_string(y * 256) + ",256,256";
    const RunResult run = render(
        {"-o", "piece.png", "--size", "1024x1024", "--tile-size", "256", "--region", region});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readText(tile) == readText(folder.path / "piece.png")) << region;
    ++compared;
  }
  EXPECT_GE(compared, 3);
}

// A node's data in the tiles holds what the reader kept of it, whatever the
// input's format, by the names of the properties it sets; text as JSON
// strings (the viewer writes them as text, never as markup).
struct KeptCase {
  const char* name;
  const char* file;
  const char* text;
  std::vector<std::string> arguments;
  std::map<std::string, nlohmann::json> attributes; // of node "a"
};

void PrintTo(const KeptCase& row, std::ostream* out) {
  *out << row.name;
}

const KeptCase kKept[] = {
    {"NodeLink",
     "kept.json",
     R"({"nodes": [
       {"id": "a", "viewLayout": [0, 0, 0], "viewSize": [4, 4, 1], "viewRotation": 30,
        "viewColor": "#ff0000", "viewBorderColor": "#00ff00", "viewBorderWidth": 3,
        "viewLabelColor": "#0000ff", "viewFontSize": 20, "viewTexture": "<b>\"&</b>.png",
        "weight": 7, "kind": "<i>x</i>"},
       {"id": "b", "viewLayout": [10, 0, 0], "viewSize": [4, 4, 1], "weight": 3, "kind": "y"}],
      "links": [{"source": "a", "target": "b"}]})",
     {"--size-property", "weight", "--color-property", "kind"},
     {{"viewLayout", {0, 0, 0}},
      {"viewRotation", 30},
      {"viewBorderColor", "#00ff00ff"},
      {"viewBorderWidth", 3},
      {"viewLabelColor", "#0000ffff"},
      {"viewFontSize", 20},
      {"viewTexture", "<b>\"&</b>.png"},
      {"weight", 7},
      {"kind", "<i>x</i>"}}},
    {"Dot",
     "kept.gv",
     R"(digraph { node [shape=box];
       a [pos="0,0", fillcolor="#ff0000", style=filled, color="#00ff00", penwidth=3,
          fontcolor="#0000ff", fontsize=20, fontname="DejaVu Sans", label="A"];
       b [pos="200,0"]; a -> b })",
     {},
     {{"viewColor", "#ff0000ff"},
      {"viewBorderColor", "#00ff00ff"},
      {"viewBorderWidth", 3},
      {"viewLabelColor", "#0000ffff"},
      {"viewFontSize", 20},
      {"viewFont", "DejaVu Sans"}}},
};

class KeptAttributesTest : public TilePyramidRenderTest,
                           public testing::WithParamInterface<KeptCase> {};

TEST_P(KeptAttributesTest, ReachTheDataOfTheTilesTheNodeIsListedIn) {
  const KeptCase& c = GetParam();
  writeText(folder.path / c.file, c.text);
  std::vector<std::string> arguments = {c.file, "--tiles", "kept", "--max-zoom", "0"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const RunResult run = runRender(arguments, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json data = nlohmann::json::parse(readText(folder.path / "kept/0/0/0.json"));
  const nlohmann::json* a = nullptr;
  for (const nlohmann::json& node : data.at("nodes"))
    if (node.at("id") == "a")
      a = &node;
  ASSERT_NE(a, nullptr) << data.dump();
  for (const auto& [name, value] : c.attributes) {
    ASSERT_TRUE(a->at("attributes").contains(name)) << name << " in " << a->dump();
    EXPECT_EQ(a->at("attributes").at(name), value) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptAttributesTest, testing::ValuesIn(kKept),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TilePyramidRenderTest, WritesTheViewerAndTheDataOfNodesLargeEnoughToClick) {
  const RunResult run = render({"--tiles", "pyramid", "--max-zoom", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, std::string> tree = treeOf(folder.path / "pyramid");
  for (const char* file : {"index.html", "viewer.js", "viewer.css", "leaflet/leaflet.js",
                           "leaflet/leaflet.css", "0/0/0.png"})
    EXPECT_EQ(tree.count(file), 1u) << file;
  // Every data file has its script twin, and a tile's data only comes with
  // its picture.
  size_t data = 0;
  for (const auto& [path, bytes] : tree) {
    if (!path.ends_with(".json"))
      continue;
    ++data;
    const std::string stem = path.substr(0, path.size() - 5);
    EXPECT_EQ(tree.count(stem + ".js"), 1u) << path;
    EXPECT_TRUE(stem.starts_with("search/") || tree.count(stem + ".png") == 1) << path;
  }
  EXPECT_GT(data, 2u);
  // The picture is about 24 units across: "n" (1.5 units) is 14 pixels
  // wide at level 0, listed from there; "w" (0.3 units, 3 pixels) from
  // level 1 on.
  const std::string level0 = tree.at("0/0/0.json");
  EXPECT_NE(level0.find("\"id\":\"n\""), std::string::npos) << level0;
  EXPECT_EQ(level0.find("\"id\":\"w\""), std::string::npos) << level0;
  size_t listingW = 0;
  for (const auto& [path, bytes] : tree)
    if (path.starts_with("1/") && path.ends_with(".json") &&
        bytes.find("\"id\":\"w\"") != std::string::npos)
      ++listingW;
  EXPECT_EQ(listingW, 1u);
}

struct LevelCase {
  const char* name;
  std::vector<std::string> arguments;
  int topLevel;
};

// Rows are named by their name alone in test listings.
void PrintTo(const LevelCase& row, std::ostream* out) {
  *out << row.name;
}

class TopLevelRenderTest : public TilePyramidRenderTest,
                           public testing::WithParamInterface<LevelCase> {};

TEST_P(TopLevelRenderTest, EndsWhereTheSmallestNodeIsSixteenPixelsWide) {
  // Nodes 1 unit wide, 100 apart: the view is 110 units across, so one unit
  // is 256 / 110 = 2.3 pixels at level 0 and 18.6 at level 3.
  writeText(folder.path / "graph.json", R"({"nodes": [
    {"id": "a", "viewLayout": [0, 0, 0], "viewSize": [1, 1, 1]},
    {"id": "b", "viewLayout": [99, 0, 0], "viewSize": [1, 1, 1]}]})");
  std::vector<std::string> arguments = {"--tiles", "pyramid"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const RunResult run = render(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  for (int z = 0; z <= GetParam().topLevel + 1; ++z)
    EXPECT_EQ(fs::exists(folder.path / "pyramid" / std::to_string(z)), z <= GetParam().topLevel)
        << "level " << z;
}

INSTANTIATE_TEST_SUITE_P(Rules, TopLevelRenderTest,
                         testing::Values(LevelCase{"SixteenPixels", {}, 3},
                                         LevelCase{"MaxZoomLower", {"--max-zoom", "1"}, 1},
                                         LevelCase{"LargerTiles", {"--tile-size", "1024"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TilePyramidRenderTest, ShardsWriteDisjointPartsWhoseUnionIsTheOneProcessTree) {
  ASSERT_EQ(render({"--tiles", "whole", "--max-zoom", "3"}).status, 0);
  const std::map<std::string, std::string> whole = treeOf(folder.path / "whole");
  std::map<std::string, std::string> united;
  std::set<int> partsWithTiles;
  for (int k = 1; k <= 3; ++k) {
    const std::string dir = "part" + std::to_string(k);
    const RunResult run =
        render({"--tiles", dir, "--max-zoom", "3", "--shard", std::to_string(k) + "/3"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [path, bytes] : treeOf(folder.path / dir)) {
      EXPECT_TRUE(united.emplace(path, bytes).second) << path << " written by two shards";
      if (path.ends_with(".png"))
        partsWithTiles.insert(k);
    }
  }
  EXPECT_EQ(united, whole);
  EXPECT_EQ(partsWithTiles.size(), 3u) << "every shard draws some tiles";
  // Into one folder, side by side, they write the same tree.
  for (int k = 1; k <= 3; ++k)
    ASSERT_EQ(render({"--tiles", "shared", "--max-zoom", "3", "--shard", std::to_string(k) + "/3"})
                  .status,
              0);
  EXPECT_EQ(treeOf(folder.path / "shared"), whole);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

// Rows are named by their name alone in test listings.
void PrintTo(const UsageCase& row, std::ostream* out) {
  *out << row.name;
}

class TilesUsageTest : public TilePyramidRenderTest,
                       public testing::WithParamInterface<UsageCase> {};

TEST_P(TilesUsageTest, IsRefusedInOneLine) {
  const RunResult run = render(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err; // and the hint
  EXPECT_FALSE(fs::exists(folder.path / "pyramid"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TilesUsageTest,
    testing::ValuesIn(std::vector<UsageCase>{
        {"WithAnOutput", {"--tiles", "pyramid", "-o", "x.png"}, "are for pictures"},
        {"WithASize", {"--tiles", "pyramid", "--size", "10x10"}, "are for pictures"},
        {"ShardWithoutTiles", {"--shard", "1/2"}, "are for --tiles"},
        {"MaxZoomWithoutTiles", {"--max-zoom", "2"}, "are for --tiles"},
        {"ShardZero", {"--tiles", "pyramid", "--shard", "0/2"}, "K must be from 1 to N"},
        {"ShardNotANumber", {"--tiles", "pyramid", "--shard", "half"}, "--shard takes K/N"},
        {"MaxZoomTooDeep", {"--tiles", "pyramid", "--max-zoom", "13"}, "from 0 to 12"},
        {"TileTooSmall", {"--tiles", "pyramid", "--tile-size", "8"}, "from 16 to 4096"},
        {"EmptyFolderName", {"--tiles", ""}, "folder name is empty"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TilePyramidRenderTest, AFolderThatIsAFileOrALinkIsRefused) {
  writeText(folder.path / "file", "x");
  fs::create_directory(folder.path / "real");
  fs::create_directory_symlink(folder.path / "real", folder.path / "link");
  for (const char* target : {"file", "link"}) {
    const RunResult run = render({"--tiles", target});
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_NE(run.err.find(std::string("cannot write ") + target), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(folder.path / "real"));
}

// A tile that cannot be written (a folder in its place) fails the pyramid
// from the thread that writes it: one line naming it, exit status 1, and
// no temporary left of any file waiting to be put in place.
TEST_F(TilePyramidRenderTest, ATileThatCannotBeWrittenFailsThePyramidInOneLine) {
  fs::create_directories(folder.path / "pyramid/2/2/2.png");
  const RunResult run = render({"--tiles", "pyramid", "--max-zoom", "2"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("2/2/2.png"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("qvl-render: tiles:"), std::string::npos) << run.err;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

} // namespace
