// SPDX-License-Identifier: Apache-2.0
// qvl::PropertyInterface: the base of every graph property.
//
// A property gives each node and each edge of its graph a value, with one
// default for nodes and one for edges. This interface is what hosts and
// plug-ins call without knowing the value kind: text, holder and binary forms
// of the values, queries for the elements holding a value of their own,
// meta-value hooks and comparison. Value writes are announced to observers
// with a PropertyEvent before and after the change.
//
// A property attached to a graph belongs to it; the graph deletes it.
#ifndef QUORVEL_PROPERTYINTERFACE_H
#define QUORVEL_PROPERTYINTERFACE_H

#include "DataSet.h"
#include "Edge.h"
#include "Export.h"
#include "Iterator.h"
#include "Node.h"
#include "Observable.h"

#include <iosfwd>
#include <string>

namespace qvl {

class Graph;

class QVL_CORE_API PropertyInterface : public Observable {
public:
  // A hook that computes the values of meta-elements; typed subclasses come
  // with each property template.
  class QVL_CORE_API MetaValueCalculator {
  public:
    virtual ~MetaValueCalculator();
  };

  PropertyInterface();
  ~PropertyInterface() override;

  // The element's value becomes the default.
  virtual void erase(const node n) = 0;
  virtual void erase(const edge e) = 0;
  // Copies property's value of source into destination; false when nothing
  // was written (no property, another kind, or ifNotDefault and a default).
  virtual bool copy(const node destination, const node source, PropertyInterface* property,
                    bool ifNotDefault = false) = 0;
  virtual bool copy(const edge destination, const edge source, PropertyInterface* property,
                    bool ifNotDefault = false) = 0;
  // Assigns property (same kind) to this one, as the typed operator= does; a
  // null property or one of another kind changes nothing.
  virtual void copy(PropertyInterface* property) = 0;
  // g's local property of the same kind named name, created when absent, with
  // this property's defaults; null when g is null or the name holds another
  // kind. The graph owns it.
  virtual PropertyInterface* clonePrototype(Graph* g, const std::string& name) const = 0;
  // The name of the value kind ("double", "color", "coords", ...).
  virtual const std::string& getTypename() const = 0;

  // Text forms. Setters return whether the text parsed; on false nothing
  // changed.
  virtual std::string getNodeStringValue(const node n) const = 0;
  virtual std::string getEdgeStringValue(const edge e) const = 0;
  virtual bool setNodeStringValue(const node n, const std::string& value) = 0;
  virtual bool setEdgeStringValue(const edge e, const std::string& value) = 0;
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  virtual bool setNodeDefaultStringValue(const std::string& value) = 0;
  virtual bool setAllNodeStringValue(const std::string& value) = 0;
  virtual bool setAllNodeStringValue(const std::string& value, const Graph* graph) = 0;
  virtual bool setStringValueToGraphNodes(const std::string& value, const Graph* graph) = 0;
  virtual bool setEdgeDefaultStringValue(const std::string& value) = 0;
  virtual bool setAllEdgeStringValue(const std::string& value) = 0;
  virtual bool setAllEdgeStringValue(const std::string& value, const Graph* graph) = 0;
  virtual bool setStringValueToGraphEdges(const std::string& value, const Graph* graph) = 0;

  // Holder forms. Returned holders are new and belong to the caller; taken
  // holders stay the caller's and must hold this property's value kind.
  virtual DataMem* getNodeDefaultDataMemValue() const = 0;
  virtual DataMem* getEdgeDefaultDataMemValue() const = 0;
  virtual void setAllNodeDataMemValue(const DataMem* value) = 0;
  virtual void setAllEdgeDataMemValue(const DataMem* value) = 0;
  virtual DataMem* getNodeDataMemValue(const node n) const = 0;
  virtual DataMem* getEdgeDataMemValue(const edge e) const = 0;
  // Null when the element holds no value of its own.
  virtual DataMem* getNonDefaultDataMemValue(const node n) const = 0;
  virtual DataMem* getNonDefaultDataMemValue(const edge e) const = 0;
  virtual void setNodeDataMemValue(const node n, const DataMem* value) = 0;
  virtual void setEdgeDataMemValue(const edge e, const DataMem* value) = 0;

  // The elements holding a value of their own, narrowed to g when given; the
  // iterator belongs to the caller.
  virtual Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const = 0;
  virtual Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const = 0;

  // Binary forms. These bypass notifications; readers return false and change
  // nothing when the stream fails.
  virtual unsigned int nodeValueSize() const = 0;
  virtual void writeNodeDefaultValue(std::ostream& os) const = 0;
  virtual void writeNodeValue(std::ostream& os, node n) const = 0;
  virtual bool readNodeDefaultValue(std::istream& is) = 0;
  virtual bool readNodeValue(std::istream& is, node n) = 0;
  virtual unsigned int edgeValueSize() const = 0;
  virtual void writeEdgeDefaultValue(std::ostream& os) const = 0;
  virtual void writeEdgeValue(std::ostream& os, edge e) const = 0;
  virtual bool readEdgeDefaultValue(std::istream& is) = 0;
  virtual bool readEdgeValue(std::istream& is, edge e) = 0;

  // Meta-value hooks: run the installed calculator, if any.
  virtual void computeMetaValue(node n, Graph* sg, Graph* mg) = 0;
  virtual void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) = 0;
  // Installs calculator (null removes it). This base form stores it unchecked.
  virtual void setMetaValueCalculator(MetaValueCalculator* calculator);

  // -1, 0 or 1 as the first element's value is less than, equal to or greater
  // than the second's.
  virtual int compare(const node n1, const node n2) const = 0;
  virtual int compare(const edge e1, const edge e2) const = 0;

  // The name given at construction ("" for an unnamed property), the graph
  // (null for none) and the installed calculator (null for none).
  const std::string& getName() const { return name; }
  Graph* getGraph() const { return graph; }
  MetaValueCalculator* getMetaValueCalculator() const { return metaValueCalculator; }

  // Announce value changes to the observers, with a PropertyEvent.
  void notifyBeforeSetNodeValue(const node n);
  void notifyAfterSetNodeValue(const node n);
  void notifyBeforeSetEdgeValue(const edge e);
  void notifyAfterSetEdgeValue(const edge e);
  void notifyBeforeSetAllNodeValue();
  void notifyAfterSetAllNodeValue();
  void notifyBeforeSetAllEdgeValue();
  void notifyAfterSetAllEdgeValue();

protected:
  std::string name;
  Graph* graph = nullptr;
  MetaValueCalculator* metaValueCalculator = nullptr;
};

// A property whose values are lists, with text setters that take the list's
// delimiters.
class QVL_CORE_API VectorPropertyInterface : public PropertyInterface {
public:
  // Parses value as a list opened, separated and closed by the given
  // characters (0: none) and sets it; false and nothing changed otherwise.
  virtual bool setNodeStringValueAsVector(const node n, const std::string& value, char openChar,
                                          char sepChar, char closeChar) = 0;
  virtual bool setEdgeStringValueAsVector(const edge e, const std::string& value, char openChar,
                                          char sepChar, char closeChar) = 0;
};

// What a property announces: which kind of write, before or after it, and the
// element it concerns (invalid for the "all values" kinds).
class QVL_CORE_API PropertyEvent : public Event {
public:
  enum PropertyEventType {
    PROPERTY_BEFORE_SET_NODE_VALUE,
    PROPERTY_AFTER_SET_NODE_VALUE,
    PROPERTY_BEFORE_SET_EDGE_VALUE,
    PROPERTY_AFTER_SET_EDGE_VALUE,
    PROPERTY_BEFORE_SET_ALL_NODE_VALUE,
    PROPERTY_AFTER_SET_ALL_NODE_VALUE,
    PROPERTY_BEFORE_SET_ALL_EDGE_VALUE,
    PROPERTY_AFTER_SET_ALL_EDGE_VALUE,
  };

  PropertyEvent(const PropertyInterface& property, PropertyEventType type, node n = node(),
                edge e = edge())
      : Event(property), type(type), n(n), e(e) {}

  PropertyInterface* getProperty() const { return static_cast<PropertyInterface*>(sender()); }
  PropertyEventType getType() const { return type; }
  node getNode() const { return n; }
  edge getEdge() const { return e; }

private:
  PropertyEventType type;
  node n;
  edge e;
};

} // namespace qvl

#endif
