// SPDX-License-Identifier: Apache-2.0
#include "support/DrainIterator.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/GraphIterator.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::CoordVectorProperty;
using qvl::edge;
using qvl::Graph;
using qvl::Iterator;
using qvl::MutableContainer;
using qvl::node;
using qvl::SGraphEdgeIterator;
using qvl::SGraphNodeIterator;
using qvl::UINTIterator;

using NodeWalk = SGraphNodeIterator<CoordList>;
using EdgeWalk = SGraphEdgeIterator<CoordList>;

const CoordList A = {Coord(1, 2, 3)};
const CoordList B = {Coord(4, 5, 6)};

// Yields fixed ids and says when it is deleted.
class IdList : public Iterator<unsigned int> {
public:
  IdList(std::vector<unsigned int> ids, bool& deleted) : ids(std::move(ids)), deleted(deleted) {}
  ~IdList() override { deleted = true; }
  unsigned int next() override { return ids[position++]; }
  bool hasNext() override { return position < ids.size(); }

private:
  std::vector<unsigned int> ids;
  size_t position = 0;
  bool& deleted;
};

TEST(UINTIteratorTest, TurnsIdsIntoElementsAndOwnsItsSource) {
  bool deleted = false;
  EXPECT_EQ(drain(new UINTIterator<node>(new IdList({7, 3, 9}, deleted))),
            (std::vector<unsigned int>{7, 3, 9}));
  EXPECT_TRUE(deleted);

  deleted = false;
  Iterator<edge>* edges = new UINTIterator<edge>(new IdList({}, deleted));
  EXPECT_FALSE(edges->hasNext());
  delete edges;
  EXPECT_TRUE(deleted);
}

// A factor iterator with its parent graph in view.
class ParentProbe : public qvl::FactorNodeIterator {
public:
  using FactorNodeIterator::FactorNodeIterator;
  node next() override { return node(); }
  bool hasNext() override { return false; }
  Graph* parent() const { return _parentGraph; }
};

TEST(FactorIteratorTest, RemembersTheParentOfTheWalkedGraph) {
  std::unique_ptr<Graph> root(qvl::newGraph());
  Graph* sub = root->addSubGraph();
  Graph* subsub = sub->addSubGraph();
  EXPECT_EQ(ParentProbe(root.get()).parent(), root.get());
  EXPECT_EQ(ParentProbe(sub).parent(), root.get());
  EXPECT_EQ(ParentProbe(subsub).parent(), sub);
}

// A graph of five nodes in a path and the node and edge containers walked.
class WalkTest : public ::testing::Test {
protected:
  WalkTest() : graph(qvl::newGraph()) {
    for (int i = 0; i < 5; ++i)
      graph->addNode();
    for (unsigned int i = 0; i < 4; ++i)
      graph->addEdge(node(i), node(i + 1));
    nodes.setAll(A);
    edges.setAll(A);
  }

  std::unique_ptr<Graph> graph;
  MutableContainer<CoordList> nodes;
  MutableContainer<CoordList> edges;
};

TEST_F(WalkTest, YieldsTheElementsReadingTheValueInGraphOrder) {
  Graph* sub = graph->addSubGraph();
  for (unsigned int id : {4u, 1u, 3u, 0u})
    sub->addNode(node(id));
  sub->addEdge(edge(3));
  sub->addEdge(edge(0));
  nodes.set(1, B);
  // Within the tolerance of the value: matches.
  nodes.set(3, {Coord(1.0002f, 2, 3)});
  edges.set(0, B);

  EXPECT_EQ(drain(new NodeWalk(sub, nodes, A)), (std::vector<unsigned int>{4, 3, 0}));
  EXPECT_EQ(drain(new NodeWalk(sub, nodes, B)), (std::vector<unsigned int>{1}));
  EXPECT_EQ(drain(new EdgeWalk(sub, edges, A)), (std::vector<unsigned int>{3}));
  EXPECT_EQ(drain(new EdgeWalk(graph.get(), edges, A)), (std::vector<unsigned int>{1, 2, 3}));
}

TEST_F(WalkTest, NothingToYieldFromTheStart) {
  Iterator<node>* walk = new NodeWalk(graph.get(), nodes, B);
  EXPECT_FALSE(walk->hasNext());
  delete walk;
  std::unique_ptr<Graph> empty(qvl::newGraph());
  Iterator<edge>* edgeWalk = new EdgeWalk(empty.get(), edges, A);
  EXPECT_FALSE(edgeWalk->hasNext());
  delete edgeWalk;
}

TEST_F(WalkTest, ReadsTheContainerAtEachStepAndKeepsItsOwnValue) {
  CoordList searched = A;
  Iterator<node>* walk = new NodeWalk(graph.get(), nodes, searched);
  searched = B;
  ASSERT_TRUE(walk->hasNext());
  EXPECT_EQ(walk->next().id, 0u);
  // Node 1 is already the next one; nodes after it are read as they are now.
  nodes.set(3, B);
  EXPECT_EQ(walk->next().id, 1u);
  EXPECT_EQ(walk->next().id, 2u);
  EXPECT_EQ(walk->next().id, 4u);
  EXPECT_FALSE(walk->hasNext());
  delete walk;
}

// The coordinate-list node walk's pool, seen from one thread.
class PoolSlotTest : public ::testing::Test {
protected:
  // Empties this thread's list, so that the next query must take a chunk.
  void SetUp() override {
    while (NodeWalk::numberOfFreeSlots() > 0)
      drained.push_back(NodeWalk::operator new(sizeof(NodeWalk)));
  }
  void TearDown() override {
    for (void* slot : drained)
      NodeWalk::operator delete(slot);
  }

  std::vector<void*> drained;
};

TEST_F(PoolSlotTest, AQueryTakesAChunkOfTwentyAndGetsItsSlotBack) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  graph->addNode();
  CoordVectorProperty* property = graph->getLocalProperty<CoordVectorProperty>("viewCoords");

  // The default is walked, with an iterator from the pool.
  Iterator<node>* first = property->getNodesEqualTo(CoordList());
  EXPECT_EQ(NodeWalk::numberOfFreeSlots(), 19u);
  EXPECT_EQ(drain(first), (std::vector<unsigned int>{0}));
  EXPECT_EQ(NodeWalk::numberOfFreeSlots(), 20u);

  Iterator<node>* second = property->getNodesEqualTo(CoordList());
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_EQ(NodeWalk::numberOfFreeSlots(), 19u);
  delete second;

  // A value held on the own graph is searched in the container: no slot.
  property->setNodeValue(node(0), A);
  Iterator<node>* searched = property->getNodesEqualTo(A);
  EXPECT_EQ(NodeWalk::numberOfFreeSlots(), 20u);
  EXPECT_EQ(drain(searched), (std::vector<unsigned int>{0}));
}

} // namespace
