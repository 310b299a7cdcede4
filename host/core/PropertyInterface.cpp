// SPDX-License-Identifier: Apache-2.0
#include <quorvel/PropertyInterface.h>

namespace qvl {

// Tells a property's observers about value changes, with a before and an after event for one node,
// one edge, all nodes or all edges. Each method sends its event at once through sendEvent, so the
// code that stores a value has to call the matching pair around the store.
PropertyInterface::MetaValueCalculator::~MetaValueCalculator() = default;

PropertyInterface::PropertyInterface() = default;
PropertyInterface::~PropertyInterface() = default;

void PropertyInterface::setMetaValueCalculator(MetaValueCalculator* calculator) {
  // Only the pointer is replaced: the previous calculator is not deleted, and the new one must
  // outlive its use here.
  metaValueCalculator = calculator;
}

void PropertyInterface::notifyBeforeSetNodeValue(const node n) {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_BEFORE_SET_NODE_VALUE, n));
}
void PropertyInterface::notifyAfterSetNodeValue(const node n) {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_AFTER_SET_NODE_VALUE, n));
}
void PropertyInterface::notifyBeforeSetEdgeValue(const edge e) {
  // The node argument comes before the edge, so edge events fill it with a default node.
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_BEFORE_SET_EDGE_VALUE, node(), e));
}
void PropertyInterface::notifyAfterSetEdgeValue(const edge e) {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_AFTER_SET_EDGE_VALUE, node(), e));
}
void PropertyInterface::notifyBeforeSetAllNodeValue() {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_BEFORE_SET_ALL_NODE_VALUE));
}
void PropertyInterface::notifyAfterSetAllNodeValue() {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_AFTER_SET_ALL_NODE_VALUE));
}
void PropertyInterface::notifyBeforeSetAllEdgeValue() {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_BEFORE_SET_ALL_EDGE_VALUE));
}
void PropertyInterface::notifyAfterSetAllEdgeValue() {
  sendEvent(PropertyEvent(*this, PropertyEvent::PROPERTY_AFTER_SET_ALL_EDGE_VALUE));
}

} // namespace qvl
