// SPDX-License-Identifier: Apache-2.0
// Sizes that follow the data: the side derived from the positions' own scale,
// areas and widths by numbers of the data, --node-size in pixels; each
// judged on documents sized in memory, and end to end on pictures the built
// qvl-render draws (networkx's positions, a node measured in pixels).
#include "DataSizes.h"

#include "GraphDocument.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::render::DocumentOptions;
using qvl::render::GraphDocument;
using qvl::test::PrintTo;

// The options that name a size and a width property.
DocumentOptions naming(const std::string& size, const std::string& width = "") {
  DocumentOptions options;
  options.sizeProperty = size;
  options.widthProperty = width;
  return options;
}

GraphDocument parsed(const std::string& text, const DocumentOptions& options = {}) {
  // ASSERT needs a void function, so a failed parse is recorded with EXPECT, and an empty document
  // is returned in place of reading the empty optional.
  qvl::render::ParseOutcome outcome = qvl::render::parseGraphDocument(text, "doc", options);
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument();
}

// A k x k grid of positioned nodes, spacing apart, then extra nodes.
std::string grid(int k, double spacing, const std::string& extra = "") {
  // i % k is the column and i / k the row, so grid(5, 2) fills x and y from 0 to 8. extra is
  // appended as it stands and must start with its own comma.
  std::string nodes;
  for (int i = 0; i < k * k; ++i)
    nodes += (i ? "," : "") + std::string("{\"viewLayout\": [") +
             std::to_string(spacing * (i % k)) + ", " + std::to_string(spacing * (i / k)) + "]}";
  return R"({"nodes": [)" + nodes + extra + "]}";
}

struct AutomaticSideCase {
  const char* name;
  std::string document;
  std::optional<double> side;
};

// The grid's nearest neighbours are 2 apart, which gives 1. The node added at (0.8, 8) is 0.8 from
// (0, 8), so 0.8 wins; at 0.01 the side stops at 0.5, a quarter of the spacing. One positioned
// node, or three on one point, leave no distance to use. In the last row half the distance would
// be 9e29, but a square of side 1.41e29 has a half diagonal of 1e29, and 9e29 + 1e29 = 1e30 bounds
// the side instead.
const AutomaticSideCase kAutomaticSides[] = {
    {"EvenGridTakesHalfItsSpacing", grid(5, 2), 1.0},
    {"ClosestPairSetsTheSide", grid(5, 2, R"(, {"viewLayout": [0.8, 8.0]})"), 0.8},
    {"NearlyCoincidentPairShrinksNoFurtherThanAQuarter",
     grid(5, 2, R"(, {"viewLayout": [0.01, 8.0]})"), 0.5},
    {"UnpositionedNodesDoNotCount", R"({"nodes": [{"viewLayout": [0, 0]}, {}, {}]})", std::nullopt},
    {"NodesOnOnePointGiveNone",
     R"({"nodes": [{"viewLayout": [3, 3]}, {"viewLayout": [3, 3]}, {"viewLayout": [3, 3]}]})",
     std::nullopt},
    {"PositionsPastTheDrawnRangeGiveNone",
     R"({"nodes": [{"viewLayout": [0, 0]}, {"viewLayout": [3e38, 0]}]})", std::nullopt},
    {"SideKeepsNodesWithinTheDrawnRange",
     R"({"nodes": [{"viewLayout": [9e29, 0]}, {"viewLayout": [-9e29, 0]}]})", 1e29 * std::sqrt(2)},
};

class AutomaticSideTest : public testing::TestWithParam<AutomaticSideCase> {};

TEST_P(AutomaticSideTest, FollowsTheNeighbourDistances) {
  const std::optional<double> side = qvl::render::automaticSide(parsed(GetParam().document));
  ASSERT_EQ(side.has_value(), GetParam().side.has_value());
  if (side) {
    EXPECT_NEAR(*side, *GetParam().side, 1e-6 * *GetParam().side);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, AutomaticSideTest, testing::ValuesIn(kAutomaticSides),
                         qvl::test::RowName());

TEST(DataSizesTest, AreaFollowsTheSizeNumberAndOwnSizesStay) {
  GraphDocument document = parsed(R"({"nodes": [
      {"viewLayout": [0, 0], "n": 16}, {"viewLayout": [4, 0], "n": 4},
      {"viewLayout": [8, 0], "n": 1}, {"viewLayout": [12, 0], "n": 0},
      {"viewLayout": [16, 0]}, {"viewLayout": [20, 0], "n": 16, "viewSize": [3, 5, 1]}]})",
                                  naming("n"));
  // planSizes writes these sizes into the document itself, so they can be read without
  // finishSizes. An area in proportion to the number means a side by its square root: 4 * sqrt(4 /
  // 16) = 2 and 4 * sqrt(1 / 16) = 1. The fifth node has no number and takes the base.
  qvl::render::planSizes(document);
  // The base is half the spacing, 2; the largest number doubles it and the
  // area follows the number; 0 still shows at a quarter of the base.
  const double expected[] = {4, 2, 1, 0.5, 2};
  for (size_t i = 0; i < std::size(expected); ++i) {
    ASSERT_TRUE(document.nodes[i].attributes.size) << "node " << i;
    EXPECT_FLOAT_EQ(document.nodes[i].attributes.size->x(), expected[i]) << "node " << i;
    EXPECT_FLOAT_EQ(document.nodes[i].attributes.size->y(), expected[i]) << "node " << i;
  }
  EXPECT_EQ(*document.nodes[5].attributes.size, Coord(3, 5, 1)) << "its own viewSize";
}

TEST(DataSizesTest, DefaultSizeIsTheBaseTheNumbersScale) {
  GraphDocument document = parsed(
      R"({"defaults": {"viewSize": [3, 1, 1]}, "nodes": [{"n": 4}, {"n": 1}, {}]})", naming("n"));
  // These nodes have no positions, so the base is the default [3, 1, 1]. The factor applies to the
  // three axes alike: 4 gives 2 * sqrt(4 / 4) = 2, and 1 gives 2 * sqrt(1 / 4) = 1, the same size
  // as the node without a number.
  qvl::render::planSizes(document);
  EXPECT_EQ(*document.nodes[0].attributes.size, Coord(6, 2, 2));
  EXPECT_EQ(*document.nodes[1].attributes.size, Coord(3, 1, 1));
  EXPECT_EQ(*document.nodes[2].attributes.size, Coord(3, 1, 1));
}

TEST(DataSizesTest, WidthFollowsTheWidthNumberAndOwnWidthsStay) {
  GraphDocument document = parsed(R"({"defaults": {"links": {"viewSize": 2}},
      "nodes": [{"id": 1}, {"id": 2}], "links": [
      {"source": 1, "target": 2, "w": 10}, {"source": 1, "target": 2, "w": 5},
      {"source": 1, "target": 2, "w": 0}, {"source": 1, "target": 2},
      {"source": 1, "target": 2, "w": 10, "viewSize": 3}]})",
                                  naming("", "w"));
  // A width follows its number in proportion, not by the square root as a side does: 5 is half of
  // 10, so 6 is half of 12. The floor of 1 keeps a link whose number is 0 from getting no width.
  qvl::render::planSizes(document);
  EXPECT_DOUBLE_EQ(*document.links[0].width, 12) << "six times the default width";
  EXPECT_DOUBLE_EQ(*document.links[1].width, 6);
  EXPECT_DOUBLE_EQ(*document.links[2].width, 1) << "half the default width at least";
  EXPECT_FALSE(document.links[3].width) << "no number: the default";
  EXPECT_DOUBLE_EQ(*document.links[4].width, 3) << "its own viewSize";
}

TEST(DataSizesTest, NodeSizeInPixelsHoldsAtThePicturesScale) {
  for (const double pixels : {3.0, 40.0, 120.0}) {
    GraphDocument document = parsed(
        R"({"nodes": [{"viewLayout": [0, 0]}, {"viewLayout": [10, 3]}, {"viewLayout": [2, 7], "n": 9},
           {"viewLayout": [5, 5], "viewSize": [20, 1, 1]}]})",
        naming("n"));
    const qvl::render::SizeOptions options{pixels, 600, 400};
    const qvl::render::SizePlan plan = qvl::render::planSizes(document);
    qvl::render::finishSizes(document, plan, options, {});
    // The scale is taken after finishSizes, from the document with its final sizes, since a side
    // in pixels is the side in data units times this scale.
    const double perUnit = qvl::render::pixelsPerUnit(document, 600, 400);
    EXPECT_NEAR(document.nodes[0].attributes.size->x() * perUnit, pixels, 1e-3 * pixels);
    EXPECT_NEAR(document.nodes[2].attributes.size->x() * perUnit, 2 * pixels, 2e-3 * pixels)
        << "the largest number: twice the base";
    EXPECT_EQ(*document.nodes[3].attributes.size, Coord(20, 1, 1));
  }
}

TEST(DataSizesTest, ReportGivesTheNumbersAndTheirPixels) {
  GraphDocument document = parsed(R"({"nodes": [
      {"id": 1, "viewLayout": [0, 0], "n": 2}, {"id": 2, "viewLayout": [10, 0], "n": 8}],
      "links": [{"source": 1, "target": 2, "w": 0.5}, {"source": 2, "target": 1, "w": 2}]})",
                                  naming("n", "w"));
  const DocumentOptions namesnaming("n", "w");
  const qvl::render::SizePlan plan = qvl::render::planSizes(document);
  // The largest number gets twice the 10 px asked for, and 2 gets 20 * sqrt(2 / 8) = 10. The
  // widths are in proportion: 0.5 is a quarter of 2, so 1.5 is a quarter of 6. The node line comes
  // before the edge line.
  const std::vector<std::string> report =
      qvl::render::finishSizes(document, plan, {10.0, 400, 400}, naming("n", "w"));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], "node sizes by \"n\": 2 to 8, sides 10 to 20 px");
  EXPECT_EQ(report[1], "edge widths by \"w\": 0.5 to 2, widths 1.5 to 6 px");
}

TEST(DataSizesTest, ALayoutThatKeptOverlapsGivesTheSizesItsScale) {
  // No positions before the layout: the plan has no base, and after it the
  // laid-out spacing (2) gives one; a node of its own size keeps it.
  GraphDocument document = parsed(R"({"nodes": [{}, {}, {}, {}]})");
  qvl::render::SizePlan plan = qvl::render::planSizes(document);
  ASSERT_TRUE(qvl::render::sizesFollowLayout(plan));
  for (size_t i = 0; i < document.nodes.size(); ++i)
    document.nodes[i].attributes.layout = Coord(float(2 * i), 0, 0);
  // The positions must be in the document before this call. They are 0, 2, 4 and 6 along x, so
  // half the spacing gives a side of 1.
  qvl::render::sizeFromLayout(document, plan);
  for (const qvl::render::NodeRecord& record : document.nodes)
    EXPECT_EQ(*record.attributes.size, Coord(1, 1, 1));

  GraphDocument sized = parsed(R"({"nodes": [{"viewSize": [5, 5, 1]}, {}]})");
  EXPECT_FALSE(qvl::render::sizesFollowLayout(qvl::render::planSizes(sized)))
      << "a node of its own size: the layout must keep sizes apart";
}

// ---- Pictures ----

class DataSizesPictureTest : public testing::Test {
protected:
  qvl::PngImage output() { return qvl::PngImage::load((folder.path / "out.png").string()); }

  TemporaryFolder folder;
};

// Pixels of each exact colour.
std::map<uint32_t, size_t> colourCounts(const qvl::PngImage& image) {
  std::map<uint32_t, size_t> counts;
  // Four bytes make a pixel, and the fourth is left out of the key: (70, 130, 180) becomes
  // 0x4682b4. A blended edge pixel counts under its own mixed colour, not under the node's.
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    ++counts[uint32_t(image.pixels[i]) << 16 | uint32_t(image.pixels[i + 1]) << 8 |
             image.pixels[i + 2]];
  return counts;
}

TEST_F(DataSizesPictureTest, NetworkxPositionsWithoutSizesDrawNoNodeOverAnother) {
  const RunResult layout =
      runProgram(QVL_SYSTEM_PYTHON, {QVL_SPRING_LAYOUT_SCRIPT, "1"}, folder.path);
  ASSERT_EQ(layout.status, 0) << "networkx did not run (./dev installs python3-networkx): "
                              << layout.err;
  writeText(folder.path / "in.json", layout.out);
  const RunResult run =
      runRender({"in.json", "-o", "out.png", "--size", "800x800", "--labels", "none"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  // Each node has a colour of its own (spring_layout.py); one drawn over
  // another loses pixels of its colour.
  const std::map<uint32_t, size_t> counts = colourCounts(output());
  std::vector<size_t> perNode;
  // Red rises by 3 per node, so no two of the 77 colours are equal, and the ranges 20 to 248 and
  // 200 down to 48 stay within a byte.
  for (int index = 0; index < 77; ++index) {
    const uint32_t colour = uint32_t(20 + 3 * index) << 16 | 60u << 8 | uint32_t(200 - 2 * index);
    const auto found = counts.find(colour);
    // A colour that is absent from the picture counts as 0 and fails below, so a fully covered
    // node is not passed over.
    perNode.push_back(found == counts.end() ? 0 : found->second);
  }
  // The fullest node stands for an uncovered one. If it has 100 pixels, another needs more than
  // 85, which leaves some room for edge pixels that fall differently at each position.
  const size_t whole = *std::max_element(perNode.begin(), perNode.end());
  EXPECT_GT(whole, 60u) << "nodes large enough to see";
  for (size_t index = 0; index < perNode.size(); ++index)
    EXPECT_GT(perNode[index], whole * 85 / 100) << "node " << index << " is covered";
}

TEST_F(DataSizesPictureTest, NodeSizeIsMeasuredInPicturePixels) {
  // The outline spans -0.5 to 0.5 and there is no border, so a node covers a square of exactly its
  // own size.
  writeText(folder.path / "in.json", R"({"defaults": {"viewBorderWidth": 0,
      "viewCoords": [[-0.5, -0.5], [0.5, -0.5], [0.5, 0.5], [-0.5, 0.5]]},
      "nodes": [{"viewLayout": [0, 0]}, {"viewLayout": [100, 0]}, {"viewLayout": [3, 60]}]})");
  const RunResult run = runRender(
      {"in.json", "-o", "out.png", "--size", "500x400", "--node-size", "24"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  // Each square draws 24 x 24 pixels of the node colour (70, 130, 180).
  const qvl::PngImage image = output();
  size_t blue = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    blue += image.pixels[i] == 70 && image.pixels[i + 1] == 130 && image.pixels[i + 2] == 180;
  // The tolerance is a line of one pixel along the four edges of the three squares: 3 * 4 * 24 =
  // 288 around 1728.
  EXPECT_NEAR(double(blue), 3 * 24 * 24, 3 * 4 * 24) << "three squares of 24 px";
}

} // namespace
