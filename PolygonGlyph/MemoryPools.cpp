// SPDX-License-Identifier: Apache-2.0
// The walking iterators' memory pools, set up while the module loads: one pool
// for the node iterator and one for the edge iterator over each value kind the
// framework's properties hold. The definitions below make this module set up
// each pool's free lists, guarded so that a pool another library has set up
// already is set up only once.
#include <quorvel/Color.h>
#include <quorvel/Coord.h>
#include <quorvel/GraphIterator.h>
#include <quorvel/memorypool.h>

#include <string>
#include <vector>

namespace qvl {

template class MemoryPool<SGraphNodeIterator<std::vector<int>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<int>>>;
template class MemoryPool<SGraphNodeIterator<std::vector<Coord>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<Coord>>>;
template class MemoryPool<SGraphNodeIterator<std::vector<bool>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<bool>>>;
template class MemoryPool<SGraphNodeIterator<std::vector<double>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<double>>>;
template class MemoryPool<SGraphNodeIterator<std::vector<Color>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<Color>>>;
template class MemoryPool<SGraphNodeIterator<std::vector<std::string>>>;
template class MemoryPool<SGraphEdgeIterator<std::vector<std::string>>>;
template class MemoryPool<SGraphNodeIterator<bool>>;
template class MemoryPool<SGraphEdgeIterator<bool>>;

} // namespace qvl
