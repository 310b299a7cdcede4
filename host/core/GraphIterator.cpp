// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GraphIterator.h>

namespace qvl {

// Anchors the iterator destructors and gives each factor iterator its parent graph, which for a
// root graph is the root itself.
NodeIterator::~NodeIterator() = default;
EdgeIterator::~EdgeIterator() = default;

FactorNodeIterator::FactorNodeIterator(const Graph* sG) : _parentGraph(sG->getParentGraph()) {}
FactorNodeIterator::~FactorNodeIterator() = default;

FactorEdgeIterator::FactorEdgeIterator(const Graph* sG) : _parentGraph(sG->getParentGraph()) {}
FactorEdgeIterator::~FactorEdgeIterator() = default;

} // namespace qvl
