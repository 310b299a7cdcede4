// SPDX-License-Identifier: Apache-2.0
#include "support/ContainerProbe.h"
#include "support/DrainIterator.h"
#include "support/PropertyEventRecorder.h"
#include "support/TableRows.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/StringProperty.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::CoordVectorProperty;
using qvl::DataMem;
using qvl::DoubleProperty;
using qvl::edge;
using qvl::Graph;
using qvl::Iterator;
using qvl::node;
using qvl::PropertyInterface;
using qvl::TypedValueContainer;
using qvl::test::allEdgesWrite;
using qvl::test::allNodesWrite;
using qvl::test::ContainerProbe;
using qvl::test::edgeWrite;
using qvl::test::nodeWrite;
using qvl::test::PropertyEventRecorder;
using qvl::test::RecordedEvent;
using qvl::test::Shape;

// Four lists that differ from one another by far more than the equality tolerance and are not
// empty. No two can be mistaken for each other, nor for the empty list a new property reads, so a
// failed expectation shows which write a value came from.
const CoordList A = {Coord(1, 0, 0)};
const CoordList B = {Coord(2, 0, 0), Coord(2, 1, 0)};
const CoordList C = {Coord(3, 3, 3)};
const CoordList D = {Coord(4, 0, 0), Coord(0, 4, 0), Coord(0, 0, 4)};

// The coordinate-list property with its containers in view.
class ProbedCoordVectorProperty : public CoordVectorProperty {
public:
  using CoordVectorProperty::CoordVectorProperty;
  // Returns a reference to the live container, so a probe sees the shape the property's own writes
  // produced. The tests change values through the property alone.
  const qvl::MutableContainer<CoordList>& nodeContainer() const { return nodeProperties; }
};

// Whether n holds a value of its own in property.
bool holdsOwnValue(const PropertyInterface& property, node n) {
  // The lookup returns a DataMem that the caller must free, hence the unique_ptr. A null result
  // means the element reads the default, which the value getters cannot reveal because they answer
  // the same way in both cases.
  std::unique_ptr<DataMem> held(property.getNonDefaultDataMemValue(n));
  return held != nullptr;
}
bool holdsOwnValue(const PropertyInterface& property, edge e) {
  // Ownership works as in the node overload: the DataMem is released on return and only its
  // presence counts.
  std::unique_ptr<DataMem> held(property.getNonDefaultDataMemValue(e));
  return held != nullptr;
}

// The same, sorted: a sparse container yields ids in its map's order.
template <typename ELT>
std::vector<unsigned int> drainSorted(Iterator<ELT>* it) {
  std::vector<unsigned int> ids = drain(it);
  // Sorting lets callers write their expected ids in ascending order whichever shape the container
  // has.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Floats compared exactly, which the tolerant equality of lists cannot show.
bool sameBits(const CoordList& a, const CoordList& b) {
  // The sizes must match first, since the loop below indexes b with a's positions.
  if (a.size() != b.size())
    return false;
  // Components are compared by value with !=, so 0 and -0 count as the same, while a list holding
  // a NaN differs even from itself.
  for (size_t i = 0; i < a.size(); ++i)
    for (unsigned int k = 0; k < 3; ++k)
      if (a[i][k] != b[i][k])
        return false;
  return true;
}

// A root graph of three nodes and two edges with a "viewCoords" property, its
// events recorded.
class CoordVectorPropertyTest : public ::testing::Test {
protected:
  // The recorder is attached last, after the elements and the property exist, so each test starts
  // with an empty event list.
  CoordVectorPropertyTest()
      : graph(qvl::newGraph()), n0(graph->addNode()), n1(graph->addNode()), n2(graph->addNode()),
        e0(graph->addEdge(n0, n1)), e1(graph->addEdge(n1, n2)),
        property(graph->getLocalProperty<CoordVectorProperty>("viewCoords")), recorder(*property) {}

  // Members are built in this order and destroyed in reverse. The graph must stay first: the
  // elements and the property come from it, and the recorder has to go while the property it
  // listens to is still alive.
  std::unique_ptr<Graph> graph;
  node n0, n1, n2;
  edge e0, e1;
  // Obtained from the graph and never deleted here.
  CoordVectorProperty* property;
  PropertyEventRecorder recorder;
};

// Values and defaults.

TEST_F(CoordVectorPropertyTest, NewPropertyReadsEmptyListsAndRaisesNothing) {
  for (node n : graph->nodeList())
    EXPECT_TRUE(property->getNodeValue(n).empty());
  for (edge e : graph->edgeList())
    EXPECT_TRUE(property->getEdgeValue(e).empty());
  EXPECT_TRUE(property->getNodeDefaultValue().empty());
  EXPECT_TRUE(property->getEdgeDefaultValue().empty());
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_EQ(property->numberOfNonDefaultValuatedEdges(), 0u);
  EXPECT_EQ(property->getMetaValueCalculator(), nullptr);
  EXPECT_EQ(property->getGraph(), graph.get());
  EXPECT_EQ(property->getName(), "viewCoords");
  EXPECT_EQ(property->getTypename(), "coords");
  EXPECT_TRUE(recorder.events.empty());
}

// The graph holds three nodes, so id 77 belongs to none of them. The setter stores the value and
// raises the event without asking whether the node is a member.
TEST_F(CoordVectorPropertyTest, SetNodeValueStoresEvenOutsideTheGraphAndNotifies) {
  const node stranger(77);
  property->setNodeValue(stranger, A);
  property->setEdgeValue(e1, B);
  EXPECT_EQ(property->getNodeValue(stranger), A);
  EXPECT_EQ(property->getEdgeValue(e1), B);
  EXPECT_EQ(recorder.events, nodeWrite(77) + edgeWrite(e1.id));
}

// Changing the default moves values between "own" and "default" so that no node reads anything
// new. n0 read A through the old default and now owns A; n1 owned B, which equals the new default,
// so its entry is dropped; n2 keeps C. That leaves two owned values, n0 and n2, and no event, as
// no reading changed.
TEST_F(CoordVectorPropertyTest, DefaultChangeKeepsWhatEveryNodeReads) {
  property->setAllNodeValue(A);
  property->setNodeValue(n1, B);
  property->setNodeValue(n2, C);
  recorder.events.clear();

  property->setNodeDefaultValue(B);

  EXPECT_EQ(property->getNodeDefaultValue(), B);
  EXPECT_EQ(property->getNodeValue(n0), A);
  EXPECT_TRUE(holdsOwnValue(*property, n0));
  EXPECT_EQ(property->getNodeValue(n1), B);
  EXPECT_FALSE(holdsOwnValue(*property, n1));
  EXPECT_EQ(property->getNodeValue(n2), C);
  EXPECT_TRUE(holdsOwnValue(*property, n2));
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 2u);
  EXPECT_TRUE(recorder.events.empty());
}

// The edge counterpart with an empty old default: e0 must now own an empty list, or it would start
// reading B. An empty list therefore counts as a value of its own once the default is something
// else, which gives the count of 1.
TEST_F(CoordVectorPropertyTest, EdgeDefaultChangeKeepsWhatEveryEdgeReads) {
  property->setEdgeValue(e1, B);
  recorder.events.clear();

  property->setEdgeDefaultValue(B);

  EXPECT_TRUE(property->getEdgeValue(e0).empty());
  EXPECT_TRUE(holdsOwnValue(*property, e0));
  EXPECT_EQ(property->getEdgeValue(e1), B);
  EXPECT_FALSE(holdsOwnValue(*property, e1));
  EXPECT_EQ(property->numberOfNonDefaultValuatedEdges(), 1u);
  EXPECT_TRUE(recorder.events.empty());
}

// The argument is read from n1, whose own entry disappears during the call because it equals the
// new default. If the getter hands out a reference, the setter must secure the value before it
// touches the container. The one owned value left is the empty list kept for n0.
TEST_F(CoordVectorPropertyTest, DefaultChangeAcceptsAValueOfTheProperty) {
  property->setNodeValue(n1, B);
  property->setNodeValue(n2, B);
  property->setNodeDefaultValue(property->getNodeValue(n1));
  EXPECT_EQ(property->getNodeDefaultValue(), B);
  EXPECT_TRUE(property->getNodeValue(n0).empty());
  EXPECT_EQ(property->getNodeValue(n1), B);
  EXPECT_EQ(property->getNodeValue(n2), B);
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 1u);
}

TEST_F(CoordVectorPropertyTest, WritesOfAllValuesAcceptAValueOfTheProperty) {
  property->setNodeValue(n0, B);
  property->setNodeValue(n1, A);
  // Each node in turn drops the list it held: the value written must outlive it.
  property->setValueToGraphNodes(property->getNodeValue(n0), graph.get());
  for (node n : graph->nodeList())
    EXPECT_EQ(property->getNodeValue(n), B) << "node " << n.id;
  // Same hazard with the whole container: n2's entry is the argument and is dropped by the very
  // call that makes it the default.
  property->setAllNodeValue(property->getNodeValue(n2));
  EXPECT_EQ(property->getNodeDefaultValue(), B);
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 0u);
}

// 0.0001 lies within the equality tolerance, so the new default counts as equal to the old one and
// the call leaves the stored floats alone. EXPECT_EQ would pass even if they had been replaced,
// hence the exact comparison.
TEST_F(CoordVectorPropertyTest, DefaultEqualWithinTheToleranceChangesNothing) {
  const CoordList original = {Coord(0, 0, 0)};
  property->setAllNodeValue(original);
  recorder.events.clear();

  property->setNodeDefaultValue({Coord(0.0001f, 0, 0)});

  EXPECT_TRUE(sameBits(property->getNodeDefaultValue(), original));
  EXPECT_TRUE(sameBits(property->getNodeValue(n0), original));
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_TRUE(recorder.events.empty());
}

// The container behind a default change, dense or sparse: ids outside the
// graph without a value of their own read the new default.
class DefaultChangeOutsideGraphTest : public ::testing::TestWithParam<Shape> {};

// Runs once for each container shape. Elements of the graph keep what they read when the default
// changes, but there is no list of the ids outside it, so those without an entry simply follow the
// new default.
TEST_P(DefaultChangeOutsideGraphTest, IdsOutsideTheGraphReadTheNewDefault) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  for (int i = 0; i < 3; ++i)
    graph->addNode();
  // Declared after the graph, so it is destroyed before it.
  ProbedCoordVectorProperty property(graph.get(), "viewCoords");
  // Dense: ids 0 to 11 but 5 hold values, so 5 is a default slot of the range;
  // sparse: ids 0 and 1000 only.
  const std::vector<unsigned int> valued =
      GetParam() == Shape::VECT ? std::vector<unsigned int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}
                                : std::vector<unsigned int>{0, 1000};
  // The graph has nodes 0 to 2 only; the larger ids are written as strangers to give the container
  // the wanted shape.
  for (unsigned int id : valued)
    property.setNodeValue(node(id), A);
  // Checks the premise. If the container chose the other representation for these ids, the rest
  // would pass or fail for the wrong shape, so the test stops here.
  ASSERT_EQ(ContainerProbe<CoordList>(property.nodeContainer()).shape(), GetParam());

  property.setNodeDefaultValue(D);

  // For the dense container 5 is a gap inside the range and 500 and 2000 lie beyond it. For the
  // sparse one 5 and 500 fall between the two stored ids and 2000 lies above them.
  for (unsigned int stranger : {5u, 500u, 2000u})
    EXPECT_EQ(property.getNodeValue(node(stranger)), D) << "id " << stranger;
  for (unsigned int id : valued)
    EXPECT_EQ(property.getNodeValue(node(id)), A) << "id " << id;
  // Graph nodes without a value of their own (sparse: 1 and 2) keep the old
  // default as one.
  unsigned int keptOldDefault = 0;
  // In the dense case nodes 0, 1 and 2 are all in valued, so the branch is not entered. In the
  // sparse case nodes 1 and 2 enter it.
  for (node n : graph->nodeList())
    if (std::find(valued.begin(), valued.end(), n.id) == valued.end()) {
      EXPECT_TRUE(property.getNodeValue(n).empty()) << "node " << n.id;
      ++keptOldDefault;
    }
  // Dense gives 11 + 0 = 11. Sparse gives 2 + 2 = 4, the two extra entries being the empty lists
  // stored for nodes 1 and 2.
  EXPECT_EQ(property.numberOfNonDefaultValuatedNodes(), valued.size() + keptOldDefault);
}

INSTANTIATE_TEST_SUITE_P(BothShapes, DefaultChangeOutsideGraphTest,
                         ::testing::Values(Shape::VECT, Shape::HASH),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return info.param == Shape::VECT ? "Dense" : "Sparse";
                         });

// Implemented as a new default plus the removal of the nodes' own values, so the recorder sees a
// single event for all nodes instead of one per node. Edges have their own default and values and
// stay as they were.
TEST_F(CoordVectorPropertyTest, SetAllNodeValueDropsNodeValuesAndLeavesEdges) {
  property->setNodeValue(n1, B);
  property->setEdgeValue(e0, C);
  recorder.events.clear();

  property->setAllNodeValue(A);

  EXPECT_EQ(property->getNodeDefaultValue(), A);
  for (node n : graph->nodeList()) {
    EXPECT_EQ(property->getNodeValue(n), A);
    EXPECT_FALSE(holdsOwnValue(*property, n));
  }
  EXPECT_EQ(property->getEdgeValue(e0), C);
  EXPECT_TRUE(property->getEdgeDefaultValue().empty());
  EXPECT_EQ(recorder.events, allNodesWrite());
}

// With a graph argument the call writes element by element and leaves the default alone, unlike
// the form without one. It takes effect for the property's own graph or a graph below it; a null
// or unrelated graph makes it do nothing.
TEST_F(CoordVectorPropertyTest, SetAllNodeValueForAGraphWritesOnlyOwnGraphOrDescendants) {
  Graph* sub = graph->addSubGraph();
  sub->addNode(n2);
  std::unique_ptr<Graph> foreign(qvl::newGraph());
  // Gives the foreign graph an element, so that there is something the call could wrongly write.
  foreign->addNode();

  property->setAllNodeValue(A, foreign.get());
  property->setAllNodeValue(A, nullptr);
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_TRUE(recorder.events.empty());

  // Only n2 is in the subgraph, so n0 still reads the empty default and one node event is raised.
  property->setAllNodeValue(A, sub);
  EXPECT_TRUE(property->getNodeValue(n0).empty());
  EXPECT_EQ(property->getNodeValue(n2), A);
  EXPECT_TRUE(property->getNodeDefaultValue().empty());
  EXPECT_EQ(recorder.events, nodeWrite(n2.id));

  recorder.events.clear();
  // Even for the property's own graph this stays a write per edge: two edge events, and an edge
  // default that is still empty.
  property->setAllEdgeValue(B, graph.get());
  EXPECT_EQ(property->getEdgeValue(e0), B);
  EXPECT_EQ(property->getEdgeValue(e1), B);
  EXPECT_TRUE(property->getEdgeDefaultValue().empty());
  EXPECT_EQ(recorder.events, edgeWrite(e0.id) + edgeWrite(e1.id));
}

// Erasing removes the element's own value and is reported as an ordinary write. n1 falls back to
// A, the default set above, and e1 to the empty list.
TEST_F(CoordVectorPropertyTest, EraseMakesTheElementReadTheDefault) {
  property->setAllNodeValue(A);
  property->setNodeValue(n1, B);
  property->setEdgeValue(e1, C);
  recorder.events.clear();

  property->erase(n1);
  property->erase(e1);

  EXPECT_EQ(property->getNodeValue(n1), A);
  EXPECT_FALSE(holdsOwnValue(*property, n1));
  EXPECT_TRUE(property->getEdgeValue(e1).empty());
  EXPECT_EQ(property->numberOfNonDefaultValuatedEdges(), 0u);
  EXPECT_EQ(recorder.events, nodeWrite(n1.id) + edgeWrite(e1.id));
}

// Rows print as their names.
using qvl::test::PrintTo;

// One row of copy(destination, source, property, ifNotDefault).
struct CopyCase {
  // Becomes part of the test's name through RowName.
  const char* name;
  // When false, the source element reads A, the default of the source property.
  bool sourceHoldsValue;
  // When true, copy must refuse a source that merely reads the default.
  bool ifNotDefault;
  // Both the expected return value of copy and whether the destination changes and raises an
  // event.
  bool expectedWritten;
};

class CopyElementTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyElementTest, CopiesTheSourceValueUnlessOnlyOwnValuesAreAsked) {
  const CopyCase& row = GetParam();
  std::unique_ptr<Graph> graph(qvl::newGraph());
  const node destination = graph->addNode();
  const node source = graph->addNode();
  const edge destinationEdge = graph->addEdge(destination, source);
  const edge sourceEdge = graph->addEdge(source, destination);
  CoordVectorProperty from(graph.get(), "from");
  CoordVectorProperty to(graph.get(), "to");
  from.setAllNodeValue(A);
  from.setAllEdgeValue(A);
  if (row.sourceHoldsValue) {
    from.setNodeValue(source, B);
    from.setEdgeValue(sourceEdge, B);
  }
  // The destinations start with C, which neither source value equals, so a refused copy can be
  // told from a performed one.
  to.setNodeValue(destination, C);
  to.setEdgeValue(destinationEdge, C);
  // Attached after the setup writes, so it holds the events of the two copies alone.
  PropertyEventRecorder recorder(to);

  EXPECT_EQ(to.copy(destination, source, &from, row.ifNotDefault), row.expectedWritten);
  EXPECT_EQ(to.copy(destinationEdge, sourceEdge, &from, row.ifNotDefault), row.expectedWritten);

  // The row with no source value and ifNotDefault false is written and expects A, the default
  // copied as a plain value. With ifNotDefault true the same source leaves C in place.
  const CoordList expected = !row.expectedWritten ? C : row.sourceHoldsValue ? B : A;
  EXPECT_EQ(to.getNodeValue(destination), expected);
  EXPECT_EQ(to.getEdgeValue(destinationEdge), expected);
  EXPECT_EQ(recorder.events, row.expectedWritten
                                 ? nodeWrite(destination.id) + edgeWrite(destinationEdge.id)
                                 : std::vector<RecordedEvent>{});
}

// The four combinations of the two flags. Only a source reading its default together with
// ifNotDefault is refused.
const CopyCase kCopyCases[] = {
    {"OwnValue", true, false, true},
    {"OwnValueIfNotDefault", true, true, true},
    {"DefaultValue", false, false, true},
    {"DefaultValueIfNotDefault", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, CopyElementTest, ::testing::ValuesIn(kCopyCases),
                         qvl::test::RowName());

// A null source and a property of another class are both refused with false, before anything is
// written or raised.
TEST_F(CoordVectorPropertyTest, CopyFromNoneOrAnotherKindWritesNothing) {
  property->setNodeValue(n0, A);
  DoubleProperty* numbers = graph->getLocalProperty<DoubleProperty>("viewBorderWidth");
  // n1 owns a number, so the refusal comes from the kind of the property and not from a lack of
  // something to copy.
  numbers->setNodeValue(n1, 3.0);
  recorder.events.clear();

  EXPECT_FALSE(property->copy(n0, n1, nullptr));
  EXPECT_FALSE(property->copy(e0, e1, nullptr));
  EXPECT_FALSE(property->copy(n0, n1, numbers));
  EXPECT_FALSE(property->copy(e0, e1, numbers));

  EXPECT_EQ(property->getNodeValue(n0), A);
  EXPECT_TRUE(recorder.events.empty());
}

// Source and destination share one container here. Adding the entry for n1 must not spoil the
// value being read from n0, and copying n0 onto itself must leave A in place while still reporting
// success.
TEST_F(CoordVectorPropertyTest, CopyWithinOneProperty) {
  property->setNodeValue(n0, A);
  EXPECT_TRUE(property->copy(n1, n0, property, true));
  EXPECT_TRUE(property->copy(n0, n0, property, true));
  EXPECT_EQ(property->getNodeValue(n0), A);
  EXPECT_EQ(property->getNodeValue(n1), A);
}

// Notifications: what each write raises, in order.
struct NotificationCase {
  const char* name;
  // Performed once the recorder is attached. It gets the property and its graph, which the rows
  // writing to a whole graph need.
  std::function<void(CoordVectorProperty&, Graph&)> write;
  // Ids of the graph's elements, whose nodes and edges are 0, 1, 2 and 0, 1.
  std::vector<RecordedEvent> expected;
};

class NotificationTest : public ::testing::TestWithParam<NotificationCase> {};

TEST_P(NotificationTest, RaisesExactlyTheEventsOfTheWrite) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  const node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  graph->addEdge(a, b);
  graph->addEdge(b, c);
  CoordVectorProperty property(graph.get(), "viewCoords");
  // Gives node 1 a value before recording starts: the rows that rewrite the same value, erase it,
  // copy it or make it the default depend on this C.
  property.setNodeValue(b, C);
  PropertyEventRecorder recorder(property);

  // The only write the recorder sees, so the comparison below catches extra events as well as
  // missing or reordered ones.
  GetParam().write(property, *graph);

  EXPECT_EQ(recorder.events, GetParam().expected);
}

// Events follow the call and not the change of value: rewriting C on node 1 and erasing edge 0,
// which owns nothing, still raise one event each. Copying raises one for the destination only, and
// default changes raise none.
const NotificationCase kNotificationCases[] = {
    {"SetNodeValue", [](CoordVectorProperty& p, Graph&) { p.setNodeValue(node(2), A); },
     nodeWrite(2)},
    {"SetNodeValueToTheSameValue",
     [](CoordVectorProperty& p, Graph&) { p.setNodeValue(node(1), C); }, nodeWrite(1)},
    {"SetEdgeValue", [](CoordVectorProperty& p, Graph&) { p.setEdgeValue(edge(1), A); },
     edgeWrite(1)},
    {"SetAllNodeValue", [](CoordVectorProperty& p, Graph&) { p.setAllNodeValue(A); },
     allNodesWrite()},
    {"SetAllEdgeValue", [](CoordVectorProperty& p, Graph&) { p.setAllEdgeValue(A); },
     allEdgesWrite()},
    {"SetValueToGraphNodes",
     [](CoordVectorProperty& p, Graph& g) { p.setValueToGraphNodes(A, &g); },
     nodeWrite(0) + nodeWrite(1) + nodeWrite(2)},
    {"SetValueToGraphEdges",
     [](CoordVectorProperty& p, Graph& g) { p.setValueToGraphEdges(A, &g); },
     edgeWrite(0) + edgeWrite(1)},
    {"EraseNode", [](CoordVectorProperty& p, Graph&) { p.erase(node(1)); }, nodeWrite(1)},
    {"EraseEdge", [](CoordVectorProperty& p, Graph&) { p.erase(edge(0)); }, edgeWrite(0)},
    {"CopyNode", [](CoordVectorProperty& p, Graph&) { p.copy(node(0), node(1), &p); },
     nodeWrite(0)},
    {"NodeDefault", [](CoordVectorProperty& p, Graph&) { p.setNodeDefaultValue(C); }, {}},
    {"EdgeDefault", [](CoordVectorProperty& p, Graph&) { p.setEdgeDefaultValue(C); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Writes, NotificationTest, ::testing::ValuesIn(kNotificationCases),
                         qvl::test::RowName());

// compare.
struct CompareCase {
  const char* name;
  CoordList first;
  CoordList second;
  // The exact result of compare(first, second): -1, 0 or 1, not just a sign.
  int expected;
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

// For nodes, the first list is read through the default and the second is written to b, so compare
// has to work on what elements read and not on stored entries alone. For edges, both lists are
// written explicitly.
TEST_P(CompareTest, OrdersListsLexicographicallyWithTheTolerance) {
  const CompareCase& row = GetParam();
  std::unique_ptr<Graph> graph(qvl::newGraph());
  const node a = graph->addNode(), b = graph->addNode();
  const edge e = graph->addEdge(a, b), f = graph->addEdge(b, a);
  CoordVectorProperty property(graph.get(), "p");
  property.setAllNodeValue(row.first);
  property.setNodeValue(b, row.second);
  property.setEdgeValue(e, row.first);
  property.setEdgeValue(f, row.second);
  EXPECT_EQ(property.compare(a, b), row.expected);
  EXPECT_EQ(property.compare(e, f), row.expected);
}

// Every ordered comparison with NaN is false, so a NaN component cannot place one list before the
// other.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The first component outside the tolerance decides: (1,0,0) comes after (0,5,0) although 0 < 5.
// The tolerance lies between 0.0003 and 0.0004. A NaN component decides nothing and the comparison
// moves on, so (NaN,1,0) against (5,2,0) is settled by 1 < 2 and gives -1. If one list is a prefix
// of the other, the shorter comes first.
const CompareCase kCompareCases[] = {
    {"EmptyLists", {}, {}, 0},
    {"EmptyBeforeOne", {}, {Coord(0, 0, 0)}, -1},
    {"LongerAfterItsPrefix", {Coord(0, 0, 0), Coord(1, 1, 1)}, {Coord(0, 0, 0)}, 1},
    {"FirstComponentDecides", {Coord(1, 0, 0)}, {Coord(0, 5, 0)}, 1},
    {"WithinTolerance", {Coord(0, 0, 0)}, {Coord(0.0003f, 0, 0)}, 0},
    {"BeyondTolerance", {Coord(0, 0, 0)}, {Coord(0.0004f, 0, 0)}, -1},
    {"NaNNeitherUnequalNorOrdered", {Coord(NaN, 0, 0)}, {Coord(5, 0, 0)}, 0},
    {"NaNThenNextComponent", {Coord(NaN, 1, 0)}, {Coord(5, 2, 0)}, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, CompareTest, ::testing::ValuesIn(kCompareCases),
                         qvl::test::RowName());

// Typed lookup in a graph.

TEST(GraphPropertyLookupTest, LocalLookupCreatesOnceAndRefusesAnotherClass) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  EXPECT_FALSE(graph->hasLocalProperty("viewCoords"));
  CoordVectorProperty* created = graph->getLocalProperty<CoordVectorProperty>("viewCoords");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(graph->findProperty("viewCoords"), created);
  EXPECT_EQ(created->getGraph(), graph.get());
  EXPECT_EQ(created->getName(), "viewCoords");
  EXPECT_EQ(graph->getLocalProperty<CoordVectorProperty>("viewCoords"), created);
  EXPECT_EQ(graph->getProperty<CoordVectorProperty>("viewCoords"), created);

  // The name is taken by a property of another class, so the answer is null. The existing property
  // is neither replaced nor converted, as the last line confirms.
  EXPECT_EQ(graph->getLocalProperty<DoubleProperty>("viewCoords"), nullptr);
  EXPECT_EQ(graph->getProperty<DoubleProperty>("viewCoords"), nullptr);
  EXPECT_EQ(graph->findProperty("viewCoords"), created);
}

// getProperty searches the graph and its ancestors first and creates a property only if the name
// is found nowhere. Creation happens in the graph that was asked, so the parent does not gain it.
TEST(GraphPropertyLookupTest, InheritedLookupFindsAncestorsAndCreatesLocally) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  Graph* sub = graph->addSubGraph();
  DoubleProperty* width = graph->getProperty<DoubleProperty>("viewBorderWidth");
  ASSERT_NE(width, nullptr);
  EXPECT_TRUE(graph->hasLocalProperty("viewBorderWidth"));

  EXPECT_EQ(sub->getProperty<DoubleProperty>("viewBorderWidth"), width);
  EXPECT_FALSE(sub->hasLocalProperty("viewBorderWidth"));
  // An inherited property of the wrong class gives null too. No local property is created that
  // would hide the inherited one.
  EXPECT_EQ(sub->getProperty<CoordVectorProperty>("viewBorderWidth"), nullptr);
  EXPECT_FALSE(sub->hasLocalProperty("viewBorderWidth"));

  CoordVectorProperty* own = sub->getProperty<CoordVectorProperty>("viewCoords");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(sub->hasLocalProperty("viewCoords"));
  EXPECT_FALSE(graph->hasProperty("viewCoords"));
  EXPECT_EQ(own->getGraph(), sub);
}

// Meta-value calculators.

class RecordingCalculator : public CoordVectorProperty::MetaValueCalculator {
public:
  // Records the arguments and computes nothing, so a test can check that the property passed them
  // on unchanged.
  void computeMetaValue(
      qvl::AbstractProperty<qvl::LineType, qvl::LineType, qvl::VectorPropertyInterface>* property,
      node n, Graph* sg, Graph* mg) override {
    calls.push_back({property, n.id, sg, mg});
  }
  // The edge form receives an iterator instead of a subgraph. It is recorded without being
  // advanced or deleted, so it stays with the caller.
  void computeMetaValue(
      qvl::AbstractProperty<qvl::LineType, qvl::LineType, qvl::VectorPropertyInterface>* property,
      edge e, Iterator<edge>* itE, Graph* mg) override {
    calls.push_back({property, e.id, itE, mg});
  }

  // The arguments of one call, kept as untyped addresses because the second is a Graph for nodes
  // and an iterator for edges. They serve as identities and are not dereferenced.
  struct Call {
    const void* property;
    unsigned int id;
    const void* second;
    const void* mg;
    // Compares member by member and lets whole vectors of calls be checked at once. The recorded
    // property is a base-class pointer and the expected one a CoordVectorProperty pointer, so they
    // match only while both convert to the same address.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

// Derives from the general calculator class and not from the typed one of this property, which
// makes it the wrong kind for the setter.
class ForeignCalculator : public PropertyInterface::MetaValueCalculator {};

// An installed calculator receives each computeMetaValue call with the arguments unchanged.
// Setting null removes it, and further calls then do nothing, so the count stays at 2. Removal
// also matters for lifetime: the calculator is a local, while the property lives on in the
// fixture.
TEST_F(CoordVectorPropertyTest, TypedCalculatorRunsUntilRemoved) {
  RecordingCalculator calculator;
  std::unique_ptr<Graph> meta(qvl::newGraph());
  Graph* sub = graph->addSubGraph();
  Iterator<edge>* edges = graph->iterateEdges();

  property->setMetaValueCalculator(&calculator);
  EXPECT_EQ(property->getMetaValueCalculator(), &calculator);
  property->computeMetaValue(n1, sub, meta.get());
  property->computeMetaValue(e1, edges, meta.get());
  EXPECT_EQ(calculator.calls,
            (std::vector<RecordingCalculator::Call>{{property, n1.id, sub, meta.get()},
                                                    {property, e1.id, edges, meta.get()}}));

  property->setMetaValueCalculator(nullptr);
  EXPECT_EQ(property->getMetaValueCalculator(), nullptr);
  property->computeMetaValue(n1, sub, meta.get());
  property->computeMetaValue(e1, edges, meta.get());
  EXPECT_EQ(calculator.calls.size(), 2u);
  // Neither the property nor the recording calculator took over the iterator, so it is freed here,
  // after its last use as an argument.
  delete edges;
}

// A calculator of the wrong class is not ignored: the setter writes a warning naming both types
// and ends the process.
TEST(CoordVectorPropertyDeathTest, CalculatorOfAnotherClassIsReportedAndAborts) {
  // The threadsafe style starts the test binary afresh for the dying statement instead of carrying
  // on in a plain fork, at the cost of running slower.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The type names appear in mangled form, and "into" follows the first without a space. The text
  // is matched character for character, so any change to the message or to the template arguments
  // of these types must be repeated here.
  const std::string conversion =
      " ... invalid conversion of PN3qvl17PropertyInterface19MetaValueCalculatorEinto "
      "PN3qvl16AbstractPropertyINS_22SerializableVectorTypeINS_6VectorIfLj3EdfEENS_"
      "9PointTypeELi1EEES5_NS_23VectorPropertyInterfaceEE19MetaValueCalculatorE\n";
#if defined(__GNUC__) && !defined(__clang__)
  // GCC lists the template arguments in a "[with ...]" suffix, so here the function signature can
  // be checked in full.
  const std::string signature =
      "void qvl::AbstractProperty<Tnode, Tedge, "
      "Tprop>::setMetaValueCalculator(qvl::PropertyInterface::MetaValueCalculator*) [with Tnode "
      "= qvl::SerializableVectorType<qvl::Vector<float, 3, double, float>, qvl::PointType, 1>; "
      "Tedge = qvl::SerializableVectorType<qvl::Vector<float, 3, double, float>, qvl::PointType, "
      "1>; Tprop = qvl::VectorPropertyInterface]";
  // One unbroken substring, which also proves that the signature and the conversion text follow
  // each other directly.
  const auto line = ::testing::HasSubstr("Warning : " + signature + conversion);
#else
  // Other compilers word the signature their own way.
  const auto line =
      ::testing::AllOf(::testing::HasSubstr("Warning : "), ::testing::HasSubstr(conversion));
#endif
  CoordVectorProperty property(nullptr, "viewCoords");
  ForeignCalculator foreign;
  // The call runs in a child process. The parent only examines its exit and error output, so the
  // property here keeps no calculator.
  EXPECT_DEATH(property.setMetaValueCalculator(&foreign), line);
}

// Without a graph.

TEST(PropertyWithoutGraphTest, DefaultChangeKeepsOwnValuesAndWritesNoGraph) {
  // Without a graph the property still stores values and defaults. A default change has no
  // elements to preserve, so id 4 keeps its own A and id 9 moves to B.
  CoordVectorProperty property(nullptr, "loose");
  PropertyEventRecorder recorder(property);
  property.setNodeValue(node(4), A);
  property.setEdgeValue(edge(4), A);
  recorder.events.clear();

  property.setNodeDefaultValue(B);
  property.setEdgeDefaultValue(B);
  EXPECT_EQ(property.getNodeValue(node(4)), A);
  EXPECT_EQ(property.getNodeValue(node(9)), B);
  EXPECT_EQ(property.getEdgeValue(edge(4)), A);
  EXPECT_EQ(property.getEdgeValue(edge(9)), B);

  std::unique_ptr<Graph> graph(qvl::newGraph());
  graph->addNode();
  // The property belongs to no graph, so neither a real graph nor null is accepted as a target:
  // node 0 goes on reading B and no event is raised.
  property.setValueToGraphNodes(C, graph.get());
  property.setValueToGraphNodes(C, nullptr);
  property.setValueToGraphEdges(C, nullptr);
  EXPECT_EQ(property.getNodeValue(node(0)), B);
  EXPECT_TRUE(recorder.events.empty());
}

// With no graph to filter by or walk, the queries return whatever entries the container holds.
TEST(PropertyWithoutGraphTest, QueriesAnswerFromTheContainerAlone) {
  CoordVectorProperty property(nullptr, "");
  property.setNodeValue(node(3), A);
  property.setNodeValue(node(8), A);
  EXPECT_EQ(drain(property.getNonDefaultValuatedNodes()), (std::vector<unsigned int>{3, 8}));
  EXPECT_EQ(drain(property.getNodesEqualTo(A)), (std::vector<unsigned int>{3, 8}));
  // Every id without an entry reads the empty list, but finding the elements that read the default
  // takes a graph to walk, so the answer is empty.
  EXPECT_TRUE(drain(property.getNodesEqualTo(CoordList())).empty());
  EXPECT_TRUE(drain(property.getEdgesEqualTo(CoordList())).empty());
}

// Queries.

TEST_F(CoordVectorPropertyTest, NamedPropertyAnswersForItsGraphWithoutMembershipTest) {
  Graph* sub = graph->addSubGraph();
  sub->addNode(n2);
  property->setNodeValue(n0, A);
  property->setNodeValue(n2, B);
  property->setNodeValue(node(40), C);

  EXPECT_EQ(drainSorted(property->getNonDefaultValuatedNodes()),
            (std::vector<unsigned int>{n0.id, n2.id, 40}));
  EXPECT_EQ(drainSorted(property->getNonDefaultValuatedNodes(graph.get())),
            (std::vector<unsigned int>{n0.id, n2.id, 40}));
  EXPECT_EQ(drain(property->getNonDefaultValuatedNodes(sub)), (std::vector<unsigned int>{n2.id}));
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(), 3u);
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(graph.get()), 3u);
  EXPECT_EQ(property->numberOfNonDefaultValuatedNodes(sub), 1u);
}

// Here the iterators leave out the stranger with id 40 even when no graph is passed. The count
// without a graph still covers all stored entries, 3, while the count for the graph gives 2. Code
// that sizes a buffer from the first must not expect that many ids from the iterator.
TEST(UnnamedPropertyQueryTest, AlwaysFiltersByAGraph) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  const node a = graph->addNode(), b = graph->addNode();
  const edge e = graph->addEdge(a, b);
  Graph* sub = graph->addSubGraph();
  sub->addNode(b);
  CoordVectorProperty property(graph.get(), "");
  property.setNodeValue(a, A);
  property.setNodeValue(b, A);
  property.setNodeValue(node(40), A);
  property.setEdgeValue(e, A);
  property.setEdgeValue(edge(40), A);

  EXPECT_EQ(drainSorted(property.getNonDefaultValuatedNodes()),
            (std::vector<unsigned int>{a.id, b.id}));
  EXPECT_EQ(drain(property.getNonDefaultValuatedNodes(sub)), (std::vector<unsigned int>{b.id}));
  EXPECT_EQ(drain(property.getNonDefaultValuatedEdges()), (std::vector<unsigned int>{e.id}));
  EXPECT_EQ(property.numberOfNonDefaultValuatedNodes(), 3u);
  EXPECT_EQ(property.numberOfNonDefaultValuatedNodes(graph.get()), 2u);
  EXPECT_EQ(property.numberOfNonDefaultValuatedEdges(graph.get()), 1u);
}

// An empty result is still a valid iterator that reports hasNext as false before any call to next.
// The caller deletes it.
TEST_F(CoordVectorPropertyTest, EmptyAnswersHaveNothingFromTheStart) {
  Iterator<node>* nodes = property->getNonDefaultValuatedNodes();
  EXPECT_FALSE(nodes->hasNext());
  delete nodes;
  Iterator<edge>* edges = property->getEdgesEqualTo(A);
  EXPECT_FALSE(edges->hasNext());
  delete edges;
}

// For a value other than the default, the search runs over the stored entries, both without a
// graph and with the property's own one.
TEST_F(CoordVectorPropertyTest, EqualToOnTheOwnGraphSearchesTheContainer) {
  property->setNodeValue(n2, A);
  // Differs from A by 0.0002, within the tolerance, so n0 is expected among the matches.
  property->setNodeValue(n0, {Coord(1.0002f, 0, 0)});
  property->setNodeValue(n1, B);
  // A node outside the graph is found too: the container knows no graph.
  property->setNodeValue(node(9), A);
  EXPECT_EQ(drain(property->getNodesEqualTo(A)), (std::vector<unsigned int>{n0.id, n2.id, 9}));
  EXPECT_EQ(drain(property->getNodesEqualTo(A, graph.get())),
            (std::vector<unsigned int>{n0.id, n2.id, 9}));
  property->setEdgeValue(e1, C);
  EXPECT_EQ(drain(property->getEdgesEqualTo(C)), (std::vector<unsigned int>{e1.id}));
}

// The default value has no entries to search for, so the graph's elements are walked and tested
// one by one. This leaves out n1, which owns B, and ids that are not in the graph.
TEST_F(CoordVectorPropertyTest, EqualToTheDefaultWalksTheGraph) {
  property->setAllNodeValue(A);
  property->setNodeValue(n1, B);
  property->setNodeValue(node(9), B);
  EXPECT_EQ(drain(property->getNodesEqualTo(A)), (std::vector<unsigned int>{n0.id, n2.id}));
  EXPECT_EQ(drain(property->getEdgesEqualTo(CoordList())),
            (std::vector<unsigned int>{e0.id, e1.id}));
}

// On a graph other than the property's own, the elements of that graph are walked. The result
// follows the order in which they were added, n2 before n0, not ascending ids.
TEST_F(CoordVectorPropertyTest, EqualToOnAnotherGraphWalksItInItsOrder) {
  Graph* sub = graph->addSubGraph();
  const edge e2 = graph->addEdge(n2, n0);
  sub->addNode(n2);
  sub->addNode(n0);
  // Both ends of e2 are already in the subgraph at this point.
  sub->addEdge(e2);
  property->setNodeValue(n0, {Coord(1.0002f, 0, 0)});
  // n1 and e1 hold the searched value but are not in the subgraph, so they must not show up below.
  property->setNodeValue(n1, A);
  property->setNodeValue(n2, A);
  property->setEdgeValue(e1, A);
  property->setEdgeValue(e2, A);
  EXPECT_EQ(drain(property->getNodesEqualTo(A, sub)), (std::vector<unsigned int>{n2.id, n0.id}));
  EXPECT_EQ(drain(property->getEdgesEqualTo(A, sub)), (std::vector<unsigned int>{e2.id}));
  EXPECT_TRUE(drain(property->getNodesEqualTo(D, sub)).empty());
}

// Assignment.

// Two properties of one graph of four nodes and three edges.
class AssignmentTest : public ::testing::Test {
protected:
  AssignmentTest() : graph(qvl::newGraph()) {
    for (int i = 0; i < 4; ++i)
      graph->addNode();
    // Links the nodes in a chain, 0-1-2-3, giving edges 0, 1 and 2.
    for (unsigned int i = 0; i < 3; ++i)
      graph->addEdge(node(i), node(i + 1));
    source = graph->getLocalProperty<CoordVectorProperty>("source");
    target = graph->getLocalProperty<CoordVectorProperty>("target");
    // The source has two defaults and one owned value per kind: C on node 1 and D on edge 2.
    source->setAllNodeValue(A);
    source->setAllEdgeValue(B);
    source->setNodeValue(node(1), C);
    source->setEdgeValue(edge(2), D);
    // The target starts with different defaults and with owned values on elements where the source
    // has none, node 3 and edge 0, so anything left over after an assignment is noticed.
    target->setAllNodeValue(D);
    target->setNodeValue(node(3), B);
    target->setEdgeValue(edge(0), C);
  }

  // Checks where each value is held as well as what is read. Comparing values alone would accept
  // an assignment that stored a copy on every element.
  void expectTargetEqualsSource() {
    EXPECT_EQ(target->getNodeDefaultValue(), A);
    EXPECT_EQ(target->getEdgeDefaultValue(), B);
    for (node n : graph->nodeList()) {
      EXPECT_EQ(target->getNodeValue(n), source->getNodeValue(n)) << "node " << n.id;
      EXPECT_EQ(holdsOwnValue(*target, n), holdsOwnValue(*source, n)) << "node " << n.id;
    }
    for (edge e : graph->edgeList()) {
      EXPECT_EQ(target->getEdgeValue(e), source->getEdgeValue(e)) << "edge " << e.id;
      EXPECT_EQ(holdsOwnValue(*target, e), holdsOwnValue(*source, e)) << "edge " << e.id;
    }
  }

  std::unique_ptr<Graph> graph;
  CoordVectorProperty* source;
  CoordVectorProperty* target;
};

// Between properties of one graph the two defaults are set first, which clears the target's old
// values, and the source's owned values follow. The expected events show that order. The name is
// not part of what is assigned.
TEST_F(AssignmentTest, SameGraphCopiesDefaultsAndExactlyTheOwnValues) {
  PropertyEventRecorder recorder(*target);
  *target = *source;
  expectTargetEqualsSource();
  EXPECT_EQ(recorder.events, allNodesWrite() + allEdgesWrite() + nodeWrite(1) + edgeWrite(2));
  EXPECT_EQ(target->getName(), "target");
}

// Copying from a property gives the same values and the same sequence of events as operator=.
TEST_F(AssignmentTest, CopyOfAPropertyIsTheAssignment) {
  PropertyEventRecorder recorder(*target);
  target->copy(source);
  expectTargetEqualsSource();
  EXPECT_EQ(recorder.events, allNodesWrite() + allEdgesWrite() + nodeWrite(1) + edgeWrite(2));
}

// Self-assignment must be caught before any write. Setting the defaults first would drop the owned
// C and D before they could be read back.
TEST_F(AssignmentTest, SelfAssignmentChangesAndRaisesNothing) {
  PropertyEventRecorder recorder(*source);
  CoordVectorProperty& same = *source;
  *source = same;
  source->copy(source);
  EXPECT_EQ(source->getNodeDefaultValue(), A);
  EXPECT_EQ(source->getNodeValue(node(1)), C);
  EXPECT_EQ(source->getEdgeValue(edge(2)), D);
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(AssignmentTest, CopyFromNoneOrAnotherKindChangesNothing) {
  PropertyEventRecorder recorder(*target);
  target->copy(nullptr);
  // The typed lookup creates the string property on first use, so a real object of the wrong class
  // is passed.
  target->copy(graph->getLocalProperty<qvl::StringProperty>("viewTexture"));
  EXPECT_EQ(target->getNodeDefaultValue(), D);
  EXPECT_EQ(target->getNodeValue(node(3)), B);
  EXPECT_TRUE(recorder.events.empty());
}

// When the graphs differ, elements found in both are written one by one and the target's defaults
// stay. Node 1 reads C through the source's default and receives it as a value; nodes 0 and 3 and
// edge 0 are not in the subgraph and keep theirs.
TEST_F(AssignmentTest, DifferentGraphsCopyTheSharedElementsOnly) {
  Graph* sub = graph->addSubGraph();
  sub->addNode(node(1));
  sub->addNode(node(2));
  sub->addEdge(edge(1));
  CoordVectorProperty* local = sub->getLocalProperty<CoordVectorProperty>("source");
  local->setAllNodeValue(C);
  local->setNodeValue(node(2), A);
  local->setEdgeValue(edge(1), A);
  PropertyEventRecorder recorder(*target);

  *target = *local;

  EXPECT_EQ(target->getNodeDefaultValue(), D);
  EXPECT_TRUE(target->getEdgeDefaultValue().empty());
  EXPECT_EQ(target->getNodeValue(node(0)), D);
  EXPECT_EQ(target->getNodeValue(node(1)), C);
  EXPECT_EQ(target->getNodeValue(node(2)), A);
  EXPECT_EQ(target->getNodeValue(node(3)), B);
  EXPECT_EQ(target->getEdgeValue(edge(0)), C);
  EXPECT_EQ(target->getEdgeValue(edge(1)), A);
  // One event per shared element, nodes before edges, and none for whole-kind writes, since no
  // default was set.
  EXPECT_EQ(recorder.events, nodeWrite(1) + nodeWrite(2) + edgeWrite(1));
}

// A target without a graph adopts the source's, after which the assignment proceeds as between
// properties of one graph: the default A is taken over and node 1 is the single owned node value.
TEST_F(AssignmentTest, PropertyWithoutGraphTakesTheSourcesGraph) {
  CoordVectorProperty loose(nullptr, "loose");
  loose = *source;
  EXPECT_EQ(loose.getGraph(), graph.get());
  EXPECT_EQ(loose.getNodeDefaultValue(), A);
  EXPECT_EQ(loose.getNodeValue(node(1)), C);
  EXPECT_EQ(loose.numberOfNonDefaultValuatedNodes(), 1u);
}

// A source without a graph shares no elements with the target. Its default C and its entry for
// node 0 are both ignored, and the target keeps its own graph.
TEST_F(AssignmentTest, SourceWithoutGraphCopiesNoElement) {
  CoordVectorProperty loose(nullptr, "loose");
  loose.setAllNodeValue(C);
  loose.setNodeValue(node(0), A);
  PropertyEventRecorder recorder(*target);

  *target = loose;

  EXPECT_EQ(target->getGraph(), graph.get());
  EXPECT_EQ(target->getNodeDefaultValue(), D);
  EXPECT_EQ(target->getNodeValue(node(0)), D);
  EXPECT_EQ(target->getNodeValue(node(3)), B);
  EXPECT_TRUE(recorder.events.empty());
}

// A property that records when the assignment hook runs.
class HookedCoordVectorProperty : public CoordVectorProperty {
public:
  using CoordVectorProperty::CoordVectorProperty;
  // Called by the assignment with the source property. Reading node 1 here captures how far the
  // copying has got at that moment.
  void clone_handler(const AbstractProperty& prop) override {
    hookSource = &prop;
    valueAtHook = getNodeValue(node(1));
  }
  // Stays null until the hook runs, and is compared by address only.
  const void* hookSource = nullptr;
  CoordList valueAtHook;
};

// Node 1 of the hooked property reads an empty list before the copy, A once the defaults are set
// and C once the owned values are written. Seeing C in the hook therefore proves that it runs
// after the node values have been copied.
TEST_F(AssignmentTest, CloneHandlerRunsLastWithTheSource) {
  HookedCoordVectorProperty hooked(graph.get(), "hooked");
  hooked.copy(source);
  EXPECT_EQ(hooked.hookSource, source);
  EXPECT_EQ(hooked.valueAtHook, C);
}

} // namespace
