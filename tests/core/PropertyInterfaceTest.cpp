// SPDX-License-Identifier: Apache-2.0
// The notifications every property sends its observers around value writes.
#include <quorvel/DoubleProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/PropertyInterface.h>

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvl::PropertyEvent;

// What one observer saw of one event, and who it was.
struct Seen {
  std::string observer;
  // Compared by address, so an equal entry means the very same property object sent the event, not
  // one with the same name.
  qvl::PropertyInterface* property;
  PropertyEvent::PropertyEventType type;
  unsigned int node;
  unsigned int edge;

  // Compares member by member, which lets one comparison of whole logs check sender, kind, ids,
  // count and order together.
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
// entries. The property pointer is left out of the text.
void PrintTo(const Seen& seen, std::ostream* os) {
  *os << seen.observer << " saw kind " << seen.type << " on node " << seen.node << ", edge "
      << seen.edge;
}

class Recorder : public qvl::Observable {
public:
  // The log is kept by reference and shared between recorders, so it must outlive them. Sharing it
  // is what makes the order of delivery across observers visible.
  Recorder(std::string name, std::vector<Seen>& log) : name(std::move(name)), log(log) {}

  void treatEvent(const qvl::Event& event) override {
    const auto* propertyEvent = dynamic_cast<const PropertyEvent*>(&event);
    // A failed assertion returns from this void method, so the null pointer is not dereferenced
    // below.
    ASSERT_NE(propertyEvent, nullptr) << "a property sends property events";
    log.push_back({name, propertyEvent->getProperty(), propertyEvent->getType(),
                   propertyEvent->getNode().id, propertyEvent->getEdge().id});
  }

private:
  std::string name;
  std::vector<Seen>& log;
};

// The id expected on the side an event does not concern: a node event carries it as edge id, an
// "all values" event carries it as both.
constexpr unsigned int kNone = UINT_MAX;

// Rows print as their names.
using qvl::test::PrintTo;

struct NotificationCase {
  const char* name;
  // Wraps notifiers of different names and parameters in one signature, so a single test body can
  // run every row.
  std::function<void(qvl::PropertyInterface&)> notify;
  PropertyEvent::PropertyEventType type;
  unsigned int node;
  unsigned int edge;
};

// The ids 3, 4, 5 and 6 differ from row to row, so an id landing on the wrong side or in the wrong
// event shows up. The fixture adds just one node, so these rows test the announcement alone and
// write no value.
const NotificationCase kNotificationCases[] = {
    {"BeforeNode", [](qvl::PropertyInterface& p) { p.notifyBeforeSetNodeValue(qvl::node(3)); },
     PropertyEvent::PROPERTY_BEFORE_SET_NODE_VALUE, 3, kNone},
    {"AfterNode", [](qvl::PropertyInterface& p) { p.notifyAfterSetNodeValue(qvl::node(4)); },
     PropertyEvent::PROPERTY_AFTER_SET_NODE_VALUE, 4, kNone},
    {"BeforeEdge", [](qvl::PropertyInterface& p) { p.notifyBeforeSetEdgeValue(qvl::edge(5)); },
     PropertyEvent::PROPERTY_BEFORE_SET_EDGE_VALUE, kNone, 5},
    {"AfterEdge", [](qvl::PropertyInterface& p) { p.notifyAfterSetEdgeValue(qvl::edge(6)); },
     PropertyEvent::PROPERTY_AFTER_SET_EDGE_VALUE, kNone, 6},
    {"BeforeAllNodes", [](qvl::PropertyInterface& p) { p.notifyBeforeSetAllNodeValue(); },
     PropertyEvent::PROPERTY_BEFORE_SET_ALL_NODE_VALUE, kNone, kNone},
    {"AfterAllNodes", [](qvl::PropertyInterface& p) { p.notifyAfterSetAllNodeValue(); },
     PropertyEvent::PROPERTY_AFTER_SET_ALL_NODE_VALUE, kNone, kNone},
    {"BeforeAllEdges", [](qvl::PropertyInterface& p) { p.notifyBeforeSetAllEdgeValue(); },
     PropertyEvent::PROPERTY_BEFORE_SET_ALL_EDGE_VALUE, kNone, kNone},
    {"AfterAllEdges", [](qvl::PropertyInterface& p) { p.notifyAfterSetAllEdgeValue(); },
     PropertyEvent::PROPERTY_AFTER_SET_ALL_EDGE_VALUE, kNone, kNone},
};

// A double property of a small graph, observed by two recorders.
class PropertyInterfaceTest : public testing::Test {
protected:
  void SetUp() override {
    // The first node gets id 0, which the write test below uses.
    graph->addNode();
    property = graph->getLocalProperty<qvl::DoubleProperty>("weight");
    ASSERT_NE(property, nullptr);
    // The order of registration is the order the expected logs rely on.
    property->addObserver(&first);
    property->addObserver(&second);
  }

  // Members are destroyed in reverse order: the recorders go first, then the log they refer to,
  // and the graph last.
  std::unique_ptr<qvl::Graph> graph{qvl::newGraph()};
  qvl::DoubleProperty* property = nullptr;
  std::vector<Seen> log;
  Recorder first{"first", log};
  Recorder second{"second", log};
};

class PropertyNotificationTest : public PropertyInterfaceTest,
                                 public testing::WithParamInterface<NotificationCase> {};

TEST_P(PropertyNotificationTest, OneEventOfItsKindReachesEveryObserverInOrder) {
  const NotificationCase& c = GetParam();
  c.notify(*property);
  // The whole log is compared, so a missing, repeated or additional event fails as well.
  EXPECT_EQ(log, (std::vector<Seen>{{"first", property, c.type, c.node, c.edge},
                                    {"second", property, c.type, c.node, c.edge}}));
}

INSTANTIATE_TEST_SUITE_P(PropertyInterface, PropertyNotificationTest,
                         testing::ValuesIn(kNotificationCases), qvl::test::RowName());

TEST_F(PropertyInterfaceTest, AWriteIsAnnouncedBeforeAndAfterWithTheStateOfEachMoment) {
  std::vector<double> valuesSeen;
  struct ValueWatcher : qvl::Observable {
    qvl::DoubleProperty* property;
    std::vector<double>* values;
    // Ignores the kind of event and samples the value at the moment of delivery, which shows
    // whether the write has already taken place.
    void treatEvent(const qvl::Event&) override {
      values->push_back(property->getNodeValue(qvl::node(0)));
    }
  } watcher;
  // Both pointers must be set before the watcher is registered, since treatEvent dereferences
  // them.
  watcher.property = property;
  watcher.values = &valuesSeen;
  property->addObserver(&watcher);

  property->setNodeValue(qvl::node(0), 2.5);
  // Both observers hear the "before" event ahead of any "after" event; the announcements are not
  // paired up per observer.
  EXPECT_EQ(log,
            (std::vector<Seen>{
                {"first", property, PropertyEvent::PROPERTY_BEFORE_SET_NODE_VALUE, 0, kNone},
                {"second", property, PropertyEvent::PROPERTY_BEFORE_SET_NODE_VALUE, 0, kNone},
                {"first", property, PropertyEvent::PROPERTY_AFTER_SET_NODE_VALUE, 0, kNone},
                {"second", property, PropertyEvent::PROPERTY_AFTER_SET_NODE_VALUE, 0, kNone}}));
  // Two samples mean two events: the first still reads the initial 0.0, the second already reads
  // the written 2.5.
  EXPECT_EQ(valuesSeen, (std::vector<double>{0.0, 2.5}));
}

TEST_F(PropertyInterfaceTest, NameAndGraphAreThoseItWasMadeWith) {
  EXPECT_EQ(property->getName(), "weight");
  EXPECT_EQ(property->getGraph(), graph.get());
  EXPECT_EQ(property->getMetaValueCalculator(), nullptr);
}

} // namespace
