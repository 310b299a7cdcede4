// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::AbstractProperty and qvl::AbstractVectorProperty;
// included by AbstractProperty.h only.

#include "../DataSet.h"
#include "../Diagnostics.h"

#include <cstdlib>
#include <sstream>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace qvl::detail {

// The node and edge overloads give GraphEltIterator and copyValuesAcrossGraphs one membership test
// for either element kind; graph must not be null here, so callers check that first.
inline bool graphContains(const Graph* graph, const node n) {
  return graph->containsNode(n);
}
inline bool graphContains(const Graph* graph, const edge e) {
  return graph->containsEdge(e);
}

// The nodes or the edges of graph, in its order.
template <typename ELT>
const std::vector<ELT>& elementList(const Graph* graph) {
  // The kind is chosen at compile time because the two lists have different types: the branch not
  // taken would not compile for the other kind.
  if constexpr (std::is_same_v<ELT, node>)
    return graph->nodeList();
  else
    return graph->edgeList();
}

// The walking iterator of the element kind ELT over values of VALUE_TYPE.
template <typename ELT, typename VALUE_TYPE>
using SGraphIterator = std::conditional_t<std::is_same_v<ELT, node>, SGraphNodeIterator<VALUE_TYPE>,
                                          SGraphEdgeIterator<VALUE_TYPE>>;

// The elements of a source iterator that a graph holds (all of them when the
// graph is null), in the source's order. Stays one element ahead of the
// caller, so that hasNext() is exact. Owns the source.
template <typename ELT_TYPE>
class GraphEltIterator : public Iterator<ELT_TYPE> {
public:
  GraphEltIterator(const Graph* g, Iterator<ELT_TYPE>* source)
      : it(source), graph(g), curElt(ELT_TYPE()), _hasnext(false) {
    // Loads the first element the graph holds; the default element this call returns is dropped.
    // With source ids 3, 5, 8 and a graph holding 3 and 8, it stops at 3, the caller's first
    // next() returns 3 and moves on to 8, and the second returns 8 and clears _hasnext.
    next();
  }
  // A copy would share the source, and both destructors would delete it.
  GraphEltIterator(const GraphEltIterator&) = delete;
  GraphEltIterator& operator=(const GraphEltIterator&) = delete;
  ~GraphEltIterator() override { delete it; }

  ELT_TYPE next() override {
    const ELT_TYPE current = curElt;
    // Cleared before the search, so that a source running out without a match leaves hasNext()
    // false. curElt then still holds the last element examined, which the graph may not contain,
    // so next() has a meaning only after hasNext() answered true.
    _hasnext = false;
    while (it->hasNext()) {
      curElt = it->next();
      if (graph == nullptr || graphContains(graph, curElt)) {
        _hasnext = true;
        break;
      }
    }
    return current;
  }
  bool hasNext() override { return _hasnext; }

private:
  Iterator<ELT_TYPE>* it;
  const Graph* graph;
  ELT_TYPE curElt;
  bool _hasnext;
};

// The answer of a query that has nothing to yield.
template <typename ELT_TYPE>
class EmptyEltIterator : public Iterator<ELT_TYPE> {
public:
  ELT_TYPE next() override { return ELT_TYPE(); }
  bool hasNext() override { return false; }
};

// Whether g is graph or one of its descendants; never for a null g.
inline bool isGraphOrDescendant(const Graph* graph, const Graph* g) {
  if (g == nullptr)
    return false;
  // A null graph has no descendants, so the answer for it is false whatever g is.
  return g == graph || (graph != nullptr && graph->hasDescendantGraph(g));
}

// Makes newDefault the default of container while every element of elements
// keeps the value it reads: those reading the old default get it as a value of
// their own, those holding newDefault lose theirs. Writes the container only.
template <typename ELT_TYPE, typename VALUE_TYPE>
void changeDefaultKeepingValues(MutableContainer<VALUE_TYPE>& container,
                                VALUE_TYPE& recordedDefault, const VALUE_TYPE& newDefault,
                                const std::vector<ELT_TYPE>& elements) {
  // Copied because recordedDefault is overwritten below, while the old value is still needed for
  // the elements that relied on it.
  const VALUE_TYPE oldDefaultValue = recordedDefault;
  std::vector<ELT_TYPE> oldDefaultToUpdate;
  std::vector<ELT_TYPE> defaultToUpdate;
  // Elements are sorted before the container changes, while the old default can still be
  // recognised. With old default 0, new default 5 and values 0, 5 and 7, the first element goes to
  // oldDefaultToUpdate, the second to defaultToUpdate, and the third is left alone.
  for (const ELT_TYPE elt : elements) {
    typename StoredType<VALUE_TYPE>::ReturnedConstValue value = container.get(elt.id);
    if (value == oldDefaultValue)
      oldDefaultToUpdate.push_back(elt);
    else if (value == newDefault)
      defaultToUpdate.push_back(elt);
  }
  // The recorded default and the container's must change together: nonDefaultValuated passes the
  // recorded one to the container to find the values that differ from it.
  recordedDefault = newDefault;
  container.setDefault(newDefault);
  for (const ELT_TYPE elt : oldDefaultToUpdate)
    container.set(elt.id, oldDefaultValue);
  for (const ELT_TYPE elt : defaultToUpdate)
    container.set(elt.id, newDefault);
}

// The elements whose ids ids yields; an empty answer when there is no id
// iterator.
template <typename ELT_TYPE>
Iterator<ELT_TYPE>* elementsOf(Iterator<unsigned int>* ids) {
  if (ids == nullptr)
    return new EmptyEltIterator<ELT_TYPE>();
  return new UINTIterator<ELT_TYPE>(ids);
}

// The answer of getNonDefaultValuatedNodes and its edge twin over the
// elements holding a value of their own.
template <typename ELT_TYPE>
Iterator<ELT_TYPE>* narrowToGraph(Iterator<ELT_TYPE>* valued, const PropertyInterface& property,
                                  const Graph* g) {
  // An unnamed property is filtered even for a null g or its own graph, so ids its graph does not
  // hold are skipped. If it has no graph either, the filter receives null and lets every element
  // through.
  if (property.getName().empty())
    return new GraphEltIterator<ELT_TYPE>(g != nullptr ? g : property.getGraph(), valued);
  // For a named property these two cases return the container's elements as they are, with no
  // membership test.
  if (g == nullptr || g == property.getGraph())
    return valued;
  return new GraphEltIterator<ELT_TYPE>(g, valued);
}

template <typename ELT_TYPE>
unsigned int countElements(Iterator<ELT_TYPE>* it) {
  // Consumes the iterator and deletes it, so the caller must not use it afterwards.
  unsigned int count = 0;
  for (; it->hasNext(); it->next())
    ++count;
  delete it;
  return count;
}

} // namespace qvl::detail

namespace qvl {

template <typename Tnode, typename Tedge, typename Tprop>
AbstractProperty<Tnode, Tedge, Tprop>::AbstractProperty(Graph* sg, const std::string& n) {
  this->graph = sg;
  this->name = n;
  // The recorded defaults and the containers start from the same value, an agreement that
  // setAllNodeValue, setAllEdgeValue, changeDefault and readDefault each keep.
  nodeDefaultValue = Tnode::defaultValue();
  edgeDefaultValue = Tedge::defaultValue();
  nodeProperties.setAll(nodeDefaultValue);
  edgeProperties.setAll(edgeDefaultValue);
  this->metaValueCalculator = nullptr;
}

template <typename Tnode, typename Tedge, typename Tprop>
AbstractProperty<Tnode, Tedge, Tprop>::~AbstractProperty() = default;

// Values and defaults.

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeValue(const node n, NodeConstValue v) {
  // The first notification goes out while the old value can still be read, the second once the new
  // one is stored; moving the write outside this pair would show observers the wrong state.
  this->notifyBeforeSetNodeValue(n);
  nodeProperties.set(n.id, v);
  this->notifyAfterSetNodeValue(n);
}

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeValue(const edge e, EdgeConstValue v) {
  this->notifyBeforeSetEdgeValue(e);
  edgeProperties.set(e.id, v);
  this->notifyAfterSetEdgeValue(e);
}

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeValue(NodeConstValue v) {
  this->notifyBeforeSetAllNodeValue();
  // The recorded default is replaced along with the stored values, so that afterwards no node
  // counts as holding a value of its own.
  nodeDefaultValue = v;
  nodeProperties.setAll(v);
  this->notifyAfterSetAllNodeValue();
}

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeValue(EdgeConstValue v) {
  this->notifyBeforeSetAllEdgeValue();
  edgeDefaultValue = v;
  edgeProperties.setAll(v);
  this->notifyAfterSetAllEdgeValue();
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setValueToGraph(ConstValueOf<ELT> v, const Graph* g) {
  // A null g or a graph outside this property's hierarchy is ignored silently.
  if (!detail::isGraphOrDescendant(this->graph, g))
    return;
  // A copy, since v may be a value of this property that the loop overwrites.
  const ValueOf<ELT> value = v;
  const std::vector<ELT>& elements = detail::elementList<ELT>(g);
  // The size is read once, so elements appended to the list while setValue runs are not visited.
  const size_t count = elements.size();
  for (size_t i = 0; i < count; ++i)
    setValue(elements[i], value);
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::changeDefault(ConstValueOf<ELT> v) {
  // For value types compared with a tolerance, a near default counts as the same and is not
  // stored: with a float Vector, 1.0 and 1.0001 differ by less than about 0.000345.
  if (defaultOf<ELT>() == v)
    return;
  // A copy, since v may be a value of this property that the change erases.
  const ValueOf<ELT> newDefault = v;
  // Without a graph there is no element whose value must be kept.
  static const std::vector<ELT> none;
  // Writes the container directly and sends no notification, unlike setAllNodeValue; the graph's
  // elements read the same values before and after.
  detail::changeDefaultKeepingValues(
      containerOf<ELT>(), defaultOf<ELT>(), newDefault,
      this->graph == nullptr ? none : detail::elementList<ELT>(this->graph));
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::copyValue(const ELT destination, const ELT source,
                                                      PropertyInterface* property,
                                                      bool ifNotDefault) {
  if (property == nullptr)
    return false;
  // The cast succeeds only for a property with the same template arguments or a class derived from
  // it, which is what lets the value be taken from its container without conversion.
  const auto* sourceProperty = dynamic_cast<const AbstractProperty*>(property);
  if (sourceProperty == nullptr)
    return false;
  bool notDefault = false;
  typename StoredType<ValueOf<ELT>>::ReturnedValue value =
      sourceProperty->template containerOf<ELT>().get(source.id, notDefault);
  // With ifNotDefault, a source element that merely reads the default leaves the destination
  // untouched, and false tells the caller that nothing was copied.
  if (ifNotDefault && !notDefault)
    return false;
  setValue(destination, value);
  return true;
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
int AbstractProperty<Tnode, Tedge, Tprop>::compareValues(const ELT first, const ELT second) const {
  ConstValueOf<ELT> a = containerOf<ELT>().get(first.id);
  ConstValueOf<ELT> b = containerOf<ELT>().get(second.id);
  // Values that are neither less nor equal, such as a floating-point NaN against a number, give 1
  // in both argument orders.
  if (a < b)
    return -1;
  return a == b ? 0 : 1;
}

// Meta-value calculators.

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setMetaValueCalculator(
    PropertyInterface::MetaValueCalculator* calculator) {
  // Both computeMetaValue overloads downcast the stored calculator with an unchecked static_cast,
  // so a wrong type has to be stopped here, and it ends the process. Null is accepted and turns
  // the computation off.
  if (calculator != nullptr && dynamic_cast<MetaValueCalculator*>(calculator) == nullptr) {
    warning() << "Warning : " << __PRETTY_FUNCTION__ << " ... invalid conversion of "
              << typeid(calculator).name() << "into " << typeid(MetaValueCalculator*).name()
              << std::endl;
    abort();
  }
  this->metaValueCalculator = calculator;
}

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(node n, Graph* sg, Graph* mg) {
  if (this->metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(this->metaValueCalculator)->computeMetaValue(this, n, sg, mg);
}

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(edge e, Iterator<edge>* itE,
                                                             Graph* mg) {
  // Without a calculator itE is neither advanced nor deleted.
  if (this->metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(this->metaValueCalculator)
        ->computeMetaValue(this, e, itE, mg);
}

// Queries.

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
Iterator<ELT>* AbstractProperty<Tnode, Tedge, Tprop>::nonDefaultValuated(const Graph* g) const {
  // The false argument asks for ids whose value differs from the default; elementsEqualTo passes
  // true to ask for equal ones.
  Iterator<ELT>* valued =
      detail::elementsOf<ELT>(containerOf<ELT>().findAll(defaultOf<ELT>(), false));
  return detail::narrowToGraph(valued, *this, g);
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
unsigned int AbstractProperty<Tnode, Tedge, Tprop>::countNonDefaultValuated(const Graph* g) const {
  // A null g returns the container's own count without walking or filtering; any other g costs a
  // walk over the valued elements.
  if (g == nullptr)
    return containerOf<ELT>().numberOfNonDefaultValues();
  return detail::countElements(nonDefaultValuated<ELT>(g));
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
Iterator<ELT>* AbstractProperty<Tnode, Tedge, Tprop>::elementsEqualTo(ConstValueOf<ELT> val,
                                                                      const Graph* sg) const {
  if (sg == nullptr)
    sg = this->graph;
  // For the property's own graph the container is asked directly. If it gives no iterator, control
  // falls through to the walk, which compares the value of each element of sg; any other graph is
  // always walked.
  if (sg == this->graph) {
    Iterator<unsigned int>* ids = containerOf<ELT>().findAll(val, true);
    if (ids != nullptr)
      return new UINTIterator<ELT>(ids);
  }
  // A property without a graph has no element to walk.
  if (sg == nullptr)
    return new detail::EmptyEltIterator<ELT>();
  return new detail::SGraphIterator<ELT, ValueOf<ELT>>(sg, containerOf<ELT>(), val);
}

// Assignment.

template <typename Tnode, typename Tedge, typename Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::copy(PropertyInterface* property) {
  // A null pointer and a property of another type both give a null cast, and this property is then
  // left unchanged.
  const auto* source = dynamic_cast<const AbstractProperty*>(property);
  if (source == nullptr)
    return;
  *this = *source;
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::copyValuesAcrossGraphs(const AbstractProperty& prop) {
  // Walks this graph's elements and takes only those the source graph also holds; the others keep
  // their values, and the defaults are not copied. Both graphs are non-null here, since operator=
  // adopts the source's graph when this one has none and checks the source's before calling.
  const std::vector<ELT>& elements = detail::elementList<ELT>(this->graph);
  const size_t count = elements.size();
  for (size_t i = 0; i < count; ++i)
    if (detail::graphContains(prop.graph, elements[i]))
      setValue(elements[i], prop.template containerOf<ELT>().get(elements[i].id));
}

template <typename Tnode, typename Tedge, typename Tprop>
AbstractProperty<Tnode, Tedge, Tprop>&
AbstractProperty<Tnode, Tedge, Tprop>::operator=(const AbstractProperty& prop) {
  // Assigning to itself would reset every value before the loops below could read them.
  if (this == &prop)
    return *this;
  // A property without a graph adopts the source's, and so takes the full copy below rather than
  // the copy by shared elements.
  if (this->graph == nullptr)
    this->graph = prop.graph;
  if (this->graph == prop.graph) {
    // The defaults go first because setting them discards all values; done after the loops, they
    // would erase what was just copied.
    setAllNodeValue(prop.getNodeDefaultValue());
    setAllEdgeValue(prop.getEdgeDefaultValue());
    Iterator<node>* nodes = prop.getNonDefaultValuatedNodes(nullptr);
    while (nodes->hasNext()) {
      const node n = nodes->next();
      setNodeValue(n, prop.nodeProperties.get(n.id));
    }
    // The query hands over ownership of its iterator, so it is deleted here.
    delete nodes;
    Iterator<edge>* edges = prop.getNonDefaultValuatedEdges(nullptr);
    while (edges->hasNext()) {
      const edge e = edges->next();
      setEdgeValue(e, prop.edgeProperties.get(e.id));
    }
    delete edges;
  } else if (prop.graph != nullptr) {
    // A source without a graph holds no element of this graph: nothing to copy.
    copyValuesAcrossGraphs<node>(prop);
    copyValuesAcrossGraphs<edge>(prop);
  }
  // Runs after the values are in place, and also when the source had no graph and nothing was
  // copied.
  clone_handler(prop);
  return *this;
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename PROPERTY>
PROPERTY* AbstractProperty<Tnode, Tedge, Tprop>::clonePrototypeAs(Graph* g,
                                                                  const std::string& n) const {
  if (g == nullptr)
    return nullptr;
  PROPERTY* property = g->getLocalProperty<PROPERTY>(n);
  // Null means the name is already taken in g by a property of another type. Getting this very
  // property back, when g and n are its own, must stop here, since the calls below would erase its
  // values.
  if (property == nullptr || property == this)
    return property;
  // Only the defaults are carried over; a property of that name already in g loses its values.
  property->setAllNodeValue(nodeDefaultValue);
  property->setAllEdgeValue(edgeDefaultValue);
  return property;
}

// Text forms.

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT, typename APPLY>
bool AbstractProperty<Tnode, Tedge, Tprop>::parseThen(const std::string& text, APPLY apply) {
  ValueOf<ELT> v = TraitsOf<ELT>::defaultValue();
  // Parsing fills a local value, so text that fails never reaches apply and the property stays as
  // it was.
  if (!TraitsOf<ELT>::fromString(v, text))
    return false;
  apply(v);
  return true;
}

// Holder forms.

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::nonDefaultDataMem(const ELT e) const {
  bool notDefault = false;
  typename StoredType<ValueOf<ELT>>::ReturnedValue value = containerOf<ELT>().get(e.id, notDefault);
  // Null tells the caller that the element only reads the default; otherwise the caller receives a
  // newly allocated holder.
  return notDefault ? new TypedValueContainer<ValueOf<ELT>>(value) : nullptr;
}

// Binary forms.

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readDefault(std::istream& is) {
  // Read aside, so that a stream failing inside the value leaves the recorded
  // default as the container's.
  ValueOf<ELT> v = TraitsOf<ELT>::defaultValue();
  if (!TraitsOf<ELT>::readb(is, v))
    return false;
  defaultOf<ELT>() = v;
  // Discards the values held so far, so a default has to be read before the readValue calls that
  // depend on it.
  containerOf<ELT>().setAll(v);
  return true;
}

template <typename Tnode, typename Tedge, typename Tprop>
template <typename ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readValue(std::istream& is, const ELT e) {
  ValueOf<ELT> v = TraitsOf<ELT>::defaultValue();
  if (!TraitsOf<ELT>::readb(is, v))
    return false;
  // Stores straight into the container, without the notifications setNodeValue and setEdgeValue
  // send.
  containerOf<ELT>().set(e.id, v);
  return true;
}

// The list layer.

template <typename vectType, typename eltType, typename propType>
template <typename ELT>
bool AbstractVectorProperty<vectType, eltType, propType>::setParsedList(const ELT e,
                                                                        const std::string& value,
                                                                        char openChar, char sepChar,
                                                                        char closeChar) {
  typename vectType::RealType v;
  std::istringstream is(value);
  // The whole list is read into v first, so malformed text returns false with the element's old
  // value intact.
  if (!vectType::read(is, v, openChar, sepChar, closeChar))
    return false;
  this->setValue(e, v);
  return true;
}

} // namespace qvl
