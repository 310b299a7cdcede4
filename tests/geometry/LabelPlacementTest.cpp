// SPDX-License-Identifier: Apache-2.0
// Label placement: a crowded graph places more than one place per node did,
// with no overlap and no label over another node; the order of a node's
// places; an area's label moving within its area; larger nodes first;
// labels that do not fit inside their node with LabelMode::INSIDE; the
// places of an edge's label; and the box tests themselves.
#include "LabelPlacement.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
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

// A laid-out graph: count nodes of radius 3 to 8, none overlapping, on a
// jittered grid 24 apart, each with a label 12 high and 10 to 60 wide.
std::vector<LabelCandidate> laidOutCandidates(unsigned seed, int side) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-3, 3), radius(3, 8), width(10, 60);
  std::vector<LabelCandidate> candidates;
  for (int i = 0; i < side * side; ++i)
    candidates.push_back(candidate(
        circle(24 * (i % side) + jitter(random), 24 * (i / side) + jitter(random), radius(random)),
        width(random), 12));
  return candidates;
}

// The labels a single place per node gives: larger first, each box at its
// pole, kept when it overlaps none kept. What placement did before it
// tried other places.
std::size_t placedAtPolesOnly(const std::vector<LabelCandidate>& candidates) {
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
  std::vector<PlaneBox> kept;
  for (const std::size_t i : order) {
    const LabelCandidate& c = candidates[i];
    const PlaneBox bounds = boundsOf(c.outline);
    const Pole pole = poleOfInaccessibility(c.outline, std::max(bounds.width(), bounds.height()) *
                                                           POLE_PRECISION);
    const PlaneBox box{{pole.point.x - c.width / 2, pole.point.y - c.height / 2},
                       {pole.point.x + c.width / 2, pole.point.y + c.height / 2}};
    if (std::none_of(kept.begin(), kept.end(), [&](const PlaneBox& k) { return k.overlaps(box); }))
      kept.push_back(box);
  }
  return kept.size();
}

// Whether the closed outline has a point strictly inside box, judged by
// sampling the box's interior finely (independent of the placement's test).
bool sampledCover(const std::vector<PlanePoint>& outline, const PlaneBox& box) {
  for (int i = 1; i < 40; ++i)
    for (int j = 1; j < 40; ++j) {
      const PlanePoint p{box.min.x + (box.max.x - box.min.x) * i / 40,
                         box.min.y + (box.max.y - box.min.y) * j / 40};
      bool inside = false;
      for (std::size_t k = 0, m = outline.size() - 1; k < outline.size(); m = k++)
        if ((outline[k].y > p.y) != (outline[m].y > p.y) &&
            p.x < (outline[m].x - outline[k].x) * (p.y - outline[k].y) /
                          (outline[m].y - outline[k].y) +
                      outline[k].x)
          inside = !inside;
      if (inside)
        return true;
    }
  return false;
}

// Every label moves before it is left out: more are placed than at their
// poles only, none overlapping; with LabelMode::CLEAR none covers another
// node either.
TEST(PlaceLabels, ACrowdedGraphPlacesMoreWithNoOverlapAndClearNoLabelOverAnotherNode) {
  const std::vector<LabelCandidate> candidates = laidOutCandidates(5, 20);
  const std::size_t before = placedAtPolesOnly(candidates);
  for (const LabelMode mode : {LabelMode::ALL, LabelMode::CLEAR}) {
    SCOPED_TRACE(mode == LabelMode::ALL ? "all" : "clear");
    const LabelPlacement placement = placeLabels(candidates, mode);
    ASSERT_EQ(placement.boxes.size(), candidates.size());
    EXPECT_EQ(placement.placed + placement.leftOut, candidates.size());
    if (mode == LabelMode::ALL) {
      EXPECT_GT(double(placement.placed), 1.3 * double(before)) << "poles only: " << before;
    }
    EXPECT_GT(placement.leftOut, 0u) << "400 labels cannot all fit 24 apart";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto& box = placement.boxes[i];
      if (!box)
        continue;
      EXPECT_NEAR(box->max.x - box->min.x, candidates[i].width, 1e-9);
      EXPECT_NEAR(box->max.y - box->min.y, candidates[i].height, 1e-9);
      for (std::size_t j = 0; j < candidates.size(); ++j) {
        if (j == i)
          continue;
        if (const auto& other = placement.boxes[j]) {
          ASSERT_FALSE(box->overlaps(*other)) << "labels " << i << " and " << j;
        }
        if (mode == LabelMode::CLEAR) {
          ASSERT_FALSE(sampledCover(candidates[j].outline, *box))
              << "label " << i << " covers node " << j;
        }
      }
    }
  }
}

// Labels are measured at most once, and those never measured are left out
// (taken wherever they might go); the size of the index's cells changes
// nothing.
TEST(PlaceLabels, MeasuresOnlyWhatMayStillBePlacedWhateverTheCells) {
  const std::vector<LabelCandidate> candidates = crowdedCandidates(7, 3000, 0);
  std::optional<LabelPlacement> first;
  for (const double cellHint : {1.0, 40.0, 5000.0}) {
    SCOPED_TRACE(cellHint);
    std::vector<int> measured(candidates.size());
    const LabelPlacement placement =
        placeLabels(candidates, LabelMode::ALL, {}, cellHint, [&](std::size_t i) {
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
    }
    EXPECT_GT(unmeasured, candidates.size() / 10) << "crowded labels are not measured";
    if (!first) {
      first = placement;
      continue;
    }
    ASSERT_EQ(placement.placed, first->placed);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      ASSERT_EQ(placement.boxes[i].has_value(), first->boxes[i].has_value()) << "candidate " << i;
      if (placement.boxes[i]) {
        EXPECT_DOUBLE_EQ(placement.boxes[i]->min.x, first->boxes[i]->min.x) << "candidate " << i;
      }
    }
  }
}

// A node of radius 10 at the origin with a 40 x 12 label, too wide to fit:
// each row blocks some places with small nodes and expects the next place.
struct PlaceRow {
  std::string name;
  std::vector<PlanePoint> blockers; // centres of nodes of radius 2
  LabelMode mode;
  std::optional<PlaneBox> expected;
  double labelWidth = 40;
  std::optional<PlaneBox> bounds = std::nullopt;
};

void PrintTo(const PlaceRow& row, std::ostream* out) {
  *out << row.name;
}

class CandidateOrderTest : public testing::TestWithParam<PlaceRow> {};

TEST_P(CandidateOrderTest, TakesTheFirstFreePlace) {
  const PlaceRow& row = GetParam();
  const std::vector<LabelCandidate> candidates = {candidate(circle(0, 0, 10), row.labelWidth, 12)};
  std::vector<std::vector<PlanePoint>> blockers;
  for (const PlanePoint& p : row.blockers)
    blockers.push_back(circle(p.x, p.y, 2, 8));
  const LabelPlacement placement =
      placeLabels(candidates, row.mode, {row.bounds, blockers}, 40, [&](std::size_t) {
        return LabelSize{row.labelWidth, 12};
      });
  ASSERT_EQ(placement.boxes[0].has_value(), row.expected.has_value());
  if (!row.expected)
    return;
  const double diagonal = 10 * std::sqrt(0.5) + CANDIDATE_GAP; // 45 degrees is a corner
  const PlaneBox expected = *row.expected;
  const PlaneBox& box = *placement.boxes[0];
  EXPECT_NEAR(box.min.x, expected.min.x == 1e9 ? diagonal : expected.min.x, 1e-6);
  EXPECT_NEAR(box.min.y, expected.min.y == 1e9 ? diagonal : expected.min.y, 1e-6);
  EXPECT_NEAR(box.max.x - box.min.x, row.labelWidth, 1e-9);
  EXPECT_NEAR(box.max.y - box.min.y, 12, 1e-9);
}

const PlanePoint N{0, 18}, S{0, -18}, E{32, 0}, W{-32, 0};
const PlanePoint NE{30, 16}, SE{30, -16}, NW{-30, 16}, SW{-30, -16};
constexpr double DIAGONAL = 1e9; // the expected corner: the outline's 45-degree corner plus the gap

const PlaceRow PLACE_ROWS[] = {
    {"FitsInside", {N, S, E, W}, LabelMode::ALL, PlaneBox{{-6, -6}, {6, 6}}, 12},
    {"AboveFirst", {}, LabelMode::ALL, PlaneBox{{-20, 12}, {20, 24}}},
    {"BelowWhenAboveIsTaken", {N}, LabelMode::ALL, PlaneBox{{-20, -24}, {20, -12}}},
    {"RightThen", {N, S}, LabelMode::ALL, PlaneBox{{12, -6}, {52, 6}}},
    {"LeftThen", {N, S, E}, LabelMode::ALL, PlaneBox{{-52, -6}, {-12, 6}}},
    {"UpperRightFromTheOutline",
     {N, S, E, W},
     LabelMode::ALL,
     PlaneBox{{DIAGONAL, DIAGONAL}, {0, 0}}},
    {"OverItsOwnNodeLast",
     {N, S, E, W, NE, SE, NW, SW},
     LabelMode::ALL,
     PlaneBox{{-20, -6}, {20, 6}}},
    {"ClearIsNowhereWhenItsNodeIsCoveredToo",
     {N, S, E, W, NE, SE, NW, SW, {0, 0}},
     LabelMode::CLEAR,
     std::nullopt},
    {"AllIsOverOtherNodesWhenNothingIsClear",
     {N, S, E, W, NE, SE, NW, SW, {0, 0}},
     LabelMode::ALL,
     PlaneBox{{-20, 12}, {20, 24}}},
    {"ClearTakesTheSamePlacesWhileTheyAreClear",
     {N, S},
     LabelMode::CLEAR,
     PlaneBox{{12, -6}, {52, 6}}},
    {"WiderThanTheBoundsCentredInThem",
     {},
     LabelMode::ALL,
     PlaneBox{{-100, 12}, {100, 24}},
     200,
     PlaneBox{{-50, -50}, {50, 50}}},
    {"InsideModeTriesNoOtherPlace", {}, LabelMode::INSIDE, std::nullopt},
    {"NotPastTheBounds",
     {N, S},
     LabelMode::ALL,
     PlaneBox{{-52, -6}, {-12, 6}},
     40,
     PlaneBox{{-100, -100}, {40, 100}}},
};

INSTANTIATE_TEST_SUITE_P(Places, CandidateOrderTest, testing::ValuesIn(PLACE_ROWS),
                         [](const testing::TestParamInfo<PlaceRow>& info) {
                           return info.param.name;
                         });

// Areas of a map: a label whose spot is taken moves within its own area,
// nearest its pole first; areas are no obstacle to each other's labels.
TEST(PlaceLabels, AnAreaLabelMovesOffATakenSpotWithinItsArea) {
  std::vector<LabelCandidate> candidates = {
      candidate({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 40, 10, 0),
      candidate({{0, 40}, {100, 40}, {100, 70}, {0, 70}}, 40, 10, 1),
      candidate({{48, 48}, {52, 48}, {52, 52}, {48, 52}}, 40, 10, 2)}; // all taken
  for (LabelCandidate& c : candidates)
    c.kind = LabelKind::AREA;
  const LabelPlacement placement = placeLabels(candidates, LabelMode::ALL);
  ASSERT_TRUE(placement.boxes[0].has_value());
  EXPECT_NEAR(placement.boxes[0]->min.x, 30, 1.5);
  EXPECT_NEAR(placement.boxes[0]->min.y, 45, 1.5);
  ASSERT_TRUE(placement.boxes[1].has_value());
  EXPECT_FALSE(placement.boxes[1]->overlaps(*placement.boxes[0]));
  EXPECT_NEAR(placement.boxes[1]->min.x, 30, 1.5) << "moved up or down, not across";
  const double centre = (placement.boxes[1]->min.y + placement.boxes[1]->max.y) / 2;
  EXPECT_GT(centre, 40);
  EXPECT_LT(centre, 70) << "centred inside its own area";
  EXPECT_FALSE(placement.boxes[2].has_value()) << "nowhere near its pole is free";
  EXPECT_EQ(placement.leftOut, 1u);
}

// Placed in the caller's space, the nodes and their labels stay in it for
// labels of another kind (an edge's) placed afterwards.
TEST(PlaceLabels, TheCallersSpaceKeepsTheNodesAndTheirLabels) {
  const std::vector<LabelCandidate> candidates = {candidate(circle(0, 0, 10), 40, 12),
                                                  candidate(circle(100, 0, 10), 12, 12)};
  LabelSpace space(PlaneBox{{-200, -200}, {200, 200}}, 40, 20);
  const LabelPlacement placement =
      placeLabels(candidates, LabelMode::ALL, space, [&](std::size_t i) {
        return LabelSize{candidates[i].width, candidates[i].height};
      });
  ASSERT_TRUE(placement.boxes[0] && placement.boxes[1]);
  EXPECT_FALSE(space.isFree(*placement.boxes[0], std::nullopt, false)) << "a placed label";
  EXPECT_FALSE(space.isFree({{100, 7}, {104, 9}}, std::nullopt, true)) << "over a node";
  EXPECT_TRUE(space.isFree({{100, 7}, {104, 9}}, std::nullopt, false)) << "nodes may be allowed";
  EXPECT_TRUE(space.isFree({{40, -5}, {60, 5}}, std::nullopt, true)) << "between them";
  EXPECT_FALSE(space.isFree({{190, -5}, {210, 5}}, std::nullopt, true)) << "past the bounds";
}

// The occupied plane gives one answer however it holds its boxes: without
// bounds (cells in a hash map), within bounds a small picture's size (cells
// in an array, and the bits of the cells wholly inside a label) or within
// bounds too large for an array. Bounds far from the candidates change no
// place; labels that only touch (a row of nodes one label width apart) are
// all placed.
TEST(LabelSpace, AnswersAlikeWhateverHoldsItsBoxes) {
  std::vector<LabelCandidate> candidates = crowdedCandidates(11, 2000, 0);
  for (int i = 0; i < 20; ++i) // touching labels, each above its node
    candidates.push_back(candidate(circle(400 + 40 * i, 400, 2), 40, 12));
  const auto place = [&](std::optional<PlaneBox> bounds, double cells) {
    return placeLabels(candidates, LabelMode::ALL, {bounds, {}}, cells, [&](std::size_t i) {
      return LabelSize{candidates[i].width, candidates[i].height};
    });
  };
  const LabelPlacement unbounded = place(std::nullopt, 40);
  for (std::size_t i = candidates.size() - 20; i < candidates.size(); ++i) {
    ASSERT_TRUE(unbounded.boxes[i].has_value()) << "touching label " << i;
    EXPECT_DOUBLE_EQ(unbounded.boxes[i]->min.y, 404) << "above its node";
  }
  struct Holding {
    const char* name;
    PlaneBox bounds;
    double cells;
  };
  for (const Holding& holding :
       {Holding{"an array", {{-500, -500}, {1500, 1500}}, 40},
        Holding{"an array of odd cells", {{-500.3, -499.9}, {1500, 1500}}, 7.3},
        Holding{"a hash map", {{-1e7, -1e7}, {1e7, 1e7}}, 40}}) {
    SCOPED_TRACE(holding.name);
    const LabelPlacement placement = place(holding.bounds, holding.cells);
    ASSERT_EQ(placement.placed, unbounded.placed);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      ASSERT_EQ(placement.boxes[i].has_value(), unbounded.boxes[i].has_value()) << i;
      if (placement.boxes[i]) {
        EXPECT_DOUBLE_EQ(placement.boxes[i]->min.x, unbounded.boxes[i]->min.x) << i;
        EXPECT_DOUBLE_EQ(placement.boxes[i]->min.y, unbounded.boxes[i]->min.y) << i;
      }
    }
  }
}

struct MeetRow {
  std::string name;
  PlaneBox box;
  bool meets;
};

void PrintTo(const MeetRow& row, std::ostream* out) {
  *out << row.name;
}

class OutlineMeetsBoxTest : public testing::TestWithParam<MeetRow> {};

// A circle of radius 10 at the origin (a 64-gon).
TEST_P(OutlineMeetsBoxTest, AgreesWithTheCircle) {
  EXPECT_EQ(outlineMeetsBox(circle(0, 0, 10, 64), GetParam().box), GetParam().meets);
}

const MeetRow MEET_ROWS[] = {
    {"WithinTheCircle", {{-2, -2}, {2, 2}}, true},
    {"AcrossItsEdge", {{8, -1}, {20, 1}}, true},
    {"HoldingIt", {{-20, -20}, {20, 20}}, true},
    {"InTheBoundingBoxCornerOnly", {{8, 8}, {10, 10}}, false},
    {"Beside", {{11, -5}, {20, 5}}, false},
    {"APointInside", {{3, 3}, {3, 3}}, true},
    {"APointInTheCorner", {{9.5, 9.5}, {9.5, 9.5}}, false},
};

INSTANTIATE_TEST_SUITE_P(Boxes, OutlineMeetsBoxTest, testing::ValuesIn(MEET_ROWS),
                         [](const testing::TestParamInfo<MeetRow>& info) {
                           return info.param.name;
                         });

TEST(PlaceLabels, TheLargerNodePlacesFirstWhateverTheOrder) {
  // Two concentric nodes: the labels would cover each other.
  const LabelCandidate small = candidate(circle(50, 50, 10), 30, 12);
  const LabelCandidate large = candidate(circle(50, 50, 40), 30, 12);
  for (const bool smallFirst : {true, false}) {
    const std::vector<LabelCandidate> candidates =
        smallFirst ? std::vector{small, large} : std::vector{large, small};
    const LabelPlacement placement = placeLabels(candidates, LabelMode::CLEAR);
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
  const PlaneBox& box = *placement.boxes[0];
  const Pole pole = poleOfInaccessibility(candidates[0].outline, 1);
  EXPECT_NEAR((box.min.x + box.max.x) / 2, pole.point.x, 1.5);
  EXPECT_NEAR((box.min.y + box.max.y) / 2, pole.point.y, 1.5);
  EXPECT_LT(box.max.x, 20) << "inside the L's vertical bar or its corner";
}

struct BoxRow {
  std::string name;
  PlaneBox box;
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
  const PlaneBox acrossTheBridge{{4, 16}, {16, 24}};
  EXPECT_TRUE(boxInside(holed, acrossTheBridge, bridges));
  EXPECT_FALSE(boxInside(holed, acrossTheBridge)) << "the bridge counted as an edge";
  EXPECT_FALSE(boxInside(holed, {{18, 22}, {26, 28}}, bridges)) << "over the hole's corner";
}

const BoxRow BOX_ROWS[] = {
    {"InTheLeftArm", {{2, 12}, {8, 28}}, true},
    {"InTheBase", {{2, 2}, {28, 8}}, true},
    {"TouchingTheOutlineFromInside", {{0, 0}, {30, 10}}, true},
    {"AcrossTheNotch", {{5, 15}, {25, 20}}, false},        // centre in the notch
    {"CentreInsideCornersOut", {{2, 4}, {28, 14}}, false}, // the notch floor crosses it
    {"Outside", {{40, 40}, {50, 50}}, false},
    {"Enclosing", {{-5, -5}, {35, 35}}, false},
};

INSTANTIATE_TEST_SUITE_P(Boxes, BoxInsideTest, testing::ValuesIn(BOX_ROWS),
                         [](const testing::TestParamInfo<BoxRow>& info) {
                           return info.param.name;
                         });

TEST(ParseLabelMode, ReadsTheFourModes) {
  EXPECT_EQ(parseLabelMode("all"), LabelMode::ALL);
  EXPECT_EQ(parseLabelMode("clear"), LabelMode::CLEAR);
  EXPECT_EQ(parseLabelMode("inside"), LabelMode::INSIDE);
  EXPECT_EQ(parseLabelMode("none"), LabelMode::NONE);
  EXPECT_FALSE(parseLabelMode("Inside").has_value());
  EXPECT_FALSE(parseLabelMode("").has_value());
}

using qvl::test::PrintTo;

struct EdgeLabelRow {
  const char* name;
  std::vector<PlanePoint> line;
  bool loop;
  std::vector<std::vector<PlanePoint>> neighbours;
  std::optional<PlaneBox> taken; // a label placed before
  PlanePoint centre;             // where the 20 x 10 label's centre goes
};

const std::vector<PlanePoint> kStraight{{0, 0}, {100, 0}};
// A box over the middle of kStraight that leaves its sides free.
const PlaneBox kMiddleTaken{{40, -1}, {60, 1}};

const EdgeLabelRow kEdgeLabelRows[] = {
    {"AStraightEdgesLabelIsCentredAtItsMiddle", kStraight, false, {}, std::nullopt, {50, 0}},
    // A symmetric loop whose far point is (0, 30): the label lies beyond it,
    // half its height and the gap above.
    {"ALoopsLabelLiesBeyondItsFarPoint",
     {{-5, 0}, {-10, 20}, {0, 30}, {10, 20}, {5, 0}},
     true,
     {},
     std::nullopt,
     {0, 30 + 5 + CANDIDATE_GAP}},
    // The middle taken, the left side lies nearer the neighbour above: the
    // label takes the right.
    {"ALabelTakesTheSideAwayFromItsNeighbour",
     kStraight,
     false,
     {{{0, 12}, {100, 12}}},
     kMiddleTaken,
     {50, -(5 + CANDIDATE_GAP)}},
    {"WithoutANeighbourTheLeftSideComesFirst",
     kStraight,
     false,
     {},
     kMiddleTaken,
     {50, 5 + CANDIDATE_GAP}},
    // No place lies nearer the edge than its twin: the first free one stands.
    {"ALabelNoNearerItsOwnEdgeIsStillPlaced", kStraight, false, {kStraight}, std::nullopt, {50, 0}},
};

class EdgeLabelPlacementTest : public testing::TestWithParam<EdgeLabelRow> {};

TEST_P(EdgeLabelPlacementTest, TakesTheFirstFreePlaceNearestItsOwnEdge) {
  const EdgeLabelRow& row = GetParam();
  LabelSpace space(std::nullopt, 20, 20);
  if (row.taken)
    space.place(*row.taken);
  const std::optional<PlaneBox> box =
      placeEdgeLabel(space, {row.line, row.loop, row.neighbours}, 20, 10);
  ASSERT_TRUE(box.has_value());
  EXPECT_NEAR((box->min.x + box->max.x) / 2, row.centre.x, 1e-9);
  EXPECT_NEAR((box->min.y + box->max.y) / 2, row.centre.y, 1e-9);
  EXPECT_FALSE(space.isFree(*box, std::nullopt, false)) << "the box is marked placed";
}

INSTANTIATE_TEST_SUITE_P(Places, EdgeLabelPlacementTest, testing::ValuesIn(kEdgeLabelRows),
                         qvl::test::RowName());

} // namespace
