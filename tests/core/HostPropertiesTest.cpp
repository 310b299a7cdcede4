// SPDX-License-Identifier: Apache-2.0
// The host's properties, each an instance of the property template over the
// traits of its kind: defaults, reads through the container, prototypes and
// type names, over every kind at once.
#include <quorvel/ColorProperty.h>
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/LayoutProperty.h>
#include <quorvel/SizeProperty.h>
#include <quorvel/StringProperty.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::edge;
using qvl::Graph;
using qvl::node;

// Per property class: its type name, the defaults a new one reads, and a node
// and an edge value that differ from them.
template <typename PROPERTY>
struct Kind;

// The samples differ from the defaults and from each other, so a read that returned the default,
// or mixed up nodes and edges, would show.
template <>
struct Kind<qvl::DoubleProperty> {
  static constexpr const char* name = "double";
  static double nodeDefault() { return 0; }
  static double edgeDefault() { return 0; }
  static double nodeSample() { return 2.5; }
  static double edgeSample() { return -1; }
};
template <>
struct Kind<qvl::ColorProperty> {
  static constexpr const char* name = "color";
  static Color nodeDefault() { return Color(0, 0, 0, 255); }
  static Color edgeDefault() { return Color(0, 0, 0, 255); }
  static Color nodeSample() { return Color(255, 0, 0, 128); }
  static Color edgeSample() { return Color(1, 2, 3, 4); }
};
template <>
struct Kind<qvl::StringProperty> {
  static constexpr const char* name = "string";
  static std::string nodeDefault() { return ""; }
  static std::string edgeDefault() { return ""; }
  static std::string nodeSample() { return "texture.png"; }
  static std::string edgeSample() { return "label"; }
};
// Nodes and edges have different value types here, one coordinate against a list. Tests must
// therefore take the node and edge functions separately and never assume a shared type.
template <>
struct Kind<qvl::LayoutProperty> {
  static constexpr const char* name = "layout";
  static Coord nodeDefault() { return Coord(0, 0, 0); }
  static CoordList edgeDefault() { return {}; }
  static Coord nodeSample() { return Coord(1, -2, 3); }
  static CoordList edgeSample() { return {Coord(1, 1, 0), Coord(2, 0, 0)}; }
};
// The default is 1 in each direction, not zero, so a property that merely zeroed its values would
// fail for this kind.
template <>
struct Kind<qvl::SizeProperty> {
  static constexpr const char* name = "size";
  static Coord nodeDefault() { return Coord(1, 1, 1); }
  static Coord edgeDefault() { return Coord(1, 1, 1); }
  static Coord nodeSample() { return Coord(2, 3, 0.5f); }
  static Coord edgeSample() { return Coord(0.1f, 0.1f, 0.1f); }
};
template <>
struct Kind<qvl::CoordVectorProperty> {
  static constexpr const char* name = "coords";
  static CoordList nodeDefault() { return {}; }
  static CoordList edgeDefault() { return {}; }
  static CoordList nodeSample() { return {Coord(0, 0, 0), Coord(1, 0, 0), Coord(0, 1, 0)}; }
  static CoordList edgeSample() { return {Coord(5, 5, 5)}; }
};

// Runs each test on a small graph of two nodes joined by one edge, with a fresh local property of
// the kind under test.
template <typename PROPERTY>
class HostPropertyTest : public ::testing::Test {
protected:
  using K = Kind<PROPERTY>;

  // Members are initialized in the order they are declared, whatever the order written here. The
  // graph has to come first, and both nodes before the edge that joins them.
  HostPropertyTest()
      : graph(qvl::newGraph()), a(graph->addNode()), b(graph->addNode()), e(graph->addEdge(a, b)),
        property(graph->getLocalProperty<PROPERTY>("p")) {}

  std::unique_ptr<Graph> graph;
  node a, b;
  edge e;
  // Owned by the graph, so it is not deleted here.
  PROPERTY* property;
};

using HostProperties =
    ::testing::Types<qvl::DoubleProperty, qvl::ColorProperty, qvl::StringProperty,
                     qvl::LayoutProperty, qvl::SizeProperty, qvl::CoordVectorProperty>;
// Each test below is instantiated once per listed type. A new kind needs a Kind specialization as
// well as an entry in the list.
TYPED_TEST_SUITE(HostPropertyTest, HostProperties);

TYPED_TEST(HostPropertyTest, NewPropertyReadsTheKindsDefaults) {
  using K = Kind<TypeParam>;
  // The fixture is a base class that depends on the type parameter, so its members are found only
  // through this->.
  EXPECT_EQ(this->property->getTypename(), K::name);
  EXPECT_EQ(this->property->getNodeValue(this->a), K::nodeDefault());
  EXPECT_EQ(this->property->getEdgeValue(this->e), K::edgeDefault());
  EXPECT_EQ(this->property->getNodeDefaultValue(), K::nodeDefault());
  EXPECT_EQ(this->property->getEdgeDefaultValue(), K::edgeDefault());
}

TYPED_TEST(HostPropertyTest, ReadsAreTheContainersOwnValues) {
  using K = Kind<TypeParam>;
  using NodeValue = typename TypeParam::NodeValue;
  using Read = decltype(this->property->getNodeValue(this->a));
  // Inline kinds are read by value, the others by reference to the held value.
  constexpr bool inlineKind = std::is_same_v<NodeValue, double> || std::is_same_v<NodeValue, Color>;
  // Fails the build, not the run, if a kind changes between reading by value and by reference.
  static_assert(std::is_reference_v<Read> != inlineKind, "reads follow the kind's storage");

  // Only b is written, so a must go on reading the default.
  this->property->setNodeValue(this->b, K::nodeSample());
  this->property->setEdgeValue(this->e, K::edgeSample());
  EXPECT_EQ(this->property->getNodeValue(this->b), K::nodeSample());
  EXPECT_EQ(this->property->getEdgeValue(this->e), K::edgeSample());
  EXPECT_EQ(this->property->getNodeValue(this->a), K::nodeDefault());
  if constexpr (!inlineKind) {
    // The held value itself, which other writes do not move.
    const auto* held = &this->property->getNodeValue(this->b);
    // Id 500 is not in the graph, but the property stores a value for it all the same. The far-off
    // id puts the container to the test: b's value must keep its address.
    this->property->setNodeValue(node(500), K::nodeSample());
    EXPECT_EQ(&this->property->getNodeValue(this->b), held);
    // Takes the extra entry out again, so that the steps below deal with a and b alone.
    this->property->erase(node(500));
  }

  // A new default does not change what existing nodes read: a keeps the old default and b its
  // sample. The sample is now the default, so of the two values just one differs from it, hence
  // the count of 1.
  this->property->setNodeDefaultValue(K::nodeSample());
  EXPECT_EQ(this->property->getNodeValue(this->a), K::nodeDefault());
  EXPECT_EQ(this->property->getNodeValue(this->b), K::nodeSample());
  EXPECT_EQ(this->property->numberOfNonDefaultValuatedNodes(), 1u);
}

TYPED_TEST(HostPropertyTest, TextFormsGoThroughTheKindsTraits) {
  using K = Kind<TypeParam>;
  this->property->setNodeValue(this->a, K::nodeSample());
  const std::string text = this->property->getNodeStringValue(this->a);
  // Round trip: the text written for a is parsed into b. Both the value and the text it gives
  // again must match; the text is printed if parsing fails.
  ASSERT_TRUE(this->property->setNodeStringValue(this->b, text)) << text;
  EXPECT_EQ(this->property->getNodeValue(this->b), K::nodeSample());
  EXPECT_EQ(this->property->getNodeStringValue(this->b), text);
}

TYPED_TEST(HostPropertyTest, PrototypeIsALocalPropertyOfTheSameKindWithTheDefaults) {
  using K = Kind<TypeParam>;
  this->property->setAllNodeValue(K::nodeSample());
  this->property->setAllEdgeValue(K::edgeSample());
  // Gives a a value that differs from the new default. The prototype must take over the defaults
  // but not this value.
  this->property->setNodeValue(this->a, K::nodeDefault());
  std::unique_ptr<Graph> other(qvl::newGraph());
  const node n = other->addNode();

  qvl::PropertyInterface* clone = this->property->clonePrototype(other.get(), "copy");
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(other->findProperty("copy"), clone);
  auto* typed = dynamic_cast<TypeParam*>(clone);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getGraph(), other.get());
  EXPECT_EQ(typed->getName(), "copy");
  // The node n has id 0 in its graph, just as a has in the first one. Had the node values been
  // copied, n would read the kind's own default instead of the sample.
  EXPECT_EQ(typed->getNodeValue(n), K::nodeSample());
  EXPECT_EQ(typed->getEdgeDefaultValue(), K::edgeSample());
  EXPECT_EQ(typed->numberOfNonDefaultValuatedNodes(), 0u);
  // A second call with the same name and kind returns the existing property rather than replacing
  // it, so clone stays valid.
  EXPECT_EQ(this->property->clonePrototype(other.get(), "copy"), clone);

  EXPECT_EQ(this->property->clonePrototype(nullptr, "copy"), nullptr);
  using OtherKind = std::conditional_t<std::is_same_v<TypeParam, qvl::StringProperty>,
                                       qvl::DoubleProperty, qvl::StringProperty>;
  // The name is now held by a property of another kind: double when strings are under test, string
  // otherwise. Cloning onto it must give null and leave that property attached.
  OtherKind* taken = other->getLocalProperty<OtherKind>("taken");
  EXPECT_EQ(this->property->clonePrototype(other.get(), "taken"), nullptr);
  EXPECT_EQ(other->findProperty("taken"), taken);
}

} // namespace
