// SPDX-License-Identifier: Apache-2.0
// Template bodies of the walking iterators; included by GraphIterator.h only.

namespace qvl {

namespace detail {
// Moves current to the next element of it whose value in filter equals
// value, or to the invalid element when it runs out.
template <typename ELT, typename VALUE_TYPE>
void moveToNextEqual(Iterator<ELT>* it, ELT& current, const MutableContainer<VALUE_TYPE>& filter,
                     const VALUE_TYPE& value) {
  // Each value is compared when the walk reaches its element, so a value changed ahead of the walk
  // still affects the outcome.
  while (it->hasNext()) {
    current = it->next();
    if (filter.get(current.id) == value)
      return;
  }
  // The invalid element is the end mark that both hasNext() methods test.
  current = ELT();
}
} // namespace detail

template <typename VALUE_TYPE>
SGraphNodeIterator<VALUE_TYPE>::SGraphNodeIterator(
    const Graph* sG, const MutableContainer<VALUE_TYPE>& filter,
    typename StoredType<VALUE_TYPE>::ReturnedConstValue value)
    : FactorNodeIterator(sG), sg(sG), it(sG->iterateNodes()), curNode(), value(value),
      _filter(filter) {
  // Finds the first match, so hasNext() is right before any call to next(). With nodes 0, 1, 2
  // holding 5, 7, 5 and value 5, curNode starts at 0; the first next() returns 0 and moves to 2,
  // the second returns 2 and leaves curNode invalid.
  prepareNext();
}

template <typename VALUE_TYPE>
SGraphNodeIterator<VALUE_TYPE>::~SGraphNodeIterator() {
  // The iterator obtained from sG belongs to this object.
  delete it;
}

template <typename VALUE_TYPE>
node SGraphNodeIterator<VALUE_TYPE>::next() {
  // Saved first, because prepareNext() overwrites curNode.
  const node current = curNode;
  prepareNext();
  return current;
}

template <typename VALUE_TYPE>
bool SGraphNodeIterator<VALUE_TYPE>::hasNext() {
  return curNode.isValid();
}

template <typename VALUE_TYPE>
void SGraphNodeIterator<VALUE_TYPE>::prepareNext() {
  detail::moveToNextEqual(it, curNode, _filter, value);
}

template <typename VALUE_TYPE>
SGraphEdgeIterator<VALUE_TYPE>::SGraphEdgeIterator(
    const Graph* sG, const MutableContainer<VALUE_TYPE>& filter,
    typename StoredType<VALUE_TYPE>::ReturnedConstValue value)
    : FactorEdgeIterator(sG), sg(sG), it(sG->iterateEdges()), curEdge(), value(value),
      _filter(filter) {
  // As for nodes, the first matching edge is found here; a graph with no match starts out
  // exhausted.
  prepareNext();
}

template <typename VALUE_TYPE>
SGraphEdgeIterator<VALUE_TYPE>::~SGraphEdgeIterator() {
  delete it;
}

template <typename VALUE_TYPE>
edge SGraphEdgeIterator<VALUE_TYPE>::next() {
  // Past the end this returns the invalid edge, and goes on doing so while the source stays
  // exhausted.
  const edge current = curEdge;
  prepareNext();
  return current;
}

template <typename VALUE_TYPE>
bool SGraphEdgeIterator<VALUE_TYPE>::hasNext() {
  return curEdge.isValid();
}

template <typename VALUE_TYPE>
void SGraphEdgeIterator<VALUE_TYPE>::prepareNext() {
  detail::moveToNextEqual(it, curEdge, _filter, value);
}

} // namespace qvl
