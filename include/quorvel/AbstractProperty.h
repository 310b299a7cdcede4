// SPDX-License-Identifier: Apache-2.0
// qvl::AbstractProperty<Tnode, Tedge, Tprop>: the generic graph property over
// value-type traits, with one value container for nodes and one for edges.
//
// Tnode and Tedge are stateless traits classes (PropertyTypes.h) whose
// RealType is the value kind and whose static codecs give the text and binary
// forms; Tprop is the property interface the template implements
// (PropertyInterface or VectorPropertyInterface). Every element reads its own
// value or the default of its kind. Writes through setNodeValue and its kin
// are announced before and after to the property's observers; default changes
// and the binary readers write the containers directly and announce nothing.
//
// Invariant: nodeDefaultValue equals the default of nodeProperties, and
// edgeDefaultValue that of edgeProperties. The property owns its containers
// and defaults; iterators it hands out belong to the caller.
//
// qvl::AbstractVectorProperty adds the list-parsing setters of
// VectorPropertyInterface for list kinds.
#ifndef QUORVEL_ABSTRACTPROPERTY_H
#define QUORVEL_ABSTRACTPROPERTY_H

#include "DataSet.h"
#include "Edge.h"
#include "Export.h"
#include "Graph.h"
#include "GraphIterator.h"
#include "Iterator.h"
#include "MutableContainer.h"
#include "Node.h"
#include "PropertyInterface.h"
#include "StoredType.h"

#include <iosfwd>
#include <string>
#include <type_traits>

namespace qvl {

template <typename Tnode, typename Tedge, typename Tprop = PropertyInterface>
class QVL_CORE_API AbstractProperty : public Tprop {
public:
  using NodeValue = typename Tnode::RealType;
  using EdgeValue = typename Tedge::RealType;
  // What readers return and writers take: a copy for inline kinds, a constant
  // reference for by-pointer kinds.
  using NodeConstValue = typename StoredType<NodeValue>::ReturnedConstValue;
  using EdgeConstValue = typename StoredType<EdgeValue>::ReturnedConstValue;

  // The typed meta-value calculator of this property class; the only kind
  // setMetaValueCalculator accepts.
  class QVL_CORE_API MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
  public:
    // Computes the value of the meta-node n of mg, which stands for sg.
    virtual void computeMetaValue(AbstractProperty* property, node n, Graph* sg, Graph* mg) = 0;
    // Computes the value of the meta-edge e of mg, which stands for the edges
    // itE yields.
    virtual void computeMetaValue(AbstractProperty* property, edge e, Iterator<edge>* itE,
                                  Graph* mg) = 0;
  };

  // A property of graph sg named n; every element reads the traits' default.
  // Announces nothing. sg may be null (a property without a graph).
  explicit AbstractProperty(Graph* sg, const std::string& n = "");
  ~AbstractProperty() override;

  // The value n reads, its own or the default: a reference into the container
  // for by-pointer kinds, valid until that value is overwritten. No graph test.
  NodeConstValue getNodeValue(const node n) const { return nodeProperties.get(n.id); }
  EdgeConstValue getEdgeValue(const edge e) const { return edgeProperties.get(e.id); }
  // Copies of the defaults.
  NodeValue getNodeDefaultValue() const { return nodeDefaultValue; }
  EdgeValue getEdgeDefaultValue() const { return edgeDefaultValue; }

  // The element reads the default again, with the notifications of a write.
  void erase(const node n) override { setNodeValue(n, nodeDefaultValue); }
  void erase(const edge e) override { setEdgeValue(e, edgeDefaultValue); }
  // Writes property's value of source (the same class) into destination;
  // false, and nothing written, when property is null or of another class, or
  // when ifNotDefault holds and source has no value of its own.
  bool copy(const node destination, const node source, PropertyInterface* property,
            bool ifNotDefault = false) override {
    return copyValue(destination, source, property, ifNotDefault);
  }
  bool copy(const edge destination, const edge source, PropertyInterface* property,
            bool ifNotDefault = false) override {
    return copyValue(destination, source, property, ifNotDefault);
  }
  // Assigns property (the same class) with operator=; a null property or one
  // of another class changes nothing.
  void copy(PropertyInterface* property) override;

  // Text forms, through the traits' toString and fromString. Setters parse
  // into a fresh value and call the typed setter only on success.
  std::string getNodeStringValue(const node n) const override {
    return Tnode::toString(nodeProperties.get(n.id));
  }
  std::string getEdgeStringValue(const edge e) const override {
    return Tedge::toString(edgeProperties.get(e.id));
  }
  bool setNodeStringValue(const node n, const std::string& value) override {
    return parseThen<node>(value, [&](const NodeValue& v) { setNodeValue(n, v); });
  }
  bool setEdgeStringValue(const edge e, const std::string& value) override {
    return parseThen<edge>(value, [&](const EdgeValue& v) { setEdgeValue(e, v); });
  }
  std::string getNodeDefaultStringValue() const override {
    return Tnode::toString(nodeDefaultValue);
  }
  std::string getEdgeDefaultStringValue() const override {
    return Tedge::toString(edgeDefaultValue);
  }
  bool setNodeDefaultStringValue(const std::string& value) override {
    return parseThen<node>(value, [&](const NodeValue& v) { setNodeDefaultValue(v); });
  }
  bool setAllNodeStringValue(const std::string& value) override {
    return parseThen<node>(value, [&](const NodeValue& v) { setAllNodeValue(v); });
  }
  bool setAllNodeStringValue(const std::string& value, const Graph* graph) override {
    return setStringValueToGraphNodes(value, graph);
  }
  bool setStringValueToGraphNodes(const std::string& value, const Graph* graph) override {
    return parseThen<node>(value, [&](const NodeValue& v) { setValueToGraphNodes(v, graph); });
  }
  bool setEdgeDefaultStringValue(const std::string& value) override {
    return parseThen<edge>(value, [&](const EdgeValue& v) { setEdgeDefaultValue(v); });
  }
  bool setAllEdgeStringValue(const std::string& value) override {
    return parseThen<edge>(value, [&](const EdgeValue& v) { setAllEdgeValue(v); });
  }
  bool setAllEdgeStringValue(const std::string& value, const Graph* graph) override {
    return setStringValueToGraphEdges(value, graph);
  }
  bool setStringValueToGraphEdges(const std::string& value, const Graph* graph) override {
    return parseThen<edge>(value, [&](const EdgeValue& v) { setValueToGraphEdges(v, graph); });
  }

  // Holder forms: returned holders are new TypedValueContainer objects owned by
  // the caller; taken holders must be TypedValueContainer of this value kind.
  DataMem* getNodeDefaultDataMemValue() const override {
    return new TypedValueContainer<NodeValue>(nodeDefaultValue);
  }
  DataMem* getEdgeDefaultDataMemValue() const override {
    return new TypedValueContainer<EdgeValue>(edgeDefaultValue);
  }
  void setAllNodeDataMemValue(const DataMem* value) override { setAllNodeValue(held<node>(value)); }
  void setAllEdgeDataMemValue(const DataMem* value) override { setAllEdgeValue(held<edge>(value)); }
  DataMem* getNodeDataMemValue(const node n) const override {
    return new TypedValueContainer<NodeValue>(nodeProperties.get(n.id));
  }
  DataMem* getEdgeDataMemValue(const edge e) const override {
    return new TypedValueContainer<EdgeValue>(edgeProperties.get(e.id));
  }
  // A new holder of the element's own value; null when it reads the default.
  DataMem* getNonDefaultDataMemValue(const node n) const override { return nonDefaultDataMem(n); }
  DataMem* getNonDefaultDataMemValue(const edge e) const override { return nonDefaultDataMem(e); }
  void setNodeDataMemValue(const node n, const DataMem* value) override {
    setNodeValue(n, held<node>(value));
  }
  void setEdgeDataMemValue(const edge e, const DataMem* value) override {
    setEdgeValue(e, held<edge>(value));
  }

  // The elements holding a value of their own. A named property answers for
  // its own graph (g null or its graph) without a membership test; otherwise
  // only elements of g (or, g null, of the property's graph) are yielded.
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const override {
    return nonDefaultValuated<node>(g);
  }
  // g null: the container's count, without iterating; otherwise the length of
  // getNonDefaultValuatedNodes(g).
  unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const override {
    return countNonDefaultValuated<node>(g);
  }
  Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const override {
    return nonDefaultValuated<edge>(g);
  }
  unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const override {
    return countNonDefaultValuated<edge>(g);
  }

  // Binary forms, through the traits' writeb, readb and valueSize; they write
  // the containers directly and announce nothing. A failed read changes
  // nothing, the defaults included.
  unsigned int nodeValueSize() const override { return Tnode::valueSize(); }
  void writeNodeDefaultValue(std::ostream& os) const override {
    Tnode::writeb(os, nodeDefaultValue);
  }
  void writeNodeValue(std::ostream& os, node n) const override {
    Tnode::writeb(os, nodeProperties.get(n.id));
  }
  bool readNodeDefaultValue(std::istream& is) override { return readDefault<node>(is); }
  bool readNodeValue(std::istream& is, node n) override { return readValue(is, n); }
  unsigned int edgeValueSize() const override { return Tedge::valueSize(); }
  void writeEdgeDefaultValue(std::ostream& os) const override {
    Tedge::writeb(os, edgeDefaultValue);
  }
  void writeEdgeValue(std::ostream& os, edge e) const override {
    Tedge::writeb(os, edgeProperties.get(e.id));
  }
  bool readEdgeDefaultValue(std::istream& is) override { return readDefault<edge>(is); }
  bool readEdgeValue(std::istream& is, edge e) override { return readValue(is, e); }

  // Runs the installed calculator, if any, on this property.
  void computeMetaValue(node n, Graph* sg, Graph* mg) override;
  void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) override;
  // Installs calculator (null removes it). A calculator that is not this
  // class's MetaValueCalculator is reported on the warning stream and the
  // process is aborted.
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator* calculator) override;

  // -1 when the first element's value is less than the second's, 0 when they
  // are equal (with the kind's tolerance), 1 otherwise.
  int compare(const node n1, const node n2) const override { return compareValues(n1, n2); }
  int compare(const edge e1, const edge e2) const override { return compareValues(e1, e2); }

  // The nodes whose value equals val. On the property's own graph (sg null or
  // the graph) the container is searched, in its order; for another graph, or
  // for the default, sg is walked in its order with a pooled iterator.
  virtual Iterator<node>* getNodesEqualTo(NodeConstValue val, const Graph* sg = nullptr) const {
    return elementsEqualTo<node>(val, sg);
  }
  virtual Iterator<edge>* getEdgesEqualTo(EdgeConstValue val, const Graph* sg = nullptr) const {
    return elementsEqualTo<edge>(val, sg);
  }
  // Gives the element the value, between the before and after notifications.
  // Neither membership in the graph nor a change of value is tested.
  virtual void setNodeValue(const node n, NodeConstValue v);
  virtual void setEdgeValue(const edge e, EdgeConstValue v);
  // Every node reads v, now the node default, and none holds a value of its
  // own; one container reset between the "all nodes" notifications.
  virtual void setAllNodeValue(NodeConstValue v);
  // Makes v the node default while every node of the graph keeps the value it
  // reads; one pass over the graph's nodes, no notification. Nothing changes
  // when v equals the default.
  virtual void setNodeDefaultValue(NodeConstValue v) { changeDefault<node>(v); }
  // setValueToGraphNodes(v, g); the default stays.
  virtual void setAllNodeValue(NodeConstValue v, const Graph* g) { setValueToGraphNodes(v, g); }
  // setNodeValue(n, v) for every node n of g, when g is the property's graph
  // or one of its descendants; otherwise (g null included) nothing.
  virtual void setValueToGraphNodes(NodeConstValue v, const Graph* g) {
    setValueToGraph<node>(v, g);
  }
  virtual void setEdgeDefaultValue(EdgeConstValue v) { changeDefault<edge>(v); }
  virtual void setAllEdgeValue(EdgeConstValue v);
  virtual void setAllEdgeValue(EdgeConstValue v, const Graph* g) { setValueToGraphEdges(v, g); }
  virtual void setValueToGraphEdges(EdgeConstValue v, const Graph* g) {
    setValueToGraph<edge>(v, g);
  }
  // Copies prop's values: on the same graph its defaults and exactly its own
  // values; across graphs the values of the elements both graphs hold (none
  // when prop has no graph), the defaults staying. A property without a graph
  // first takes prop's. Every write is announced; then clone_handler(prop).
  virtual AbstractProperty& operator=(const AbstractProperty& prop);
  // Called last by operator=; does nothing here.
  virtual void clone_handler(const AbstractProperty&) {}

protected:
  // The clonePrototype of the concrete class PROPERTY: g's local property
  // named name, of class PROPERTY (created when g holds none of that name),
  // with this property's defaults; null when g is null or the name holds a
  // property of another class.
  template <typename PROPERTY>
  PROPERTY* clonePrototypeAs(Graph* g, const std::string& name) const;

  MutableContainer<NodeValue> nodeProperties;
  MutableContainer<EdgeValue> edgeProperties;
  NodeValue nodeDefaultValue;
  EdgeValue edgeDefaultValue;

  // The operations that nodes and edges share are written once, over the
  // element kind ELT (node or edge); the public node and edge forms forward
  // to them. These name the members of one kind.
  template <typename ELT>
  static constexpr bool IS_NODE = std::is_same_v<ELT, node>;
  template <typename ELT>
  using TraitsOf = std::conditional_t<IS_NODE<ELT>, Tnode, Tedge>;
  template <typename ELT>
  using ValueOf = typename TraitsOf<ELT>::RealType;
  template <typename ELT>
  using ConstValueOf = typename StoredType<ValueOf<ELT>>::ReturnedConstValue;

  template <typename ELT>
  MutableContainer<ValueOf<ELT>>& containerOf() {
    if constexpr (IS_NODE<ELT>)
      return nodeProperties;
    else
      return edgeProperties;
  }
  template <typename ELT>
  const MutableContainer<ValueOf<ELT>>& containerOf() const {
    if constexpr (IS_NODE<ELT>)
      return nodeProperties;
    else
      return edgeProperties;
  }
  template <typename ELT>
  ValueOf<ELT>& defaultOf() {
    if constexpr (IS_NODE<ELT>)
      return nodeDefaultValue;
    else
      return edgeDefaultValue;
  }
  template <typename ELT>
  const ValueOf<ELT>& defaultOf() const {
    if constexpr (IS_NODE<ELT>)
      return nodeDefaultValue;
    else
      return edgeDefaultValue;
  }
  // The value a holder of the kind of ELT carries.
  template <typename ELT>
  static const ValueOf<ELT>& held(const DataMem* holder) {
    return static_cast<const TypedValueContainer<ValueOf<ELT>>*>(holder)->value;
  }
  // setNodeValue or setEdgeValue (virtual), with its notifications.
  template <typename ELT>
  void setValue(const ELT e, ConstValueOf<ELT> v) {
    if constexpr (IS_NODE<ELT>)
      setNodeValue(e, v);
    else
      setEdgeValue(e, v);
  }

  // Parses text with the kind's fromString into a fresh value and, on
  // success only, hands it to apply; returns the parse result.
  template <typename ELT, typename APPLY>
  static bool parseThen(const std::string& text, APPLY apply);
  template <typename ELT>
  void setValueToGraph(ConstValueOf<ELT> v, const Graph* g);
  template <typename ELT>
  void changeDefault(ConstValueOf<ELT> v);
  template <typename ELT>
  bool copyValue(const ELT destination, const ELT source, PropertyInterface* property,
                 bool ifNotDefault);
  template <typename ELT>
  int compareValues(const ELT first, const ELT second) const;
  template <typename ELT>
  Iterator<ELT>* nonDefaultValuated(const Graph* g) const;
  template <typename ELT>
  unsigned int countNonDefaultValuated(const Graph* g) const;
  template <typename ELT>
  Iterator<ELT>* elementsEqualTo(ConstValueOf<ELT> val, const Graph* sg) const;
  // The values of prop's elements that this graph holds too, for operator=.
  template <typename ELT>
  void copyValuesAcrossGraphs(const AbstractProperty& prop);
  template <typename ELT>
  DataMem* nonDefaultDataMem(const ELT e) const;
  template <typename ELT>
  bool readDefault(std::istream& is);
  template <typename ELT>
  bool readValue(std::istream& is, const ELT e);
};

// A property whose values are lists (vectType's RealType, elements read by
// eltType), with the list-parsing setters of VectorPropertyInterface.
template <typename vectType, typename eltType, typename propType = VectorPropertyInterface>
class QVL_CORE_API AbstractVectorProperty : public AbstractProperty<vectType, vectType, propType> {
public:
  explicit AbstractVectorProperty(Graph* g, const std::string& name = "")
      : AbstractProperty<vectType, vectType, propType>(g, name) {}

  // Parses value as a list with the given delimiters (0: none) into a fresh
  // list and, on success, sets it with setNodeValue; returns the parse result.
  bool setNodeStringValueAsVector(const node n, const std::string& value, char openChar,
                                  char sepChar, char closeChar) override {
    return setParsedList(n, value, openChar, sepChar, closeChar);
  }
  bool setEdgeStringValueAsVector(const edge e, const std::string& value, char openChar,
                                  char sepChar, char closeChar) override {
    return setParsedList(e, value, openChar, sepChar, closeChar);
  }

private:
  template <typename ELT>
  bool setParsedList(const ELT e, const std::string& value, char openChar, char sepChar,
                     char closeChar);
};

} // namespace qvl

#include "cxx/AbstractProperty.cxx"

#endif
