// SPDX-License-Identifier: Apache-2.0
// Label placement: the overlap rule on a crowded graph, larger nodes first,
// labels that do not fit inside their node with LabelMode::INSIDE, and the
// box-inside test itself.
#include "LabelPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qvl::render;

std::vector<PlanePoint> circle(double x, double y, double radius, int corners = 32) {
  std::vector<PlanePoint> outline;
  for (int i = 0; i < corners; ++i) {
    const double angle = 2 * M_PI * i / corners;
    outline.push_back({x + radius * std::cos(angle), y + radius * std::sin(angle)});
  }
  return outline;
}

LabelCandidate candidate(std::vector<PlanePoint> outline, double width, double height,
                         std::optional<std::size_t> group = {}) {
  LabelCandidate c;
  c.outline = std::move(outline);
  c.width = width;
  c.height = height;
  c.group = group;
  return c;
}

// count circles of radius 2 to 20 at random in a 300 x 300 plane, each
// with a label 12 high and minWidth to 60 wide: most cannot all be placed.
std::vector<LabelCandidate> crowdedCandidates(unsigned seed, int count, double minWidth) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> where(0, 300), radius(2, 20), width(minWidth, 60);
  std::vector<LabelCandidate> candidates;
  for (int i = 0; i < count; ++i)
    candidates.push_back(
        candidate(circle(where(random), where(random), radius(random)), width(random), 12));
  return candidates;
}

TEST(PlaceLabels, NoTwoPlacedBoxesOverlapOnACrowdedGraph) {
  const std::vector<LabelCandidate> candidates = crowdedCandidates(5, 2000, 10);

  const LabelPlacement placement = placeLabels(candidates, LabelMode::ALL);
  ASSERT_EQ(placement.boxes.size(), candidates.size());
  EXPECT_EQ(placement.placed + placement.leftOut, candidates.size());
  EXPECT_GT(placement.placed, 20u) << "a crowded plane still has room for some";
  EXPECT_GT(placement.leftOut, 1000u) << "most of 2000 labels cannot fit in 300 x 300";
  std::vector<LabelBox> placed;
  for (const auto& box : placement.boxes)
    if (box)
      placed.push_back(*box);
  EXPECT_EQ(placed.size(), placement.placed);
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      ASSERT_FALSE(placed[i].overlaps(placed[j])) << "boxes " << i << " and " << j;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (const auto& box = placement.boxes[i]) {
      EXPECT_NEAR(box->right - box->left, candidates[i].width, 1e-9);
      EXPECT_NEAR(box->top - box->bottom, candidates[i].height, 1e-9);
    }
}

// Labels measured only when placement needs them place as a plain greedy
// pass that measures every one: larger first, each box at its pole, kept
// when it overlaps none kept. Those left out unmeasured are the crowded
// ones, whatever the size the index's cells are given.
TEST(PlaceLabels, MeasuresOnlyWhatMayStillBePlacedAndPlacesTheSame) {
  const std::vector<LabelCandidate> candidates = crowdedCandidates(7, 1500, 0);

  std::vector<std::size_t> order(candidates.size());
  std::vector<double> areas;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    order[i] = i;
    const auto& outline = candidates[i].outline;
    double twice = 0;
    for (std::size_t k = 0, j = outline.size() - 1; k < outline.size(); j = k++)
      twice += outline[j].x * outline[k].y - outline[k].x * outline[j].y;
    areas.push_back(std::fabs(twice) / 2);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
  std::vector<std::optional<LabelBox>> expected(candidates.size());
  std::vector<LabelBox> kept;
  for (const std::size_t i : order) {
    const LabelCandidate& c = candidates[i];
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const PlanePoint& p : c.outline) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const Pole pole =
        poleOfInaccessibility(c.outline, std::max(maxX - minX, maxY - minY) * POLE_PRECISION);
    const LabelBox box{pole.point.x - c.width / 2, pole.point.y - c.height / 2,
                       pole.point.x + c.width / 2, pole.point.y + c.height / 2};
    if (std::none_of(kept.begin(), kept.end(), [&](const LabelBox& k) { return k.overlaps(box); }))
      kept.push_back(*(expected[i] = box));
  }

  for (const double cellHint : {1.0, 40.0, 5000.0}) {
    SCOPED_TRACE(cellHint);
    std::vector<int> measured(candidates.size());
    const LabelPlacement placement =
        placeLabels(candidates, LabelMode::ALL, cellHint, [&](std::size_t i) {
          ++measured[i];
          return LabelSize{candidates[i].width, candidates[i].height};
        });
    std::size_t unmeasured = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      EXPECT_LE(measured[i], 1) << "candidate " << i;
      if (measured[i] == 0) {
        ++unmeasured;
        EXPECT_FALSE(placement.boxes[i].has_value()) << "candidate " << i;
      }
      ASSERT_EQ(placement.boxes[i].has_value(), expected[i].has_value()) << "candidate " << i;
      if (expected[i]) {
        EXPECT_DOUBLE_EQ(placement.boxes[i]->left, expected[i]->left) << "candidate " << i;
      }
    }
    EXPECT_GT(unmeasured, candidates.size() / 10) << "crowded labels are not measured";
    EXPECT_EQ(placement.placed, kept.size());
  }
}

TEST(PlaceLabels, TheLargerNodePlacesFirstWhateverTheOrder) {
  // Two concentric nodes: the labels would cover each other.
  const LabelCandidate small = candidate(circle(50, 50, 10), 30, 12);
  const LabelCandidate large = candidate(circle(50, 50, 40), 30, 12);
  for (const bool smallFirst : {true, false}) {
    const std::vector<LabelCandidate> candidates =
        smallFirst ? std::vector{small, large} : std::vector{large, small};
    const LabelPlacement placement = placeLabels(candidates, LabelMode::ALL);
    const std::size_t largeIndex = smallFirst ? 1 : 0;
    EXPECT_TRUE(placement.boxes[largeIndex].has_value());
    EXPECT_FALSE(placement.boxes[1 - largeIndex].has_value());
    EXPECT_EQ(placement.placed, 1u);
    EXPECT_EQ(placement.leftOut, 1u);
  }
}

TEST(PlaceLabels, ThePartsOfAFeatureShareOneLabelOnTheLargest) {
  const std::vector<LabelCandidate> candidates = {
      candidate(circle(0, 0, 10), 10, 6, 0),   // a small part of feature 0
      candidate(circle(100, 0, 40), 10, 6, 0), // its largest part
      candidate(circle(200, 0, 20), 10, 6, 1), // feature 1, one part
      candidate(circle(300, 0, 20), 10, 6)};   // no feature
  const LabelPlacement placement = placeLabels(candidates, LabelMode::ALL);
  EXPECT_FALSE(placement.boxes[0].has_value());
  EXPECT_TRUE(placement.boxes[1].has_value());
  EXPECT_TRUE(placement.boxes[2].has_value());
  EXPECT_TRUE(placement.boxes[3].has_value());
  EXPECT_EQ(placement.placed, 3u);
  EXPECT_EQ(placement.leftOut, 0u) << "a part without the label is no label left out";
}

TEST(PlaceLabels, InsideLeavesOutLabelsWiderThanTheirNode) {
  const std::vector<LabelCandidate> candidates = {
      candidate(circle(0, 0, 30), 40, 12),    // fits
      candidate(circle(100, 0, 10), 40, 12),  // wider than its node
      candidate(circle(200, 0, 30), 10, 70)}; // taller than its node
  const LabelPlacement inside = placeLabels(candidates, LabelMode::INSIDE);
  EXPECT_TRUE(inside.boxes[0].has_value());
  EXPECT_FALSE(inside.boxes[1].has_value());
  EXPECT_FALSE(inside.boxes[2].has_value());
  EXPECT_EQ(inside.placed, 1u);
  EXPECT_EQ(inside.leftOut, 2u);
  EXPECT_EQ(placeLabels(candidates, LabelMode::ALL).placed, 3u);
  EXPECT_EQ(placeLabels(candidates, LabelMode::NONE).leftOut, 3u);
}

TEST(PlaceLabels, TheBoxIsCentredAtThePole) {
  // An L: the pole is in the corner's thick part, far from the bounding box's middle.
  const std::vector<LabelCandidate> candidates = {
      candidate({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}}, 10, 6)};
  const LabelPlacement placement = placeLabels(candidates, LabelMode::INSIDE);
  ASSERT_TRUE(placement.boxes[0].has_value());
  const LabelBox& box = *placement.boxes[0];
  const Pole pole = poleOfInaccessibility(candidates[0].outline, 1);
  EXPECT_NEAR((box.left + box.right) / 2, pole.point.x, 1.5);
  EXPECT_NEAR((box.bottom + box.top) / 2, pole.point.y, 1.5);
  EXPECT_LT(box.right, 20) << "inside the L's vertical bar or its corner";
}

struct BoxRow {
  std::string name;
  LabelBox box;
  bool inside;
};

// Rows print as their name (their padding bytes are not values).
void PrintTo(const BoxRow& row, std::ostream* out) {
  *out << row.name;
}

class BoxInsideTest : public testing::TestWithParam<BoxRow> {};

// A U: the square [0, 30]² with the notch [10, 20] x [10, 30] cut from its top.
TEST_P(BoxInsideTest, AgreesWithTheShape) {
  const std::vector<PlanePoint> u = {{0, 0},   {30, 0},  {30, 30}, {20, 30},
                                     {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  EXPECT_EQ(boxInside(u, GetParam().box), GetParam().inside);
}

// A square with a square hole, bridged in from the left: a box across the
// bridge, clear of the hole, lies inside; one across the hole does not.
TEST(BoxInside, CrossesBridgesButNotHoles) {
  const std::vector<PlanePoint> holed = {{0, 0},   {40, 0},  {40, 40}, {0, 40},  {0, 20}, {20, 20},
                                         {20, 30}, {30, 30}, {30, 20}, {20, 20}, {0, 20}};
  qvl::render::BridgeEdges bridges(holed.size(), false);
  bridges[4] = bridges[9] = true; // (0, 20) to (20, 20) and back
  const LabelBox acrossTheBridge{4, 16, 16, 24};
  EXPECT_TRUE(boxInside(holed, acrossTheBridge, bridges));
  EXPECT_FALSE(boxInside(holed, acrossTheBridge)) << "the bridge counted as an edge";
  EXPECT_FALSE(boxInside(holed, {18, 22, 26, 28}, bridges)) << "over the hole's corner";
}

const BoxRow BOX_ROWS[] = {
    {"InTheLeftArm", {2, 12, 8, 28}, true},
    {"InTheBase", {2, 2, 28, 8}, true},
    {"TouchingTheOutlineFromInside", {0, 0, 30, 10}, true},
    {"AcrossTheNotch", {5, 15, 25, 20}, false},        // centre in the notch
    {"CentreInsideCornersOut", {2, 4, 28, 14}, false}, // the notch floor crosses it
    {"Outside", {40, 40, 50, 50}, false},
    {"Enclosing", {-5, -5, 35, 35}, false},
};

INSTANTIATE_TEST_SUITE_P(Boxes, BoxInsideTest, testing::ValuesIn(BOX_ROWS),
                         [](const testing::TestParamInfo<BoxRow>& info) {
                           return info.param.name;
                         });

TEST(ParseLabelMode, ReadsTheThreeModes) {
  EXPECT_EQ(parseLabelMode("all"), LabelMode::ALL);
  EXPECT_EQ(parseLabelMode("inside"), LabelMode::INSIDE);
  EXPECT_EQ(parseLabelMode("none"), LabelMode::NONE);
  EXPECT_FALSE(parseLabelMode("Inside").has_value());
  EXPECT_FALSE(parseLabelMode("").has_value());
}

} // namespace
