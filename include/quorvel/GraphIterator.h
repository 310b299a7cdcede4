// SPDX-License-Identifier: Apache-2.0
// Iterators over a graph's nodes and edges that the property templates hand
// out: the element iterator bases, the adapter from element ids to elements,
// and the walking iterators that keep the elements whose value in a property
// container equals a searched one.
//
// Every iterator here is created by the query that returns it and deleted by
// the caller. The walking iterators are allocated from the per-thread memory
// pools; they read the container at each step, so they must not outlive it,
// and they see changes made to it while they run.
#ifndef QUORVEL_GRAPHITERATOR_H
#define QUORVEL_GRAPHITERATOR_H

#include "Edge.h"
#include "Export.h"
#include "Graph.h"
#include "Iterator.h"
#include "MutableContainer.h"
#include "Node.h"
#include "StoredType.h"
#include "memorypool.h"

namespace qvl {

class QVL_CORE_API NodeIterator : public Iterator<node> {
public:
  ~NodeIterator() override;
};

class QVL_CORE_API EdgeIterator : public Iterator<edge> {
public:
  ~EdgeIterator() override;
};

// A node iterator that remembers the parent of the graph it walks.
class QVL_CORE_API FactorNodeIterator : public NodeIterator {
public:
  // Stores sG->getParentGraph(); sG must not be null.
  explicit FactorNodeIterator(const Graph* sG);
  ~FactorNodeIterator() override;

protected:
  Graph* _parentGraph;
};

// An edge iterator that remembers the parent of the graph it walks.
class QVL_CORE_API FactorEdgeIterator : public EdgeIterator {
public:
  // Stores sG->getParentGraph(); sG must not be null.
  explicit FactorEdgeIterator(const Graph* sG);
  ~FactorEdgeIterator() override;

protected:
  Graph* _parentGraph;
};

// The elements (TYPE = node or edge) whose ids an id iterator yields, in its
// order. Owns the id iterator and deletes it with itself.
template <typename TYPE>
class QVL_CORE_API UINTIterator : public Iterator<TYPE> {
public:
  // Takes ownership of it, which must not be null.
  explicit UINTIterator(Iterator<unsigned int>* it) : it(it) {}
  UINTIterator(const UINTIterator&) = delete;
  UINTIterator& operator=(const UINTIterator&) = delete;
  ~UINTIterator() override { delete it; }

  TYPE next() override { return TYPE(it->next()); }
  bool hasNext() override { return it->hasNext(); }

private:
  Iterator<unsigned int>* it;
};

// The nodes of sg, in sg's order, whose value in a node container equals a
// searched value (explicit or default alike). Allocated from the pool.
template <typename VALUE_TYPE>
class QVL_CORE_API SGraphNodeIterator : public FactorNodeIterator,
                                        public MemoryPool<SGraphNodeIterator<VALUE_TYPE>> {
public:
  // Keeps a copy of value; sG and filter are borrowed and must outlive the
  // iterator.
  SGraphNodeIterator(const Graph* sG, const MutableContainer<VALUE_TYPE>& filter,
                     typename StoredType<VALUE_TYPE>::ReturnedConstValue value);
  SGraphNodeIterator(const SGraphNodeIterator&) = delete;
  SGraphNodeIterator& operator=(const SGraphNodeIterator&) = delete;
  ~SGraphNodeIterator() override;

  node next() override;
  bool hasNext() override;

private:
  // Moves curNode to the next matching node, or to the invalid node.
  void prepareNext();

  const Graph* sg;
  Iterator<node>* it;
  node curNode;
  VALUE_TYPE value;
  const MutableContainer<VALUE_TYPE>& _filter;
};

// The edges of sg, in sg's order, whose value in an edge container equals a
// searched value (explicit or default alike). Allocated from the pool.
template <typename VALUE_TYPE>
class QVL_CORE_API SGraphEdgeIterator : public FactorEdgeIterator,
                                        public MemoryPool<SGraphEdgeIterator<VALUE_TYPE>> {
public:
  // Keeps a copy of value; sG and filter are borrowed and must outlive the
  // iterator.
  SGraphEdgeIterator(const Graph* sG, const MutableContainer<VALUE_TYPE>& filter,
                     typename StoredType<VALUE_TYPE>::ReturnedConstValue value);
  SGraphEdgeIterator(const SGraphEdgeIterator&) = delete;
  SGraphEdgeIterator& operator=(const SGraphEdgeIterator&) = delete;
  ~SGraphEdgeIterator() override;

  edge next() override;
  bool hasNext() override;

private:
  // Moves curEdge to the next matching edge, or to the invalid edge.
  void prepareNext();

  const Graph* sg;
  Iterator<edge>* it;
  edge curEdge;
  VALUE_TYPE value;
  const MutableContainer<VALUE_TYPE>& _filter;
};

} // namespace qvl

#include "cxx/GraphIterator.cxx"

#endif
