// SPDX-License-Identifier: Apache-2.0
// Records the value events a property sends to its observers, in order, as
// (kind, element id) pairs; the "all values" kinds carry the invalid id.
#ifndef QUORVEL_TESTS_PROPERTYEVENTRECORDER_H
#define QUORVEL_TESTS_PROPERTYEVENTRECORDER_H

#include <quorvel/Observable.h>
#include <quorvel/PropertyInterface.h>

#include <ostream>
#include <vector>

namespace qvl::test {

// Turns the property events an observer receives into plain values that a test can compare with an
// expected sequence. The recorder appends one pair per property event to its vector, and the free
// functions build the expected pairs, joined with + for several writes. Equality covers both kind
// and id, so comparing two vectors also checks the order and number of events.
struct RecordedEvent {
  PropertyEvent::PropertyEventType type;
  unsigned int id;

  bool operator==(const RecordedEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordedEvent& event) {
  // Indexed by the event type's numeric value, so the entries must stay in the order of the
  // enumerators.
  static const char* const names[] = {"before node",      "after node",       "before edge",
                                      "after edge",       "before all nodes", "after all nodes",
                                      "before all edges", "after all edges"};
  // The cast to int makes the invalid id 0xFFFFFFFF print as -1.
  return os << '(' << names[event.type] << ", " << int(event.id) << ')';
}

class PropertyEventRecorder : public Observable {
public:
  // Starts observing property.
  explicit PropertyEventRecorder(PropertyInterface& property) { property.addObserver(this); }

  void treatEvent(const Event& event) override {
    // Events of other classes give a null pointer here and leave the record unchanged.
    const auto* propertyEvent = dynamic_cast<const PropertyEvent*>(&event);
    if (propertyEvent == nullptr)
      return;
    // Only the two single-edge kinds read the edge; the "all edges" kinds take their id from
    // getNode(), like the node kinds.
    const bool onEdge = propertyEvent->getType() == PropertyEvent::PROPERTY_BEFORE_SET_EDGE_VALUE ||
                        propertyEvent->getType() == PropertyEvent::PROPERTY_AFTER_SET_EDGE_VALUE;
    events.push_back({propertyEvent->getType(),
                      onEdge ? propertyEvent->getEdge().id : propertyEvent->getNode().id});
  }

  std::vector<RecordedEvent> events;
};

// The events of one element write, and of one write of all values.
inline std::vector<RecordedEvent> nodeWrite(unsigned int id) {
  return {{PropertyEvent::PROPERTY_BEFORE_SET_NODE_VALUE, id},
          {PropertyEvent::PROPERTY_AFTER_SET_NODE_VALUE, id}};
}
inline std::vector<RecordedEvent> edgeWrite(unsigned int id) {
  return {{PropertyEvent::PROPERTY_BEFORE_SET_EDGE_VALUE, id},
          {PropertyEvent::PROPERTY_AFTER_SET_EDGE_VALUE, id}};
}
inline std::vector<RecordedEvent> allNodesWrite() {
  return {{PropertyEvent::PROPERTY_BEFORE_SET_ALL_NODE_VALUE, 0xFFFFFFFF},
          {PropertyEvent::PROPERTY_AFTER_SET_ALL_NODE_VALUE, 0xFFFFFFFF}};
}
inline std::vector<RecordedEvent> allEdgesWrite() {
  return {{PropertyEvent::PROPERTY_BEFORE_SET_ALL_EDGE_VALUE, 0xFFFFFFFF},
          {PropertyEvent::PROPERTY_AFTER_SET_ALL_EDGE_VALUE, 0xFFFFFFFF}};
}

// Concatenation of event sequences.
inline std::vector<RecordedEvent> operator+(std::vector<RecordedEvent> a,
                                            const std::vector<RecordedEvent>& b) {
  // a is a by-value copy, so appending leaves the caller's sequence intact: nodeWrite(3) +
  // allEdgesWrite() gives four events, node pair first.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

} // namespace qvl::test

#endif
