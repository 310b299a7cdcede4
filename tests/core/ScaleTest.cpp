// SPDX-License-Identifier: Apache-2.0
// The coordinate-list property at scale: ten million nodes of which one in a
// thousand holds an outline of its own. The node container must stay sparse,
// cost a bounded number of bytes per held outline, and reset in time that
// follows the held outlines rather than the nodes.
#include "support/AllocationTracker.h"
#include "support/ContainerProbe.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/Graph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::node;

constexpr unsigned int MANY_NODES = 10'000'000;
constexpr unsigned int FEW_NODES = 100'000;
constexpr unsigned int HELD_VALUES = 10'000;
// What the container may spend on one held outline beyond the outline's own
// coordinates: the list object, its entry in the sparse map and the map's
// spare room.
constexpr std::size_t BYTES_PER_HELD_VALUE = 64;

// Reaches the node container, which the property keeps to itself.
class ProbedProperty : public qvl::CoordVectorProperty {
public:
  using qvl::CoordVectorProperty::CoordVectorProperty;
  const qvl::MutableContainer<CoordList>& nodeContainer() const { return nodeProperties; }
};

// A different outline for every node, so that no value equals another.
CoordList outlineOf(unsigned int id) {
  const float x = static_cast<float>(id);
  return {Coord(x, 0, 0), Coord(x + 1, 0, 0), Coord(x + 1, 1, 0), Coord(x, 1, 0)};
}

std::size_t coordinateBytes(const CoordList& list) {
  return list.capacity() * sizeof(Coord);
}

// A graph of nodeCount nodes and its "viewCoords" property, in which every
// spacing-th node holds an outline of its own.
class SparseOutlines {
public:
  SparseOutlines(unsigned int nodeCount, unsigned int spacing)
      : graph(qvl::newGraph()), spacing(spacing) {
    for (unsigned int i = 0; i < nodeCount; ++i)
      graph->addNode();
    property = std::make_unique<ProbedProperty>(graph.get(), "viewCoords");
  }

  // Gives every spacing-th node its outline; returns the bytes of the
  // outlines' coordinates.
  std::size_t fill() {
    std::size_t payload = 0;
    const std::vector<node>& nodes = graph->nodeList();
    for (std::size_t i = 0; i < nodes.size(); i += spacing) {
      property->setNodeValue(nodes[i], outlineOf(nodes[i].id));
      payload += coordinateBytes(property->getNodeValue(nodes[i]));
    }
    return payload;
  }

  qvl::test::Shape shape() const { return qvl::test::probe(property->nodeContainer()).shape(); }

  std::unique_ptr<qvl::Graph> graph;
  std::unique_ptr<ProbedProperty> property;
  unsigned int spacing;
};

// Seconds that setAllNodeValue takes on a filled property, the least of a
// few runs, so that a busy moment of the machine does not count.
double resetSeconds(SparseOutlines& outlines) {
  const CoordList reset = {Coord(0, 0, 0), Coord(1, 0, 0), Coord(0, 1, 0)};
  double best = 1e9;
  for (int run = 0; run < 7; ++run) {
    outlines.fill();
    const auto start = std::chrono::steady_clock::now();
    outlines.property->setAllNodeValue(reset);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count());
  }
  return best;
}

class ScaleTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { many = new SparseOutlines(MANY_NODES, MANY_NODES / HELD_VALUES); }
  static void TearDownTestSuite() {
    delete many;
    many = nullptr;
  }
  void SetUp() override { many->property->setAllNodeValue(CoordList()); }

  static SparseOutlines* many;
};

SparseOutlines* ScaleTest::many = nullptr;

TEST_F(ScaleTest, SparseOutlinesKeepTheContainerSparseWithinBoundedMemory) {
  const std::size_t before = qvl::test::heldBytes();
  const std::size_t payload = many->fill();
  const std::size_t spent = qvl::test::heldBytes() - before;

  ASSERT_EQ(many->property->numberOfNonDefaultValuatedNodes(), HELD_VALUES);
  EXPECT_EQ(many->shape(), qvl::test::Shape::HASH);
  // The counting allocator sees the container's own allocations.
  ASSERT_GE(spent, payload);
  EXPECT_LE(spent - payload, BYTES_PER_HELD_VALUE * HELD_VALUES)
      << (spent - payload) / HELD_VALUES << " bytes per held outline beyond its coordinates";

  const node held(7 * many->spacing);
  EXPECT_EQ(many->property->getNodeValue(held), outlineOf(held.id));
  EXPECT_EQ(many->property->getNodeValue(node(held.id + 1)), CoordList());
  EXPECT_EQ(many->property->getNodeValue(node(MANY_NODES - 1)), CoordList());
}

TEST_F(ScaleTest, SetAllNodeValueGivesBackEveryHeldOutline) {
  const std::size_t before = qvl::test::heldBytes();
  many->fill();
  const CoordList reset = {Coord(2, 2, 2)};
  many->property->setAllNodeValue(reset);

  EXPECT_EQ(many->property->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_EQ(many->shape(), qvl::test::Shape::VECT);
  EXPECT_EQ(many->property->getNodeValue(node(0)), reset);
  EXPECT_EQ(many->property->getNodeValue(node(MANY_NODES - 1)), reset);
  // Only the new default remains of what fill() allocated.
  EXPECT_LE(qvl::test::heldBytes(), before + 256);
}

TEST_F(ScaleTest, RefillingAfterAResetIsSparseAgain) {
  many->fill();
  many->property->setAllNodeValue(CoordList{Coord(1, 1, 1)});
  many->fill();
  EXPECT_EQ(many->shape(), qvl::test::Shape::HASH);
  EXPECT_EQ(many->property->numberOfNonDefaultValuatedNodes(), HELD_VALUES);
  EXPECT_EQ(many->property->getNodeValue(node(1)), CoordList{Coord(1, 1, 1)});
}

// The same number of held outlines over a hundred times fewer nodes: a reset
// whose cost followed the node count would take about a hundred times as long
// on the large graph; one that follows the held outlines takes about as long.
TEST_F(ScaleTest, SetAllNodeValueCostFollowsHeldValuesNotNodes) {
  SparseOutlines few(FEW_NODES, FEW_NODES / HELD_VALUES);
  const double fewSeconds = resetSeconds(few);
  const double manySeconds = resetSeconds(*many);
  ASSERT_EQ(few.shape(), qvl::test::Shape::VECT) << "the reset leaves a dense, empty container";
  EXPECT_LT(manySeconds, 10 * fewSeconds)
      << "reset of " << HELD_VALUES << " outlines: " << manySeconds * 1e3 << " ms over "
      << MANY_NODES << " nodes, " << fewSeconds * 1e3 << " ms over " << FEW_NODES << " nodes";
}

} // namespace
