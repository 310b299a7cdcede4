// SPDX-License-Identifier: Apache-2.0
// Layout of positionless documents with Graphviz: the engines chosen and
// named, positions that stay, seeds, node sizes, and qvl-render's pictures of
// laid-out graphs (the frame covered, repeatable runs, a d3-style document
// whose every node shows).
#include "GraphLayout.h"
#include "CategoryPalette.h"
#include "GraphDocument.h"
#include "ViewFit.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qvl::render;
using qvl::Coord;

// Options that lay out in the built qvl-render's layout child.
LayoutOptions childOptions(LayoutEngine engine = LayoutEngine::AUTO,
                           std::optional<unsigned int> seed = std::nullopt) {
  LayoutOptions options;
  options.engine = engine;
  options.seed = seed;
  options.program = QVL_RENDER_EXECUTABLE;
  return options;
}

// n nodes without positions: a random tree plus n / 2 random links.
GraphDocument positionless(std::size_t n, unsigned int seed = 1) {
  GraphDocument document;
  document.nodes.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    document.nodes[i].id = std::to_string(i);
  std::mt19937 random(seed);
  for (std::size_t i = 1; i < n; ++i)
    document.links.push_back({random() % i, i, {}, {}});
  for (std::size_t k = 0; k < n / 2; ++k)
    document.links.push_back({random() % n, random() % n, {}, {}});
  return document;
}

// The same document as node-link JSON text.
std::string asJson(const GraphDocument& document) {
  std::string text = "{\"nodes\": [";
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    text += (i ? ", {\"id\": " : "{\"id\": ") + std::to_string(i) + "}";
  text += "], \"links\": [";
  for (std::size_t i = 0; i < document.links.size(); ++i)
    text += (i ? ", {\"source\": " : "{\"source\": ") + std::to_string(document.links[i].source) +
            ", \"target\": " + std::to_string(document.links[i].target) + "}";
  return text + "]}";
}

std::vector<Coord> positions(const GraphDocument& document) {
  std::vector<Coord> result;
  for (const NodeRecord& record : document.nodes) {
    EXPECT_TRUE(record.attributes.layout.has_value()) << "node " << record.id;
    result.push_back(record.attributes.layout.value_or(Coord(0, 0, 0)));
  }
  return result;
}

// Pairs of nodes whose side x side boxes about their positions overlap.
std::size_t overlappingPairs(const std::vector<Coord>& at, double side) {
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 1; j < at.size(); ++j)
      pairs += std::fabs(at[i].x() - at[j].x()) < side * 0.99 &&
               std::fabs(at[i].y() - at[j].y()) < side * 0.99;
  return pairs;
}

TEST(LayOutDocument, AThousandPositionlessNodesGetPairwiseDistinctPositions) {
  GraphDocument document = positionless(1000);
  EXPECT_EQ(layOutDocument(document, childOptions()), LayoutEngine::SFDP) << "sfdp from 1000 nodes";
  const std::vector<Coord> at = positions(document);
  std::set<std::pair<float, float>> distinct;
  for (const Coord& c : at) {
    EXPECT_TRUE(std::isfinite(c.x()) && std::isfinite(c.y()));
    distinct.insert({c.x(), c.y()});
  }
  EXPECT_EQ(distinct.size(), at.size());
  EXPECT_LE(overlappingPairs(at, 1), at.size() / 100) << "unit boxes barely overlap";
}

TEST(LayOutDocument, NodeSizesKeepLaidOutNodesApart) {
  for (const LayoutEngine engine :
       {LayoutEngine::NEATO, LayoutEngine::FDP, LayoutEngine::SFDP, LayoutEngine::DOT}) {
    GraphDocument document = positionless(150);
    document.defaults.size = Coord(5, 5, 1);
    EXPECT_EQ(layOutDocument(document, childOptions(engine)), engine);
    EXPECT_LE(overlappingPairs(positions(document), 5), 3u) << layoutEngineName(engine);
  }
}

// dot puts every link's target on a rank below its source: y falls along
// each link of a directed acyclic graph, and the nodes of one rank share y.
TEST(LayOutDocument, DotRanksNodesAlongTheLinks) {
  GraphDocument document;
  document.nodes.resize(6);
  document.links = {{0, 1, {}, {}}, {0, 2, {}, {}}, {1, 3, {}, {}},
                    {2, 3, {}, {}}, {3, 4, {}, {}}, {0, 5, {}, {}}};
  ASSERT_EQ(layOutDocument(document, childOptions(LayoutEngine::DOT)), LayoutEngine::DOT);
  const std::vector<Coord> at = positions(document);
  for (const LinkRecord& link : document.links)
    EXPECT_GT(at[link.source].y(), at[link.target].y()) << link.source << " -> " << link.target;
  EXPECT_FLOAT_EQ(at[1].y(), at[2].y()) << "one rank";
  EXPECT_NE(at[1].x(), at[2].x());
}

TEST(LayOutDocument, NodesThatHaveAPositionKeepIt) {
  for (const LayoutEngine engine : {LayoutEngine::NEATO, LayoutEngine::FDP, LayoutEngine::SFDP}) {
    GraphDocument document = positionless(60);
    for (std::size_t i = 0; i < 60; i += 3)
      document.nodes[i].attributes.layout = Coord(float(i), float(i % 7) * 2, 0.5f);
    const GraphDocument before = document;
    layOutDocument(document, childOptions(engine));
    std::set<std::pair<float, float>> distinct;
    for (std::size_t i = 0; i < 60; ++i) {
      const Coord& at = *document.nodes[i].attributes.layout;
      if (before.nodes[i].attributes.layout) {
        EXPECT_EQ(at, *before.nodes[i].attributes.layout)
            << layoutEngineName(engine) << " node " << i;
      }
      distinct.insert({at.x(), at.y()});
    }
    EXPECT_EQ(distinct.size(), 60u) << layoutEngineName(engine);
  }
}

TEST(LayOutDocument, TheSameSeedRepeatsAndAnotherMovesTheNodes) {
  const auto laidOut = [](unsigned int seed) {
    GraphDocument document = positionless(80);
    layOutDocument(document, childOptions(LayoutEngine::NEATO, seed));
    return positions(document);
  };
  EXPECT_EQ(laidOut(7), laidOut(7));
  EXPECT_NE(laidOut(7), laidOut(8));
}

TEST(LayOutDocument, LeavesTheDocumentAloneWhenNothingIsToBeDone) {
  GraphDocument none = positionless(20);
  EXPECT_EQ(layOutDocument(none, childOptions(LayoutEngine::NONE)), LayoutEngine::NONE);
  for (const NodeRecord& record : none.nodes)
    EXPECT_FALSE(record.attributes.layout.has_value());

  GraphDocument placed = positionless(20);
  for (std::size_t i = 0; i < 20; ++i)
    placed.nodes[i].attributes.layout = Coord(float(i), 0, 0);
  EXPECT_EQ(layOutDocument(placed, childOptions()), LayoutEngine::NONE);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(*placed.nodes[i].attributes.layout, Coord(float(i), 0, 0));

  GraphDocument empty;
  EXPECT_EQ(layOutDocument(empty, childOptions()), LayoutEngine::NONE);
}

// The overlap removal Graphviz is asked for, as the DOT handed to it says:
// "prism" below OVERLAPS_KEPT_FROM_NODES nodes, none from there on, where
// nodes are a few pixels and the removal would take most of the time.
TEST(WriteLayoutGraph, LargeGraphsKeepTheirOverlaps) {
  struct Case {
    std::size_t nodes;
    const char* overlap;
  };
  for (const Case& c :
       {Case{1000, "overlap=\"prism\""}, Case{OVERLAPS_KEPT_FROM_NODES - 1, "overlap=\"prism\""},
        Case{OVERLAPS_KEPT_FROM_NODES, "overlap=\"true\""}}) {
    GraphDocument document;
    document.nodes.resize(c.nodes);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeLayoutGraph(document, childOptions(LayoutEngine::SFDP), out));
    ASSERT_EQ(std::fclose(out), 0);
    const std::string dot(text, size);
    std::free(text);
    const std::string graphLine = dot.substr(0, dot.find(";\n", dot.find("graph [")));
    EXPECT_NE(graphLine.find(c.overlap), std::string::npos) << c.nodes << " nodes: " << graphLine;
  }
}

// Graphviz's own command, given the DOT writeLayoutGraph writes, must lay out
// the graph the process lays out: the same nodes in the same order, with the
// same sizes, pins and seed. sfdp's coarsening follows the node order, so a
// file that lists the nodes in any other order moves them elsewhere.
TEST(WriteLayoutGraph, GraphvizsCommandLaysTheWrittenGraphOutAsTheProcessDoes) {
  struct Case {
    LayoutEngine engine;
    std::size_t nodes;
    bool pinned; // node 1 has a position
  };
  for (const Case& c :
       {Case{LayoutEngine::SFDP, 1200, false}, Case{LayoutEngine::NEATO, 150, true}}) {
    const std::string name(layoutEngineName(c.engine));
    SCOPED_TRACE(name);
    GraphDocument document = positionless(c.nodes);
    for (std::size_t i = 0; i < c.nodes; i += 5)
      document.nodes[i].attributes.size = Coord(3, 1.5f, 1);
    if (c.pinned)
      document.nodes[1].attributes.layout = Coord(4, -2, 0);
    const LayoutOptions options = childOptions(c.engine, 7u);

    TemporaryFolder folder;
    std::FILE* out = std::fopen((folder.path / "graph.gv").c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeLayoutGraph(document, options, out));
    ASSERT_EQ(std::fclose(out), 0);
    const RunResult command = runProgram(name, {"-Tplain", "graph.gv"}, folder.path);
    ASSERT_EQ(command.status, 0) << command.err;
    ASSERT_EQ(layOutDocument(document, options), c.engine);

    // Positions relative to node 0's (the two may differ by a translation);
    // median sides of 1 make scene units inches, the plain format's unit.
    std::map<std::size_t, std::pair<double, double>> commands;
    std::istringstream lines(command.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind;
      std::size_t node = 0;
      double x = 0, y = 0;
      if (words >> kind && kind == "node" && words >> node >> x >> y)
        commands[node] = {x, y};
    }
    ASSERT_EQ(commands.size(), c.nodes);
    const std::vector<Coord> ours = positions(document);
    double farthest = 0;
    for (std::size_t i = 1; i < c.nodes; ++i)
      farthest = std::max(
          {farthest,
           std::fabs((ours[i].x() - ours[0].x()) - (commands[i].first - commands[0].first)),
           std::fabs((ours[i].y() - ours[0].y()) - (commands[i].second - commands[0].second))});
    EXPECT_LT(farthest, 0.05) << "inches between the two layouts of one node";
  }
}

// A k x k grid without positions, each node linked to its right and lower
// neighbours.
GraphDocument grid(std::size_t k) {
  GraphDocument document;
  document.nodes.resize(k * k);
  for (std::size_t i = 0; i < k * k; ++i) {
    document.nodes[i].id = std::to_string(i);
    if (i % k + 1 < k)
      document.links.push_back({i, i + 1, {}, {}});
    if (i / k + 1 < k)
      document.links.push_back({i, i + k, {}, {}});
  }
  return document;
}

// n nodes, each new one linked to one of the first few: a few hubs with
// many leaves, degrees as uneven as a scale-free graph's.
GraphDocument hubs(std::size_t n) {
  GraphDocument document;
  document.nodes.resize(n);
  for (std::size_t i = 1; i < n; ++i)
    document.links.push_back({i % 7 == 0 ? i - 1 : i % 5, i, {}, {}});
  return document;
}

struct DefaultOverlapCase {
  const char* name;
  GraphDocument document;
  bool sizesFollowLayout;
  const char* overlap;
};

const DefaultOverlapCase kDefaultOverlaps[] = {
    {"LargeGridKeepsOverlaps", grid(100), true, "true"},
    {"LargeGridOfOwnSizesRemovesThem", grid(100), false, "prism"},
    {"SmallGridRemovesThem", grid(30), true, "prism"},
    {"IrregularGraphRemovesThem", hubs(5000), true, "prism"},
    {"HugeGraphKeepsThem", hubs(OVERLAPS_KEPT_FROM_NODES), false, "true"},
};

using qvl::test::PrintTo;

class DefaultOverlapTest : public testing::TestWithParam<DefaultOverlapCase> {};

TEST_P(DefaultOverlapTest, FollowsTheGraphsRegularityAndSize) {
  EXPECT_EQ(defaultOverlap(GetParam().document, GetParam().sizesFollowLayout), GetParam().overlap);
}

INSTANTIATE_TEST_SUITE_P(Graphs, DefaultOverlapTest, testing::ValuesIn(kDefaultOverlaps),
                         qvl::test::RowName());

// Whether segments ab and cd cross at a point inside both.
bool cross(const Coord& a, const Coord& b, const Coord& c, const Coord& d) {
  const auto side = [](const Coord& p, const Coord& q, const Coord& r) {
    return double(q.x() - p.x()) * (r.y() - p.y()) - double(q.y() - p.y()) * (r.x() - p.x());
  };
  return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// The links of document that cross another link without sharing a node,
// counted through a grid of cells twice the median link long.
std::size_t crossingLinks(const GraphDocument& document, const std::vector<Coord>& at) {
  std::vector<double> lengths;
  for (const LinkRecord& l : document.links)
    lengths.push_back(
        std::hypot(at[l.source].x() - at[l.target].x(), at[l.source].y() - at[l.target].y()));
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  const double cell = 2 * lengths[lengths.size() / 2];
  std::map<std::pair<long, long>, std::vector<std::size_t>> cells;
  for (std::size_t k = 0; k < document.links.size(); ++k) {
    const Coord &a = at[document.links[k].source], &b = at[document.links[k].target];
    for (long i = long(std::floor(std::min(a.x(), b.x()) / cell));
         i <= long(std::floor(std::max(a.x(), b.x()) / cell)); ++i)
      for (long j = long(std::floor(std::min(a.y(), b.y()) / cell));
           j <= long(std::floor(std::max(a.y(), b.y()) / cell)); ++j)
        cells[{i, j}].push_back(k);
  }
  std::set<std::size_t> crossing;
  for (const auto& [where, links] : cells)
    for (std::size_t i = 0; i < links.size(); ++i)
      for (std::size_t j = i + 1; j < links.size(); ++j) {
        const LinkRecord &e = document.links[links[i]], &f = document.links[links[j]];
        if (e.source == f.source || e.source == f.target || e.target == f.source ||
            e.target == f.target)
          continue;
        if (cross(at[e.source], at[e.target], at[f.source], at[f.target])) {
          crossing.insert(links[i]);
          crossing.insert(links[j]);
        }
      }
  return crossing.size();
}

// A 100 x 100 grid with the default overlap mode comes out as a flat square
// sheet: its corners a square's, and hardly a link crossing another (the
// overlap removal folds it, and then 7% of its links cross).
TEST(LayOutDocument, AGridComesOutSquare) {
  constexpr std::size_t k = 100;
  GraphDocument document = grid(k);
  LayoutOptions options = childOptions();
  options.overlap = defaultOverlap(document, true);
  ASSERT_EQ(layOutDocument(document, options), LayoutEngine::SFDP);
  const std::vector<Coord> at = positions(document);
  EXPECT_LT(crossingLinks(document, at), document.links.size() / 50);
  const Coord corners[] = {at[0], at[k - 1], at[k * k - 1], at[k * k - k]};
  double sides[4];
  for (int i = 0; i < 4; ++i)
    sides[i] = std::hypot(corners[i].x() - corners[(i + 1) % 4].x(),
                          corners[i].y() - corners[(i + 1) % 4].y());
  const double side = (sides[0] + sides[1] + sides[2] + sides[3]) / 4;
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(sides[i], side, 0.15 * side) << "side " << i;
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(
        std::hypot(corners[i].x() - corners[i + 2].x(), corners[i].y() - corners[i + 2].y()),
        std::sqrt(2) * side, 0.05 * side)
        << "diagonal " << i;
}

// Eight nodes of 54 x 36 (Graphviz's default node, in points) in two
// clusters, the second inside the first, and two nodes in none: 0 -> 1 -> 2
// in "outer", 3 -> 4 in "inner \N" (a backslash Graphviz must not read as an
// escape), 5 and 6 outside, 7 in "outer" too.
GraphDocument clustered() {
  GraphDocument document;
  document.nodes.resize(8);
  for (std::size_t i = 0; i < document.nodes.size(); ++i) {
    document.nodes[i].id = std::to_string(i);
    document.nodes[i].attributes.size = Coord(54, 36, 1);
  }
  for (const auto& [from, to] :
       {std::pair{0, 1}, {1, 2}, {3, 4}, {5, 0}, {5, 3}, {4, 6}, {2, 6}, {7, 6}, {5, 7}})
    document.links.push_back({std::size_t(from), std::size_t(to), {}, {}});
  ClusterRecord& outer = document.clusters.emplace_back();
  outer.name = "cluster_outer";
  outer.label = "outer";
  outer.members = {0, 1, 2, 7};
  ClusterRecord& inner = document.clusters.emplace_back();
  inner.name = "cluster_inner";
  inner.label = "inner \\N";
  inner.parent = 0;
  inner.members = {3, 4};
  inner.labelAtBottom = true;
  return document;
}

bool holdsPoint(const std::array<double, 4>& box, double x, double y) {
  return box[0] < x && x < box[2] && box[1] < y && y < box[3];
}

// The clusters' boxes, in points, by name, from Graphviz's -Tjson.
std::map<std::string, std::array<double, 4>> jsonBoxes(const std::string& json) {
  std::map<std::string, std::array<double, 4>> boxes;
  std::istringstream text(json);
  const std::regex object(R"re("name": "(cluster_[0-9]+)")re");
  std::string line, name;
  while (std::getline(text, line)) {
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"re("bb": "([^"]*)")re"))) {
      std::array<double, 4> box{};
      std::sscanf(match[1].str().c_str(), "%lf,%lf,%lf,%lf", &box[0], &box[1], &box[2], &box[3]);
      boxes[name] = box;
    }
    if (std::regex_search(line, match, object))
      name = match[1];
  }
  return boxes;
}

// dot and fdp lay the clusters out: each box holds its members and the
// boxes nested in it and no other node, and a label gets its centre in the
// box; Graphviz's own dot, given the written graph, makes the same boxes
// (its fdp lays nested clusters out differently in about one run of 30).
TEST(LayOutDocument, DotAndFdpLayOutTheClusters) {
  for (const LayoutEngine engine : {LayoutEngine::DOT, LayoutEngine::FDP}) {
    const std::string name(layoutEngineName(engine));
    SCOPED_TRACE(name);
    GraphDocument document = clustered();
    const LayoutOptions options = childOptions(engine);
    TemporaryFolder folder;
    std::FILE* out = std::fopen((folder.path / "graph.gv").c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeLayoutGraph(document, options, out));
    ASSERT_EQ(std::fclose(out), 0);
    const RunResult command = runProgram(name, {"-Tjson", "graph.gv"}, folder.path);
    ASSERT_EQ(command.status, 0) << command.err;
    ASSERT_EQ(layOutDocument(document, options), engine);

    const std::vector<Coord> at = positions(document);
    const std::vector<std::set<std::size_t>> held = {{0, 1, 2, 3, 4, 7}, {3, 4}};
    const std::map<std::string, std::array<double, 4>> theirs = jsonBoxes(command.out);
    for (std::size_t c = 0; c < document.clusters.size(); ++c) {
      const ClusterRecord& cluster = document.clusters[c];
      ASSERT_TRUE(cluster.box.has_value()) << cluster.name;
      const std::array<double, 4>& box = *cluster.box;
      for (std::size_t i = 0; i < at.size(); ++i) {
        const bool member = held[c].contains(i);
        EXPECT_EQ(holdsPoint(box, at[i].x() - 27, at[i].y() - 18) &&
                      holdsPoint(box, at[i].x() + 27, at[i].y() + 18),
                  member)
            << cluster.name << " and node " << i;
        EXPECT_EQ(holdsPoint(box, at[i].x(), at[i].y()), member) << cluster.name << " and " << i;
      }
      if (engine == LayoutEngine::DOT) {
        ASSERT_TRUE(cluster.labelPosition.has_value()) << cluster.name;
        EXPECT_TRUE(holdsPoint(box, (*cluster.labelPosition)[0], (*cluster.labelPosition)[1]));
      }
      if (engine != LayoutEngine::DOT)
        continue;
      const auto found = theirs.find("cluster_" + std::to_string(c));
      ASSERT_NE(found, theirs.end()) << command.out;
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(box[k], found->second[k], 1.0) << cluster.name << " side " << k;
    }
    const std::array<double, 4>& outer = *document.clusters[0].box;
    const std::array<double, 4>& inner = *document.clusters[1].box;
    EXPECT_TRUE(holdsPoint(outer, inner[0], inner[1]) && holdsPoint(outer, inner[2], inner[3]));
    if (engine == LayoutEngine::DOT) {
      // Labelled at the bottom: the label lies below the inner box's nodes.
      EXPECT_LT((*document.clusters[1].labelPosition)[1], std::min(at[3].y(), at[4].y()) - 18);
    }
  }
}

// dot gives every link between two nodes the route it drew, from near its
// source to near its target (also along a link dot turns round to break a
// cycle; a self-loop among them shifts none of the others); neato's
// straight lines need none.
TEST(LayOutDocument, DotRoutesTheLinksFromTheirSourcesToTheirTargets) {
  for (const LayoutEngine engine : {LayoutEngine::DOT, LayoutEngine::NEATO}) {
    const std::string name(layoutEngineName(engine));
    SCOPED_TRACE(name);
    GraphDocument document = clustered();
    document.links.insert(document.links.begin() + 2, {2, 2, {}, {}});
    document.links.push_back({6, 5, {}, {}}); // closes the cycle 5 0 1 2 6
    ASSERT_EQ(layOutDocument(document, childOptions(engine)), engine);
    const std::vector<Coord> at = positions(document);
    for (std::size_t l = 0; l < document.links.size(); ++l) {
      const LinkRecord& link = document.links[l];
      if (engine != LayoutEngine::DOT || link.source == link.target) {
        EXPECT_TRUE(link.route.empty()) << "link " << l;
        continue;
      }
      ASSERT_GE(link.route.size(), 2u) << "link " << l;
      const auto distance = [](const Coord& a, const Coord& b) {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
      };
      // Within a node's half diagonal (33 points) of each end's centre.
      EXPECT_LT(distance(link.route.front(), at[link.source]), 34) << "link " << l;
      EXPECT_LT(distance(link.route.back(), at[link.target]), 34) << "link " << l;
    }
  }
}

// The engines that do not honour clusters get none, and the clusters then
// follow their nodes.
TEST(LayOutDocument, OtherEnginesLeaveTheClustersToFollowTheirNodes) {
  GraphDocument document = clustered();
  document.clusters[0].box = std::array<double, 4>{0, 0, 1, 1};
  document.clusters[0].labelPosition = std::array<double, 2>{0.5, 0.5};
  const LayoutOptions options = childOptions(LayoutEngine::NEATO);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(writeLayoutGraph(document, options, out));
  ASSERT_EQ(std::fclose(out), 0);
  const std::string dot(text, size);
  std::free(text);
  EXPECT_EQ(dot.find("subgraph"), std::string::npos) << dot;
  ASSERT_EQ(layOutDocument(document, options), LayoutEngine::NEATO);
  EXPECT_FALSE(document.clusters[0].box.has_value());
  EXPECT_FALSE(document.clusters[0].labelPosition.has_value());
}

// --overlap's modes reach Graphviz as they are named, and the engine obeys.
TEST(WriteLayoutGraph, TheOverlapModeAskedForIsTheEngines) {
  for (const char* mode : {"scale", "true", "prism3", "false"}) {
    GraphDocument document = positionless(50);
    LayoutOptions options = childOptions(LayoutEngine::NEATO);
    options.overlap = mode;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeLayoutGraph(document, options, out));
    ASSERT_EQ(std::fclose(out), 0);
    const std::string dot(text, size);
    std::free(text);
    EXPECT_NE(dot.find("overlap=\"" + std::string(mode) + "\""), std::string::npos) << dot;
  }
  for (const auto& [mode, overlaps] :
       {std::pair{"true", true}, {"prism", false}, {"scale", false}}) {
    GraphDocument document = positionless(200);
    for (NodeRecord& record : document.nodes)
      record.attributes.size = Coord(3, 3, 1);
    LayoutOptions options = childOptions(LayoutEngine::NEATO);
    options.overlap = mode;
    layOutDocument(document, options);
    EXPECT_EQ(overlappingPairs(positions(document), 3) > 0, overlaps) << mode;
  }
}

TEST(ParseOverlapMode, TakesGraphvizsModesAndNoOthers) {
  for (const char* mode : {"true", "false", "prism", "prism0", "prism1000", "scale", "scalexy",
                           "voronoi", "compress", "vpsc", "ipsep", "ortho", "porthoyx"})
    EXPECT_EQ(parseOverlapMode(mode), std::string(mode));
  for (const char* mode : {"", "auto", "prism12345", "prismx", "prism-1", "yes", "scale "})
    EXPECT_FALSE(parseOverlapMode(mode).has_value()) << mode;
}

TEST(ParseLayoutEngine, ReadsEveryNameItWrites) {
  for (const LayoutEngine engine : {LayoutEngine::AUTO, LayoutEngine::NEATO, LayoutEngine::FDP,
                                    LayoutEngine::SFDP, LayoutEngine::DOT, LayoutEngine::NONE})
    EXPECT_EQ(parseLayoutEngine(layoutEngineName(engine)), engine);
  EXPECT_FALSE(parseLayoutEngine("circo").has_value());
  EXPECT_FALSE(parseLayoutEngine("").has_value());
}

// qvl-render on files of a temporary folder.
class LayoutRenderTest : public testing::Test {
protected:
  RunResult render(const std::string& input, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), input);
    return runRender(arguments, folder.path);
  }

  TemporaryFolder folder;
};

// Whether the pixel differs from opaque white.
bool inked(const qvl::PngImage& image, std::size_t x, std::size_t y) {
  const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
  return p[0] != 255 || p[1] != 255 || p[2] != 255;
}

TEST_F(LayoutRenderTest, APositionlessGraphCoversMostOfTheFrame) {
  writeText(folder.path / "graph.json", asJson(positionless(1000)));
  const RunResult run = render("graph.json", {"--size", "400x400"});
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load(folder.path / "graph.png");
  std::size_t left = image.width, right = 0, bottom = 0, top = image.height, ink = 0;
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      if (inked(image, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        ++ink;
      }
  ASSERT_GT(ink, 0u);
  EXPECT_GE(right - left, image.width * 8 / 10);
  EXPECT_GE(bottom - top, image.height * 8 / 10);
  EXPECT_GE(ink, image.width * image.height / 4) << "drawn nodes, not one shape at the origin";
}

TEST_F(LayoutRenderTest, ARunWithASeedRepeatsByteForByte) {
  writeText(folder.path / "graph.json", asJson(positionless(200)));
  std::string pictures[3];
  const char* seeds[3] = {"11", "11", "12"};
  for (int i = 0; i < 3; ++i) {
    const std::string output = "run" + std::to_string(i) + ".png";
    const RunResult run =
        render("graph.json", {"--seed", seeds[i], "--size", "300x300", "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    pictures[i] = readText(folder.path / output);
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], pictures[2]) << "another seed, another layout";
}

TEST_F(LayoutRenderTest, ADocumentInD3sFormRendersEveryNodeVisibly) {
  // No ids, links by index, no outline and no position anywhere.
  const fs::path source = fs::path(QVL_EXAMPLES_DATA_DIR) / "households.json";
  const RunResult run = render(
      source.string(), {"--color-property", "group", "--size", "600x600", "-o", "households.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load(folder.path / "households.png");

  // Where qvl-render put the nodes: the same reader and layout, in process.
  DocumentOptions reading;
  reading.colorProperty = "group";
  ParseOutcome outcome = parseGraphDocument(readText(source), "households.json", reading);
  ASSERT_TRUE(outcome.document) << outcome.error;
  GraphDocument& document = *outcome.document;
  ASSERT_EQ(layOutDocument(document, childOptions()), LayoutEngine::NEATO);
  Extent extent;
  for (const NodeRecord& record : document.nodes) {
    ASSERT_FALSE(record.attributes.coords.has_value());
    extent.include(record.attributes.layout->x() - 0.5, record.attributes.layout->y() - 0.5);
    extent.include(record.attributes.layout->x() + 0.5, record.attributes.layout->y() + 0.5);
  }
  const PlaneBox view = fitView(extent, 600, 600);
  std::map<std::string, std::size_t> groups; // in order of first appearance
  for (const NodeRecord& record : document.nodes) {
    const std::size_t group = groups.try_emplace(*record.category, groups.size()).first->second;
    const qvl::Color expected = CATEGORY_COLORS[group % CATEGORY_COLORS.size()];
    const auto x =
        std::size_t((record.attributes.layout->x() - view.min.x) / (view.max.x - view.min.x) * 600);
    const auto y =
        std::size_t((view.max.y - record.attributes.layout->y()) / (view.max.y - view.min.y) * 600);
    const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p[c], expected[c], 2) << "node " << record.id << " channel " << c;
  }
}

// Graphs the engines cannot survive, refused before any engine runs, naming
// the first node beyond reach, with the document left as it was; and graphs
// as far out as the reach allows, laid out with their pins kept.
TEST(LayOutDocument, RefusesPositionsBeyondTheEnginesReachNamingTheNode) {
  struct Case {
    const char* name;
    std::vector<std::optional<Coord>> pins; // one node each; the last has none
    std::optional<Coord> size;              // every node's
    const char* refused;                    // the error's start, or null: laid out
    std::optional<Coord> firstSize = {};    // node 0's own
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      // neato freed memory twice in its overlap removal
      {"DoubleFreeInNeato", {Coord(1e18f, 0, 0), std::nullopt}, std::nullopt, "node 0: viewLayout"},
      // five nodes that spun or aborted as the heap decided
      {"SpinningFive",
       {std::nullopt, Coord(3.5e18f, 1, 0), Coord(9.8e37f, 0, 0), Coord(1, 2, 0), std::nullopt},
       std::nullopt,
       "node 1: viewLayout"},
      {"FarInTinyNodes",
       {Coord(0, 1e7f, 0), std::nullopt},
       Coord(1e-6f, 1e-6f, 1),
       "node 0: viewLayout"},
      {"NotANumber", {Coord(nan, 0, 0), std::nullopt}, std::nullopt, "node 0: viewLayout"},
      // sides 1e31 median sides wide came back as NaN positions
      {"WideBeyondReach",
       {std::nullopt, std::nullopt, Coord(2.6e10f, 0, 0)},
       std::nullopt,
       "node 0: viewSize",
       Coord(4.3e31f, 5e-17f, 1)},
      {"FarInHugeNodes", {Coord(0, 1e17f, 0), std::nullopt}, Coord(1e6f, 1e6f, 1), nullptr},
      {"FdpsFormerSegfault", {Coord(0, 1e8f, 0), std::nullopt}, std::nullopt, nullptr},
      {"AtTheReach", {Coord(-9e11f, 9e11f, 0), std::nullopt}, std::nullopt, nullptr},
  };
  for (const Case& c : cases)
    for (const LayoutEngine engine : {LayoutEngine::NEATO, LayoutEngine::FDP, LayoutEngine::SFDP}) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::string(layoutEngineName(engine)));
      GraphDocument document = positionless(c.pins.size());
      for (std::size_t i = 0; i < c.pins.size(); ++i)
        document.nodes[i].attributes.layout = c.pins[i];
      document.defaults.size = c.size;
      document.nodes[0].attributes.size = c.firstSize;
      const GraphDocument before = document;
      if (c.refused != nullptr) {
        try {
          layOutDocument(document, childOptions(engine));
          ADD_FAILURE() << "laid out";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()).rfind(std::string(c.refused) + " (", 0), 0u) << e.what();
          EXPECT_NE(std::string(e.what()).find("beyond the layout's reach"), std::string::npos);
        }
        for (std::size_t i = 0; i < c.pins.size(); ++i)
          EXPECT_EQ(document.nodes[i].attributes.layout.has_value(), c.pins[i].has_value())
              << "node " << i << " left as it was";
        continue;
      }
      ASSERT_EQ(layOutDocument(document, childOptions(engine)), engine);
      const Coord& free = *document.nodes.back().attributes.layout;
      EXPECT_TRUE(std::isfinite(free.x()) && std::isfinite(free.y()));
      if (engine != LayoutEngine::SFDP) {
        EXPECT_EQ(document.nodes[0].attributes.layout, before.nodes[0].attributes.layout);
      }
    }
}

// Programs standing in for the layout child, each ending as a broken engine
// does: the layout throws the way it ended, leaves the document as it was,
// and nothing the child printed reaches the caller's standard error.
TEST(LayOutDocument, AChildThatFailsEndsOnlyTheLayout) {
  struct Case {
    const char* name;
    const char* script;   // the child's body, a shell script
    const char* expected; // the start of the error after "layout with neato failed: "
    std::chrono::milliseconds limit;
  };
  using std::chrono::milliseconds;
  const std::vector<Case> cases = {
      {"Aborts", "echo 'free(): double free detected in tcache 2' >&2; kill -ABRT $$",
       "Graphviz crashed (Aborted): free(): double free detected in tcache 2", milliseconds(20000)},
      {"FloodsStandardErrorThenSegfaults",
       "i=0; while [ $i -lt 20000 ]; do echo '(process:1): Gts-CRITICAL **: assertion failed'; "
       "i=$((i+1)); done >&2; kill -SEGV $$",
       "Graphviz crashed (Segmentation fault): (process:1): Gts-CRITICAL **: assertion failed",
       milliseconds(60000)},
      {"Spins", "exec sleep 60", "Graphviz did not finish within 0.3 s", milliseconds(300)},
      {"ExitsWithAnError", "echo '=====' >&2; echo 'out of memory' >&2; exit 3",
       "the layout process exited with status 3: out of memory", milliseconds(20000)},
      {"RepliesNothing", "cat >/dev/null", "the layout process gave no reply", milliseconds(20000)},
      {"EchoesTheRequest", "cat >&0", "the layout process gave a malformed reply",
       milliseconds(20000)},
      {"WritesControlCharacters", "printf '\\033[2Jcleared\\n' >&2; kill -KILL $$",
       "Graphviz crashed (Killed): [2Jcleared", milliseconds(20000)},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = folder.path / c.name;
    writeText(program, std::string("#!/bin/sh\n") + c.script + "\n");
    fs::permissions(program, fs::perms::owner_all);
    LayoutOptions options = childOptions(LayoutEngine::NEATO);
    options.program = program.string();
    options.timeLimit = c.limit;
    GraphDocument document = positionless(12);

    const fs::path caught = folder.path / "stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int into = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(into, STDERR_FILENO);
    close(into);
    std::string error;
    try {
      layOutDocument(document, options);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    EXPECT_EQ(error, std::string("layout with neato failed: ") + c.expected);
    EXPECT_EQ(readText(caught), "") << "the child's messages reach the caller";
    for (const NodeRecord& record : document.nodes)
      EXPECT_FALSE(record.attributes.layout.has_value());
  }
  LayoutOptions missing = childOptions(LayoutEngine::NEATO);
  missing.program = (folder.path / "absent").string();
  GraphDocument document = positionless(3);
  EXPECT_THROW(layOutDocument(document, missing), std::runtime_error);
}

// Small graphs with pins and sizes from 1e-30 to 1e38, from fixed seeds: each
// is laid out (finite positions, pins kept by the engines that pin) or
// refused for its reach; no engine crashes, spins or fails otherwise. neato
// and fdp crashed or spun on about one in ten of these.
TEST(LayOutDocument, ASweepOfExtremePinsAndSizesNeverCrashesAnEngine) {
  std::mt19937 random(20270103);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto extreme = [&](double lowest, double highest) {
    const float magnitude = float(std::pow(10.0, lowest + (highest - lowest) * unit(random)));
    return unit(random) < 0.5 ? -magnitude : magnitude;
  };
  std::size_t laidOut = 0, refused = 0;
  for (int graph = 0; graph < 150; ++graph)
    for (const LayoutEngine engine : {LayoutEngine::NEATO, LayoutEngine::FDP, LayoutEngine::SFDP}) {
      GraphDocument document = positionless(2 + random() % 5, unsigned(graph));
      for (NodeRecord& record : document.nodes) {
        if (unit(random) < 0.5)
          record.attributes.layout = Coord(extreme(-30, 38), extreme(-30, 38), 0);
        if (unit(random) < 0.5)
          record.attributes.size =
              Coord(std::fabs(extreme(-30, 38)), std::fabs(extreme(-30, 38)), 1);
      }
      document.nodes[0].attributes.layout.reset();
      const GraphDocument before = document;
      SCOPED_TRACE("graph " + std::to_string(graph) + " with " +
                   std::string(layoutEngineName(engine)));
      try {
        layOutDocument(document, childOptions(engine));
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("beyond the layout's reach"), std::string::npos)
            << e.what();
        ++refused;
        continue;
      }
      ++laidOut;
      for (std::size_t i = 0; i < document.nodes.size(); ++i) {
        const Coord& at = *document.nodes[i].attributes.layout;
        EXPECT_TRUE(std::isfinite(at.x()) && std::isfinite(at.y())) << "node " << i;
        if (engine != LayoutEngine::SFDP && before.nodes[i].attributes.layout) {
          EXPECT_EQ(at, *before.nodes[i].attributes.layout) << "node " << i;
        }
      }
    }
  // Both outcomes occur, so the sweep reaches the engines and the refusal.
  EXPECT_GT(laidOut, 0u);
  EXPECT_GT(refused, 0u);
}

// qvl-render on graphs that crashed it: one line naming the node, exit 1,
// and nothing left in the folder but the input, in every format.
TEST_F(LayoutRenderTest, AGraphBeyondTheEnginesReachIsRefusedWithNothingLeftBehind) {
  writeText(folder.path / "graph.json",
            R"({"nodes":[{"viewLayout":[1e18,0,0]},{}],"links":[{"source":0,"target":1}]})");
  for (const char* output : {"out.png", "out.svg", "out.pdf"}) {
    SCOPED_TRACE(output);
    const RunResult run = render("graph.json", {"-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("qvl-render: node #0: viewLayout (1e+18, 0) is beyond", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(folder.names(), std::set<std::string>{"graph.json"});
  }
}

TEST_F(LayoutRenderTest, TheLayoutChildsArgumentTypedByHandIsRefused) {
  const RunResult run = render(std::string(LAYOUT_CHILD_ARGUMENT), {});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("for the layout's own use"), std::string::npos) << run.err;
}

} // namespace
