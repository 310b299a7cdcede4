// SPDX-License-Identifier: Apache-2.0
// The coordinate-list property's text, holder and binary operations: what
// they read and write, which notifications they raise, and that a text or a
// stream that does not parse leaves the property exactly as it was.
#include "quorvel/CoordVectorProperty.h"
#include "quorvel/Diagnostics.h"
#include "quorvel/Graph.h"
#include "support/PropertyEventRecorder.h"
#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::CoordVectorProperty;
using qvl::DataMem;
using qvl::edge;
using qvl::node;
using qvl::test::allEdgesWrite;
using qvl::test::allNodesWrite;
using qvl::test::edgeWrite;
using qvl::test::nodeWrite;
using qvl::test::RecordedEvent;
using Holder = qvl::TypedValueContainer<CoordList>;

// The three lists differ from one another, so a value read back shows which write it came from. B
// has two coordinates, which gives it a longer text and binary form than A and C.
const CoordList A = {Coord(1, 2, 3)};
const CoordList B = {Coord(4, 5, 6), Coord(-1, 0.5f, 0)};
const CoordList C = {Coord(7, 8, 9)};

// Builds the expected bytes with the list type's own writer: a 4-byte count, then 12 bytes per
// coordinate. A takes 16 bytes and B takes 28.
std::string binary(const CoordList& v) {
  std::ostringstream os;
  qvl::LineType::writeb(os, v);
  return os.str();
}

// A graph of three nodes and two edges with its "viewCoords" property: node 1
// and edge 1 hold B of their own, the others read the defaults (empty lists).
// The recorder sees every notification after set-up; the diagnostic streams
// are captured.
class CoordVectorPropertyForms : public ::testing::Test {
protected:
  CoordVectorPropertyForms() {
    n0 = graph->addNode();
    n1 = graph->addNode();
    n2 = graph->addNode();
    e0 = graph->addEdge(n0, n1);
    e1 = graph->addEdge(n1, n2);
    property = graph->getLocalProperty<CoordVectorProperty>("viewCoords");
    property->setNodeValue(n1, B);
    property->setEdgeValue(e1, B);
    // The recorder is attached after the writes above, so events() starts out empty in each test.
    recorder = std::make_unique<qvl::test::PropertyEventRecorder>(*property);
    qvl::setErrorStream(&errors);
    qvl::setWarningStream(&warnings);
  }
  // The body runs before the members are destroyed, so the diagnostic streams are detached while
  // errors and warnings still exist, and the observer is removed while both recorder and property
  // are alive.
  ~CoordVectorPropertyForms() override {
    qvl::setErrorStream(nullptr);
    qvl::setWarningStream(nullptr);
    property->removeObserver(recorder.get());
  }

  // Everything a caller can read of the property, as one text.
  std::string snapshot() const {
    // On a fresh fixture this gives "nodes () ((4,5,6), (-1,0.5,0)) () edges () ((4,5,6),
    // (-1,0.5,0)) defaults () () own 1 1". The two counts at the end reveal an element that stores
    // a copy equal to the default, which its value alone would not show.
    std::string text = "nodes";
    for (node n : graph->nodeList())
      text += " " + qvl::LineType::toString(property->getNodeValue(n));
    text += " edges";
    for (edge e : graph->edgeList())
      text += " " + qvl::LineType::toString(property->getEdgeValue(e));
    text += " defaults " + qvl::LineType::toString(property->getNodeDefaultValue()) + " " +
            qvl::LineType::toString(property->getEdgeDefaultValue());
    text += " own " + std::to_string(property->numberOfNonDefaultValuatedNodes()) + " " +
            std::to_string(property->numberOfNonDefaultValuatedEdges());
    return text;
  }

  const std::vector<RecordedEvent>& events() const { return recorder->events; }

  // Declared first and so destroyed last, after the recorder and the streams.
  std::unique_ptr<qvl::Graph> graph{qvl::newGraph()};
  node n0, n1, n2;
  edge e0, e1;
  // Obtained from the graph and not deleted here.
  CoordVectorProperty* property = nullptr;
  std::unique_ptr<qvl::test::PropertyEventRecorder> recorder;
  std::ostringstream errors;
  std::ostringstream warnings;
};

// ------------------------------------------------------------------ text forms

TEST_F(CoordVectorPropertyForms, StringGettersFormatOwnValuesAndDefaults) {
  EXPECT_EQ("()", property->getNodeStringValue(n0));
  EXPECT_EQ("((4,5,6), (-1,0.5,0))", property->getNodeStringValue(n1));
  EXPECT_EQ("()", property->getEdgeStringValue(e0));
  EXPECT_EQ("((4,5,6), (-1,0.5,0))", property->getEdgeStringValue(e1));
  EXPECT_EQ("()", property->getNodeDefaultStringValue());
  EXPECT_EQ("()", property->getEdgeDefaultStringValue());
  property->setNodeDefaultValue(A);
  property->setEdgeDefaultValue(C);
  EXPECT_EQ("((1,2,3))", property->getNodeDefaultStringValue());
  EXPECT_EQ("((7,8,9))", property->getEdgeDefaultStringValue());
  // No node of the graph has this id; reading it gives the current node default and does not fail.
  const node outside(1000);
  EXPECT_EQ("((1,2,3))", property->getNodeStringValue(outside));
  // Neither the getters nor the two default setters above notify the observer.
  EXPECT_TRUE(events().empty());
}

TEST_F(CoordVectorPropertyForms, ElementStringSettersNotifyAroundTheWrite) {
  // Blanks before the list and text after its closing parenthesis are accepted; the bad texts
  // further down fail inside the list or lack one.
  EXPECT_TRUE(property->setNodeStringValue(n0, " ((1,2,3)) trailing text"));
  EXPECT_TRUE(property->setEdgeStringValue(e0, "((7,8,9))"));
  EXPECT_EQ(A, property->getNodeValue(n0));
  EXPECT_EQ(C, property->getEdgeValue(e0));
  // The helpers return event sequences that are joined with +, so the comparison covers the order
  // and number of the notifications as well as their kind.
  EXPECT_EQ(nodeWrite(n0.id) + edgeWrite(e0.id), events());
}

TEST_F(CoordVectorPropertyForms, AllStringSettersWriteEveryElement) {
  EXPECT_TRUE(property->setAllNodeStringValue("((1,2,3))"));
  EXPECT_TRUE(property->setAllEdgeStringValue("((7,8,9))"));
  for (node n : graph->nodeList())
    EXPECT_EQ(A, property->getNodeValue(n));
  for (edge e : graph->edgeList())
    EXPECT_EQ(C, property->getEdgeValue(e));
  // The all-elements form replaces the default and drops the values elements held of their own,
  // which is why n1, set to B by the fixture, no longer counts as non-default.
  EXPECT_EQ(A, property->getNodeDefaultValue());
  EXPECT_EQ(C, property->getEdgeDefaultValue());
  EXPECT_EQ(0u, property->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ(allNodesWrite() + allEdgesWrite(), events());
}

TEST_F(CoordVectorPropertyForms, GraphStringSettersWriteTheGraphsElementsOneByOne) {
  qvl::Graph* sub = graph->addSubGraph();
  sub->addNode(n2);
  // Adding e0 to the subgraph brings in its ends n0 and n1, so the subgraph then holds all three
  // nodes but just one of the two edges.
  sub->addEdge(e0);
  EXPECT_TRUE(property->setAllNodeStringValue("((1,2,3))", sub));
  // Overwrites the A that the line above gave to the same nodes, so C is what remains.
  EXPECT_TRUE(property->setStringValueToGraphNodes("((7,8,9))", graph.get()));
  EXPECT_TRUE(property->setAllEdgeStringValue("((1,2,3))", sub));
  EXPECT_TRUE(property->setStringValueToGraphEdges("((7,8,9))", sub));
  EXPECT_EQ(C, property->getNodeValue(n0));
  EXPECT_EQ(C, property->getNodeValue(n2));
  EXPECT_EQ(C, property->getEdgeValue(e0));
  // e1 is not in the subgraph, so the edge setters pass it by and it keeps B.
  EXPECT_EQ(B, property->getEdgeValue(e1));
  EXPECT_TRUE(property->getNodeDefaultValue().empty()) << "the graph forms leave the default";
  // sub's nodes are n2 and the ends of e0 it adopted, in that order.
  std::vector<RecordedEvent> expected;
  // The expected sequence has eight writes: three nodes in the subgraph's order, the same three in
  // the graph's order, then e0 twice. An element is notified again even if an earlier call already
  // wrote it.
  for (node n : sub->nodeList())
    expected = expected + nodeWrite(n.id);
  for (node n : graph->nodeList())
    expected = expected + nodeWrite(n.id);
  expected = expected + edgeWrite(e0.id) + edgeWrite(e0.id);
  EXPECT_EQ(expected, events());
}

TEST_F(CoordVectorPropertyForms, GraphStringSettersIgnoreAForeignGraph) {
  std::unique_ptr<qvl::Graph> foreign(qvl::newGraph());
  foreign->addNode();
  const std::string before = snapshot();
  // The result is true although nothing is written: it says that the text was parsed, not that an
  // element changed.
  EXPECT_TRUE(property->setAllNodeStringValue("((1,2,3))", foreign.get()));
  EXPECT_TRUE(property->setStringValueToGraphEdges("((1,2,3))", foreign.get()));
  EXPECT_EQ(before, snapshot());
  EXPECT_TRUE(events().empty());
}

TEST_F(CoordVectorPropertyForms, DefaultStringSettersKeepEveryElementsValue) {
  EXPECT_TRUE(property->setNodeDefaultStringValue("((1,2,3))"));
  EXPECT_TRUE(property->setEdgeDefaultStringValue("((7,8,9))"));
  EXPECT_EQ(A, property->getNodeDefaultValue());
  EXPECT_EQ(C, property->getEdgeDefaultValue());
  // n0 had no value of its own and read the old default. It still reads the empty list, although
  // the default is now A, while an id outside the graph follows the new default.
  EXPECT_TRUE(property->getNodeValue(n0).empty());
  EXPECT_EQ(B, property->getNodeValue(n1));
  EXPECT_TRUE(property->getEdgeValue(e0).empty());
  EXPECT_EQ(A, property->getNodeValue(node(1000)));
  EXPECT_TRUE(events().empty()) << "default changes notify nothing";
}

TEST_F(CoordVectorPropertyForms, VectorSettersTakeTheCallersDelimiters) {
  // The three characters are the opening, the separator and the closing of the list; the
  // coordinates keep their own parentheses and commas.
  EXPECT_TRUE(property->setNodeStringValueAsVector(n0, "[(1,2,3); (7,8,9)]", '[', ';', ']'));
  // Zero for the opening and closing characters means that the list has none, so a bare coordinate
  // is a list of one.
  EXPECT_TRUE(property->setEdgeStringValueAsVector(e0, "(1,2,3)", 0, ',', 0));
  EXPECT_EQ(CoordList({Coord(1, 2, 3), Coord(7, 8, 9)}), property->getNodeValue(n0));
  EXPECT_EQ(A, property->getEdgeValue(e0));
  EXPECT_EQ(nodeWrite(n0.id) + edgeWrite(e0.id), events());
}

// Rows print as their names.
using qvl::test::PrintTo;

// Every text setter, called with a text and the property's graph.
struct TextSetter {
  const char* name;
  // One signature serves the whole table. A row ignores the arguments its setter does not take,
  // and the ones that write a single element use the given node or edge.
  std::function<bool(CoordVectorProperty&, const std::string&, const qvl::Graph*, node, edge)> call;
};

const TextSetter kTextSetters[] = {
    {"setNodeStringValue",
     [](auto& p, auto& s, auto*, node n, edge) { return p.setNodeStringValue(n, s); }},
    {"setEdgeStringValue",
     [](auto& p, auto& s, auto*, node, edge e) { return p.setEdgeStringValue(e, s); }},
    {"setNodeDefaultStringValue",
     [](auto& p, auto& s, auto*, node, edge) { return p.setNodeDefaultStringValue(s); }},
    {"setEdgeDefaultStringValue",
     [](auto& p, auto& s, auto*, node, edge) { return p.setEdgeDefaultStringValue(s); }},
    {"setAllNodeStringValue",
     [](auto& p, auto& s, auto*, node, edge) { return p.setAllNodeStringValue(s); }},
    {"setAllEdgeStringValue",
     [](auto& p, auto& s, auto*, node, edge) { return p.setAllEdgeStringValue(s); }},
    {"setAllNodeStringValueOfGraph",
     [](auto& p, auto& s, auto* g, node, edge) { return p.setAllNodeStringValue(s, g); }},
    {"setAllEdgeStringValueOfGraph",
     [](auto& p, auto& s, auto* g, node, edge) { return p.setAllEdgeStringValue(s, g); }},
    {"setStringValueToGraphNodes",
     [](auto& p, auto& s, auto* g, node, edge) { return p.setStringValueToGraphNodes(s, g); }},
    {"setStringValueToGraphEdges",
     [](auto& p, auto& s, auto* g, node, edge) { return p.setStringValueToGraphEdges(s, g); }},
    {"setNodeStringValueAsVector",
     [](auto& p, auto& s, auto*, node n, edge) {
       // These delimiters match the plain text form, so the same good and bad texts apply to this
       // row as to the others.
       return p.setNodeStringValueAsVector(n, s, '(', ',', ')');
     }},
    {"setEdgeStringValueAsVector",
     [](auto& p, auto& s, auto*, node, edge e) {
       return p.setEdgeStringValueAsVector(e, s, '(', ',', ')');
     }},
};

// The texts are, in order: empty, blank, a coordinate without the list's parentheses, a missing
// closing parenthesis, a dangling comma, a wrong separator, a coordinate with two components, and
// two coordinates with no separator.
const char* const kBadTexts[] = {"",           "   ",
                                 "(1,2,3)",    "((1,2,3)",
                                 "((1,2,3),)", "((1,2,3);(4,5,6))",
                                 "((1,2))",    "((1,2,3)(4,5,6))"};

class TextSetterTest : public CoordVectorPropertyForms,
                       public ::testing::WithParamInterface<TextSetter> {};

TEST_P(TextSetterTest, ABadTextChangesNothingAndNotifiesNothing) {
  // Taken once before the loop: the texts are tried one after another on the same property, so a
  // change left by one of them would also show in the following rounds.
  const std::string before = snapshot();
  for (const char* text : kBadTexts) {
    EXPECT_FALSE(GetParam().call(*property, text, graph.get(), n0, e0)) << text;
    EXPECT_EQ(before, snapshot()) << text;
  }
  EXPECT_TRUE(events().empty());
  // A rejected text is reported through the return value alone; nothing goes to the error or
  // warning stream.
  EXPECT_EQ("", errors.str());
  EXPECT_EQ("", warnings.str());
}

TEST_P(TextSetterTest, AGoodTextIsTaken) {
  EXPECT_TRUE(GetParam().call(*property, "((1,2,3))", graph.get(), n0, e0));
  const std::string text = snapshot();
  // The fixture's snapshot does not contain this text, so finding it proves a write, whether it
  // went to an element, to several or to a default.
  EXPECT_NE(std::string::npos, text.find("((1,2,3))")) << text;
}

INSTANTIATE_TEST_SUITE_P(Setters, TextSetterTest, ::testing::ValuesIn(kTextSetters),
                         qvl::test::RowName());

// A derived property whose element and all-values setters count their calls:
// the text and holder setters reach them through the virtual interface.
class CountingProperty : public CoordVectorProperty {
public:
  using CoordVectorProperty::CoordVectorProperty;
  using CoordVectorProperty::setAllEdgeValue;
  using CoordVectorProperty::setAllNodeValue;
  // Counts and then forwards with a qualified call. An unqualified call would dispatch back to
  // this override and recurse without end.
  void setNodeValue(const node n, const CoordList& v) override {
    ++nodeWrites;
    CoordVectorProperty::setNodeValue(n, v);
  }
  void setEdgeValue(const edge e, const CoordList& v) override {
    ++edgeWrites;
    CoordVectorProperty::setEdgeValue(e, v);
  }
  // Declaring this override would by itself hide base overloads of the same name; the
  // using-declarations at the top of the class keep them callable.
  void setAllNodeValue(const CoordList& v) override {
    ++allWrites;
    CoordVectorProperty::setAllNodeValue(v);
  }
  void setAllEdgeValue(const CoordList& v) override {
    ++allWrites;
    CoordVectorProperty::setAllEdgeValue(v);
  }
  void setValueToGraphNodes(const CoordList& v, const qvl::Graph* g) override {
    ++graphWrites;
    CoordVectorProperty::setValueToGraphNodes(v, g);
  }
  void setValueToGraphEdges(const CoordList& v, const qvl::Graph* g) override {
    ++graphWrites;
    CoordVectorProperty::setValueToGraphEdges(v, g);
  }
  void setNodeDefaultValue(const CoordList& v) override {
    ++defaultWrites;
    CoordVectorProperty::setNodeDefaultValue(v);
  }
  void setEdgeDefaultValue(const CoordList& v) override {
    ++defaultWrites;
    CoordVectorProperty::setEdgeDefaultValue(v);
  }
  // Nodes and edges are counted apart for single elements. The other three counters are shared by
  // the node and the edge setter.
  int nodeWrites = 0, edgeWrites = 0, allWrites = 0, graphWrites = 0, defaultWrites = 0;
};

TEST(CoordVectorPropertyOverrides, TextAndHolderSettersCallTheVirtualSetters) {
  std::unique_ptr<qvl::Graph> graph(qvl::newGraph());
  const node n = graph->addNode();
  const edge e = graph->addEdge(n, graph->addNode());
  // Built directly on the graph and declared after it, so the property is destroyed first.
  CountingProperty property(graph.get(), "counted");
  ASSERT_TRUE(property.setNodeStringValue(n, "((1,2,3))"));
  ASSERT_TRUE(property.setNodeStringValueAsVector(n, "[(1,2,3)]", '[', ',', ']'));
  const Holder holder(A);
  property.setNodeDataMemValue(n, &holder);
  // One call each from the string, the vector and the holder setter. A setter that wrote to
  // storage directly would leave the count short.
  EXPECT_EQ(3, property.nodeWrites);
  ASSERT_TRUE(property.setEdgeStringValue(e, "((1,2,3))"));
  ASSERT_TRUE(property.setEdgeStringValueAsVector(e, "(1,2,3)", 0, ',', 0));
  property.setEdgeDataMemValue(e, &holder);
  EXPECT_EQ(3, property.edgeWrites);
  ASSERT_TRUE(property.setAllNodeStringValue("()"));
  ASSERT_TRUE(property.setAllEdgeStringValue("()"));
  property.setAllNodeDataMemValue(&holder);
  property.setAllEdgeDataMemValue(&holder);
  // Two text calls and two holder calls, each reaching the all-values setter exactly once.
  EXPECT_EQ(4, property.allWrites);
  ASSERT_TRUE(property.setAllNodeStringValue("()", graph.get()));
  ASSERT_TRUE(property.setAllEdgeStringValue("()", graph.get()));
  // Given a graph, the setAll text forms go to the graph setters and leave allWrites as it was.
  EXPECT_EQ(2, property.graphWrites);
  ASSERT_TRUE(property.setNodeDefaultStringValue("((1,2,3))"));
  ASSERT_TRUE(property.setEdgeDefaultStringValue("((1,2,3))"));
  EXPECT_EQ(2, property.defaultWrites);
}

// --------------------------------------------------------------------- holders

TEST_F(CoordVectorPropertyForms, HoldersAreNewCopiesOwnedByTheCaller) {
  // The getters return raw pointers that the caller has to delete, hence the unique_ptr around
  // each result.
  std::unique_ptr<DataMem> ownValue(property->getNodeDataMemValue(n1));
  std::unique_ptr<DataMem> defaultValued(property->getNodeDataMemValue(n0));
  std::unique_ptr<DataMem> edgeValue(property->getEdgeDataMemValue(e1));
  // The property changes after the holders were taken, so a holder that referred to its storage
  // would now show C.
  property->setNodeValue(n1, C);
  property->setEdgeValue(e1, C);
  ASSERT_NE(nullptr, dynamic_cast<Holder*>(ownValue.get()));
  EXPECT_EQ(B, dynamic_cast<Holder*>(ownValue.get())->value) << "a copy, not a view";
  EXPECT_TRUE(dynamic_cast<Holder*>(defaultValued.get())->value.empty());
  EXPECT_EQ(B, dynamic_cast<Holder*>(edgeValue.get())->value);
}

TEST_F(CoordVectorPropertyForms, NonDefaultHoldersAreNullForDefaultValuedElements) {
  EXPECT_EQ(nullptr, property->getNonDefaultDataMemValue(n0));
  EXPECT_EQ(nullptr, property->getNonDefaultDataMemValue(e0));
  // An id outside the graph counts as default-valued and also gives null.
  EXPECT_EQ(nullptr, property->getNonDefaultDataMemValue(node(1000)));
  std::unique_ptr<DataMem> node1(property->getNonDefaultDataMemValue(n1));
  std::unique_ptr<DataMem> edge1(property->getNonDefaultDataMemValue(e1));
  ASSERT_NE(nullptr, node1);
  ASSERT_NE(nullptr, edge1);
  EXPECT_EQ(B, dynamic_cast<Holder*>(node1.get())->value);
  EXPECT_EQ(B, dynamic_cast<Holder*>(edge1.get())->value);
  // Storing a value equal to the default removes the element's own entry, so the holder getter
  // returns null from here on.
  property->setNodeValue(n1, property->getNodeDefaultValue());
  EXPECT_EQ(nullptr, property->getNonDefaultDataMemValue(n1)) << "writing the default erases";
}

TEST_F(CoordVectorPropertyForms, DefaultHoldersCopyTheDefaults) {
  property->setNodeDefaultValue(A);
  property->setEdgeDefaultValue(C);
  std::unique_ptr<DataMem> nodeDefault(property->getNodeDefaultDataMemValue());
  std::unique_ptr<DataMem> edgeDefault(property->getEdgeDefaultDataMemValue());
  EXPECT_EQ(A, dynamic_cast<Holder*>(nodeDefault.get())->value);
  EXPECT_EQ(C, dynamic_cast<Holder*>(edgeDefault.get())->value);
}

TEST_F(CoordVectorPropertyForms, HolderSettersWriteTheHeldValueWithNotifications) {
  // One const holder serves all four setters, and its value is compared at the end to show that
  // none of them moved it out.
  const Holder holder(C);
  property->setNodeDataMemValue(n0, &holder);
  property->setEdgeDataMemValue(e0, &holder);
  EXPECT_EQ(C, property->getNodeValue(n0));
  EXPECT_EQ(C, property->getEdgeValue(e0));
  property->setAllNodeDataMemValue(&holder);
  property->setAllEdgeDataMemValue(&holder);
  // n1 held B before, so this shows that the all-nodes setter replaces own values too.
  EXPECT_EQ(C, property->getNodeValue(n1));
  EXPECT_EQ(C, property->getNodeDefaultValue());
  EXPECT_EQ(C, property->getEdgeDefaultValue());
  EXPECT_EQ(C, holder.value) << "the holder stays the caller's, untouched";
  EXPECT_EQ(nodeWrite(n0.id) + edgeWrite(e0.id) + allNodesWrite() + allEdgesWrite(), events());
}

// --------------------------------------------------------------- binary forms

TEST_F(CoordVectorPropertyForms, WritersWriteTheBinaryFormOfWhatEachElementReads) {
  // Makes A the node default as well, so n0 is written as A without holding a value. The edges are
  // left alone: e0 reads the empty default and e1 its own B.
  property->setAllNodeValue(A);
  property->setNodeValue(n1, B);
  std::ostringstream os;
  property->writeNodeValue(os, n0);
  property->writeNodeValue(os, n1);
  property->writeNodeDefaultValue(os);
  property->writeEdgeValue(os, e0);
  property->writeEdgeValue(os, e1);
  property->writeEdgeDefaultValue(os);
  EXPECT_EQ(binary(A) + binary(B) + binary(A) + binary({}) + binary(B) + binary({}), os.str());
  // Lists have no common length, 16 bytes for A against 28 for B, and both size getters are
  // expected to answer 0.
  EXPECT_EQ(0u, property->nodeValueSize());
  EXPECT_EQ(0u, property->edgeValueSize());
}

TEST_F(CoordVectorPropertyForms, ElementReadersStoreTheValueWithoutNotifying) {
  // Three values in one stream: a reader has to consume exactly its own bytes, or the next one
  // starts in the wrong place.
  std::istringstream is(binary(C) + binary(A) + binary({}));
  EXPECT_TRUE(property->readNodeValue(is, n0));
  EXPECT_TRUE(property->readEdgeValue(is, e0));
  EXPECT_TRUE(property->readNodeValue(is, n1));
  EXPECT_EQ(C, property->getNodeValue(n0));
  EXPECT_EQ(A, property->getEdgeValue(e0));
  // n1 held B. The empty list read here equals the node default, so its entry is erased instead of
  // being stored as a copy.
  EXPECT_TRUE(property->getNodeValue(n1).empty());
  EXPECT_EQ(nullptr, property->getNonDefaultDataMemValue(n1)) << "the default read erases";
  EXPECT_TRUE(events().empty());
}

TEST_F(CoordVectorPropertyForms, DefaultReadersGiveEveryElementTheNewDefault) {
  std::istringstream is(binary(A) + binary(C));
  EXPECT_TRUE(property->readNodeDefaultValue(is));
  EXPECT_TRUE(property->readEdgeDefaultValue(is));
  // Unlike setNodeDefaultStringValue, which preserves what elements read, the binary default
  // reader discards own values: n1 loses its B and reads A.
  for (node n : graph->nodeList())
    EXPECT_EQ(A, property->getNodeValue(n));
  for (edge e : graph->edgeList())
    EXPECT_EQ(C, property->getEdgeValue(e));
  EXPECT_EQ(A, property->getNodeValue(node(1000)));
  EXPECT_EQ(A, property->getNodeDefaultValue());
  EXPECT_EQ(C, property->getEdgeDefaultValue());
  EXPECT_EQ(0u, property->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ(0u, property->numberOfNonDefaultValuatedEdges());
  EXPECT_TRUE(events().empty());
}

// Every binary reader, given the stream, a default-valued node, a node with a
// value of its own and a default-valued edge.
struct BinaryReader {
  const char* name;
  // The two nodes are told apart by position: first the default-valued one, then the one with its
  // own value.
  std::function<bool(CoordVectorProperty&, std::istream&, node, node, edge)> call;
};

// The node reader has two rows because a failed read could do harm in two ways: lose the value an
// element holds, or leave an entry on an element that had none.
const BinaryReader kBinaryReaders[] = {
    {"readNodeValueOfOwnValuedNode",
     [](auto& p, auto& is, node, node own, edge) { return p.readNodeValue(is, own); }},
    {"readNodeValueOfDefaultValuedNode",
     [](auto& p, auto& is, node n, node, edge) { return p.readNodeValue(is, n); }},
    {"readEdgeValue", [](auto& p, auto& is, node, node, edge e) { return p.readEdgeValue(is, e); }},
    {"readNodeDefaultValue",
     [](auto& p, auto& is, node, node, edge) { return p.readNodeDefaultValue(is); }},
    {"readEdgeDefaultValue",
     [](auto& p, auto& is, node, node, edge) { return p.readEdgeDefaultValue(is); }},
};

class BinaryReaderTest : public CoordVectorPropertyForms,
                         public ::testing::WithParamInterface<BinaryReader> {};

TEST_P(BinaryReaderTest, ATruncatedStreamChangesNothing) {
  const std::string whole = binary({Coord(1, 2, 3), Coord(4, 5, 6), Coord(7, 8, 9)});
  const std::string before = snapshot();
  // The whole form is 4 + 3 * 12 = 40 bytes, so the lengths 0 to 39 are tried. They include cuts
  // within the count, within a coordinate and exactly between two coordinates.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::istringstream is(whole.substr(0, length));
    EXPECT_FALSE(GetParam().call(*property, is, n0, n1, e0)) << length << " bytes";
    EXPECT_EQ(before, snapshot()) << length << " bytes";
  }
  EXPECT_TRUE(events().empty());
}

TEST_P(BinaryReaderTest, ACountTheStreamCannotBackFails) {
  const std::string before = snapshot();
  // The count says two coordinates, but the 16 bytes kept hold just the count and the first one.
  std::istringstream shortOfOne(binary(B).substr(0, 4 + 12));
  EXPECT_FALSE(GetParam().call(*property, shortOfOne, n0, n1, e0));
  // A count of four 0xFF bytes is 4294967295 when read as unsigned, with 16 bytes behind it.
  // Reserving memory for that many coordinates before checking the stream would ask for about 51
  // GB.
  std::istringstream damaged(std::string(4, '\xFF') + binary(A));
  EXPECT_FALSE(GetParam().call(*property, damaged, n0, n1, e0));
  std::istringstream atEnd("");
  EXPECT_FALSE(GetParam().call(*property, atEnd, n0, n1, e0));
  EXPECT_EQ(before, snapshot());
}

TEST_P(BinaryReaderTest, ACompleteStreamIsRead) {
  std::istringstream is(binary(C));
  EXPECT_TRUE(GetParam().call(*property, is, n0, n1, e0));
  // C appears nowhere in the fixture, so finding its text proves that the reader stored it.
  EXPECT_NE(std::string::npos, snapshot().find("((7,8,9))"));
  EXPECT_TRUE(events().empty());
}

INSTANTIATE_TEST_SUITE_P(Readers, BinaryReaderTest, ::testing::ValuesIn(kBinaryReaders),
                         qvl::test::RowName());

// A property written element by element and read back into another gives the
// same values, bit for bit.
TEST_F(CoordVectorPropertyForms, BinaryFormsRoundTripThroughAnotherProperty) {
  // 0.1f has no exact binary value, -0.0f compares equal to 0 and 1e-40f is a subnormal number.
  // They expose a loss through text, a dropped sign and a flush to zero.
  property->setNodeValue(n2, {Coord(0.1f, -0.0f, 1e-40f)});
  // n0 keeps reading the empty list after this change, so the copy has to receive that list as a
  // value different from its default.
  property->setNodeDefaultValue(C);
  std::ostringstream os;
  property->writeNodeDefaultValue(os);
  for (node n : graph->nodeList())
    property->writeNodeValue(os, n);
  CoordVectorProperty copy(graph.get(), "copy");
  std::istringstream is(os.str());
  // The default has to be read first, in the order it was written. Reading it later would erase
  // the node values already restored.
  ASSERT_TRUE(copy.readNodeDefaultValue(is));
  for (node n : graph->nodeList())
    ASSERT_TRUE(copy.readNodeValue(is, n));
  // Compares the binary forms because == on floats would accept 0 in place of -0.
  for (node n : graph->nodeList())
    EXPECT_EQ(binary(property->getNodeValue(n)), binary(copy.getNodeValue(n)));
  EXPECT_EQ(C, copy.getNodeDefaultValue());
}

} // namespace
