// SPDX-License-Identifier: Apache-2.0
#include <quorvel/DoubleProperty.h>
#include <quorvel/Graph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qvl::edge;
using qvl::Graph;
using qvl::node;

// Takes ownership of the iterator, which must come from new, and deletes it on return even if a
// step throws.
template <typename ELEMENT>
std::vector<ELEMENT> drain(qvl::Iterator<ELEMENT>* iterator) {
  std::unique_ptr<qvl::Iterator<ELEMENT>> owned(iterator);
  std::vector<ELEMENT> elements;
  while (owned->hasNext())
    elements.push_back(owned->next());
  return elements;
}

// A root with nodes 0, 1, 2 and edges 0 (0->1) and 1 (1->2); a sub-graph
// holding node 1 only, a sub-graph of it, and a sibling.
class GraphTest : public testing::Test {
protected:
  // The order of these calls fixes the ids the tests rely on. Node 1 must enter sub by hand
  // because a new sub-graph starts empty; subsub and sibling stay empty until a test fills them.
  void SetUp() override {
    for (int i = 0; i < 3; ++i)
      nodes.push_back(root->addNode());
    edges.push_back(root->addEdge(nodes[0], nodes[1]));
    edges.push_back(root->addEdge(nodes[1], nodes[2]));
    sub = root->addSubGraph();
    sub->addNode(nodes[1]);
    subsub = sub->addSubGraph();
    sibling = root->addSubGraph();
  }

  // Owns the whole hierarchy. The raw pointers below belong to it and dangle once root is reset.
  std::unique_ptr<Graph> root{qvl::newGraph()};
  Graph* sub = nullptr;
  Graph* subsub = nullptr;
  Graph* sibling = nullptr;
  std::vector<node> nodes;
  std::vector<edge> edges;
};

// The root returns itself rather than null, so a walk up the hierarchy has to stop where a graph
// equals its own parent.
TEST_F(GraphTest, RootIsItsOwnParent) {
  EXPECT_EQ(root->getParentGraph(), root.get());
  EXPECT_EQ(sub->getParentGraph(), root.get());
  EXPECT_EQ(subsub->getParentGraph(), sub);
  EXPECT_EQ(subsub->getRoot(), root.get());
}

TEST_F(GraphTest, DescendantsAtAnyDepthButNotItselfNorAncestorsNorSiblings) {
  EXPECT_TRUE(root->hasDescendantGraph(sub));
  EXPECT_TRUE(root->hasDescendantGraph(subsub));
  EXPECT_TRUE(sub->hasDescendantGraph(subsub));
  // The relation is strict: a graph is not its own descendant, and null is answered with false.
  EXPECT_FALSE(root->hasDescendantGraph(root.get()));
  EXPECT_FALSE(sub->hasDescendantGraph(root.get()));
  EXPECT_FALSE(sub->hasDescendantGraph(sibling));
  EXPECT_FALSE(sibling->hasDescendantGraph(subsub));
  EXPECT_FALSE(root->hasDescendantGraph(nullptr));
  // Direct children only, in creation order; subsub is a descendant of root but is not listed.
  EXPECT_EQ(root->subGraphs(), (std::vector<Graph*>{sub, sibling}));
}

TEST_F(GraphTest, RootNumbersElementsInCreationOrder) {
  EXPECT_EQ(nodes, (std::vector<node>{node(0), node(1), node(2)}));
  EXPECT_EQ(edges, (std::vector<edge>{edge(0), edge(1)}));
  EXPECT_EQ(root->nodeList(), nodes);
  EXPECT_EQ(root->edgeList(), edges);
  EXPECT_EQ(root->source(edges[1]), nodes[1]);
  EXPECT_EQ(root->target(edges[1]), nodes[2]);
  EXPECT_EQ(root->numberOfNodes(), 3u);
  EXPECT_EQ(root->numberOfEdges(), 2u);
}

TEST_F(GraphTest, ElementsMadeInASubGraphReachEveryAncestorOnly) {
  // The id comes from the root's numbering even two levels down: 0 to 2 are taken, so the new node
  // is 3.
  const node n = subsub->addNode();
  EXPECT_EQ(n, node(3));
  EXPECT_TRUE(subsub->containsNode(n));
  EXPECT_TRUE(sub->containsNode(n));
  EXPECT_TRUE(root->containsNode(n));
  EXPECT_FALSE(sibling->containsNode(n));

  // An edge needs both ends in the graph where it is made, and subsub does not hold node 1 yet.
  // The add is accepted because its parent sub does.
  subsub->addNode(nodes[1]);
  const edge e = subsub->addEdge(n, nodes[1]);
  EXPECT_EQ(e, edge(2));
  EXPECT_TRUE(root->containsEdge(e));
  EXPECT_TRUE(sub->containsEdge(e));
  EXPECT_FALSE(sibling->containsEdge(e));
  EXPECT_EQ(sub->source(e), n);
}

TEST_F(GraphTest, SubGraphListsKeepTheirOwnInsertionOrder) {
  sibling->addNode(nodes[2]);
  sibling->addNode(nodes[0]);
  // Edge 1 runs from node 1 to node 2. Node 2 is already here, so only node 1 is added, at the end
  // of the list. Edge 0 then finds both its ends present and adds no node.
  sibling->addEdge(edges[1]);
  sibling->addEdge(edges[0]);
  // addEdge brought node 1 in, after the two added by hand.
  EXPECT_EQ(sibling->nodeList(), (std::vector<node>{nodes[2], nodes[0], nodes[1]}));
  EXPECT_EQ(sibling->edgeList(), (std::vector<edge>{edges[1], edges[0]}));
  EXPECT_EQ(drain(sibling->iterateNodes()), sibling->nodeList());
  EXPECT_EQ(drain(sibling->iterateEdges()), sibling->edgeList());
}

TEST_F(GraphTest, AddingAnElementTwiceKeepsOneEntry) {
  sub->addNode(nodes[1]);
  // The root accepts a node it already holds and changes nothing, whereas an id unknown to it is
  // refused.
  root->addNode(nodes[0]);
  sibling->addEdge(edges[0]);
  sibling->addEdge(edges[0]);
  EXPECT_EQ(sub->nodeList(), (std::vector<node>{nodes[1]}));
  EXPECT_EQ(root->numberOfNodes(), 3u);
  EXPECT_EQ(sibling->edgeList(), (std::vector<edge>{edges[0]}));
}

TEST_F(GraphTest, ElementsFromOutsideTheParentAreRefused) {
  // node 0 is in the root but not in sub, the parent of subsub.
  EXPECT_THROW(subsub->addNode(nodes[0]), std::invalid_argument);
  // Edge 0 is in the root but not in sub. Membership of the direct parent is what counts, not that
  // of a more distant ancestor.
  EXPECT_THROW(subsub->addEdge(edges[0]), std::invalid_argument);
  EXPECT_THROW(root->addNode(node(7)), std::invalid_argument);
  EXPECT_THROW(root->addNode(node()), std::invalid_argument);
  EXPECT_THROW(root->addEdge(edge(9)), std::invalid_argument);
  // An edge made in a graph needs both ends there.
  EXPECT_THROW(sub->addEdge(nodes[0], nodes[1]), std::invalid_argument);
  EXPECT_THROW(root->addEdge(nodes[0], node()), std::invalid_argument);
  // A refused call leaves nothing behind: neither the node nor a half-made edge shows up
  // afterwards.
  EXPECT_FALSE(subsub->containsNode(nodes[0]));
  EXPECT_EQ(root->numberOfEdges(), 2u);
}

TEST_F(GraphTest, MembershipOfUnknownAndInvalidElements) {
  EXPECT_FALSE(root->containsNode(node()));
  EXPECT_FALSE(root->containsEdge(edge()));
  EXPECT_FALSE(root->containsNode(node(3)));
  // A huge id must simply be a miss; it must not be used as an unchecked index.
  EXPECT_FALSE(root->containsNode(node(UINT_MAX - 1)));
  EXPECT_FALSE(sub->containsNode(nodes[0]));
  EXPECT_FALSE(sub->containsEdge(edges[0]));
  // Asking for the end of an unknown edge gives the invalid node and does not throw, unlike adding
  // such an edge.
  EXPECT_EQ(root->source(edge(99)), node());
}

TEST_F(GraphTest, IteratorSeesElementsAddedWhileItRuns) {
  std::unique_ptr<qvl::Iterator<node>> iterator(root->iterateNodes());
  std::vector<node> seen;
  while (iterator->hasNext()) {
    seen.push_back(iterator->next());
    // Adds one node on the first step only. Since the iterator also reaches new elements, adding
    // one on every step would keep the loop from ending.
    if (seen.size() == 1)
      root->addNode();
  }
  EXPECT_EQ(seen, (std::vector<node>{node(0), node(1), node(2), node(3)}));
}

TEST_F(GraphTest, ElementListReferenceStaysValidAsTheGraphGrows) {
  // The reference is to the list object, not to its elements, so it must survive the list's own
  // reallocations as well as the graph's growth.
  const std::vector<node>& list = sub->nodeList();
  for (int i = 0; i < 1000; ++i)
    sub->addNode();
  EXPECT_EQ(list.size(), 1001u);
  // The root already holds ids 0 to 2, so the 1000 new nodes get 3 to 1002. The size is 1001
  // because sub started with node 1.
  EXPECT_EQ(list.back(), node(1002));
  EXPECT_TRUE(sub->containsNode(node(1002)));
}

// A double property that notes its destruction in a shared log.
class TrackedProperty : public qvl::DoubleProperty {
public:
  // The log is held by reference and must outlive the property.
  TrackedProperty(Graph* g, const std::string& name, std::vector<std::string>& destroyed)
      : DoubleProperty(g, name), destroyed(destroyed) {}
  // The name can still be read here because the base part is destroyed only after this body has
  // run.
  ~TrackedProperty() override { destroyed.push_back(getName()); }

private:
  std::vector<std::string>& destroyed;
};

class GraphPropertyTest : public GraphTest {
protected:
  // The graph goes first: its properties write into destroyed.
  void TearDown() override { root.reset(); }

  // The graph takes ownership of the property, so callers must not delete the returned pointer.
  TrackedProperty* attach(Graph* g, const std::string& name) {
    auto* property = new TrackedProperty(g, name, destroyed);
    g->attachLocalProperty(name, property);
    return property;
  }

  // Members of this class are destroyed before those of GraphTest, root included. Without the
  // reset in TearDown, the properties would append to a vector that is already gone.
  std::vector<std::string> destroyed;
};

TEST_F(GraphPropertyTest, PropertiesAreSeenInTheGraphAndItsDescendants) {
  TrackedProperty* width = attach(root.get(), "width");
  EXPECT_EQ(root->findProperty("width"), width);
  EXPECT_EQ(subsub->findProperty("width"), width);
  EXPECT_TRUE(subsub->hasProperty("width"));
  EXPECT_TRUE(root->hasLocalProperty("width"));
  EXPECT_FALSE(sub->hasLocalProperty("width"));
  EXPECT_FALSE(subsub->hasLocalProperty("width"));
}

TEST_F(GraphPropertyTest, PropertiesAreNotSeenByAncestorsOrSiblings) {
  attach(sub, "local");
  EXPECT_EQ(root->findProperty("local"), nullptr);
  EXPECT_FALSE(root->hasProperty("local"));
  EXPECT_FALSE(sibling->hasProperty("local"));
  EXPECT_TRUE(subsub->hasProperty("local"));
  EXPECT_FALSE(root->hasProperty("nothing of that name"));
}

// Look-up starts at the graph itself and goes upwards, and the nearest match wins. So subsub gets
// sub's property, while sibling, which has none on its path but the root's, gets the outer one.
TEST_F(GraphPropertyTest, LocalPropertyShadowsAnAncestorsOfTheSameName) {
  TrackedProperty* outer = attach(root.get(), "width");
  TrackedProperty* inner = attach(sub, "width");
  EXPECT_EQ(root->findProperty("width"), outer);
  EXPECT_EQ(sub->findProperty("width"), inner);
  EXPECT_EQ(subsub->findProperty("width"), inner);
  EXPECT_EQ(sibling->findProperty("width"), outer);
}

TEST_F(GraphPropertyTest, TypedLookUpCreatesALocalPropertyOnlyWhenTheNameIsFree) {
  TrackedProperty* outer = attach(root.get(), "width");
  // getProperty is satisfied with an inherited property and creates nothing. getLocalProperty
  // looks at this graph alone, so it makes a new one that shadows the root's, and returns the same
  // one on the next call.
  EXPECT_EQ(sub->getProperty<qvl::DoubleProperty>("width"), outer);
  EXPECT_FALSE(sub->hasLocalProperty("width"));
  qvl::DoubleProperty* fresh = sub->getLocalProperty<qvl::DoubleProperty>("width");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, outer);
  EXPECT_TRUE(sub->hasLocalProperty("width"));
  EXPECT_EQ(sub->getLocalProperty<qvl::DoubleProperty>("width"), fresh);
}

TEST_F(GraphPropertyTest, ReattachingANameDeletesTheFormerPropertyOnly) {
  TrackedProperty* first = attach(root.get(), "width");
  // Attaching the property already held under the name must do nothing; deleting the former one
  // here would leave the graph with a dangling pointer.
  root->attachLocalProperty("width", first);
  EXPECT_TRUE(destroyed.empty());
  // From here on first is deleted and must not be used; its entry in the log proves it.
  TrackedProperty* second = attach(root.get(), "width");
  EXPECT_EQ(destroyed, (std::vector<std::string>{"width"}));
  EXPECT_EQ(root->findProperty("width"), second);
}

TEST_F(GraphPropertyTest, GraphDeletesItsSubGraphsAndEveryLocalProperty) {
  attach(root.get(), "root property");
  attach(sub, "sub property");
  attach(subsub, "subsub property");
  attach(sibling, "sibling property");
  // Reset early so that the log can be read while the fixture is alive. The reset in TearDown then
  // finds null and does nothing.
  root.reset();
  // Sorting keeps the test independent of the order in which the graphs delete their properties.
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(destroyed, (std::vector<std::string>{"root property", "sibling property",
                                                 "sub property", "subsub property"}));
}

} // namespace
