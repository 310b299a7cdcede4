// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::MemoryPool; included by memorypool.h only.

#include <cassert>
#include <cstdlib>
#include <new>

namespace qvl {

// These lists are used without a lock, which relies on no two running threads having the same
// number below MAXNBTHREADS.
template <typename TYPE>
std::vector<void*> MemoryPool<TYPE>::_freeObject[MAXNBTHREADS];
template <typename TYPE>
std::vector<void*> MemoryPool<TYPE>::_sharedFreeObject;
// Guards the shared list, which serves every thread whose number is MAXNBTHREADS.
template <typename TYPE>
std::mutex MemoryPool<TYPE>::_sharedFreeObjectLock;
template <typename TYPE>
std::atomic<typename MemoryPool<TYPE>::ChunkLink*> MemoryPool<TYPE>::_chunks{nullptr};

template <typename TYPE>
void* MemoryPool<TYPE>::operator new(size_t size) {
  // A derived class that adds members and inherits this operator would ask for more than a slot
  // holds.
  assert(size <= sizeof(TYPE) && "a pool hands out slots of its own class's size only");
  (void)size;
  return getObject(MemoryPoolThreads::number());
}

// The slot joins the list of the thread that frees it, not of the one that allocated it, and is
// not given back to malloc.
template <typename TYPE>
void MemoryPool<TYPE>::operator delete(void* p) {
  if (p != nullptr)
    releaseObject(MemoryPoolThreads::number(), p);
}

template <typename TYPE>
void* MemoryPool<TYPE>::getObject(unsigned int threadId) {
  assert(threadId <= MAXNBTHREADS && "list numbers come from MemoryPoolThreads::number");
  if (threadId < MAXNBTHREADS)
    return takeFromList(_freeObject[threadId]);
  std::lock_guard<std::mutex> lock(_sharedFreeObjectLock);
  return takeFromList(_sharedFreeObject);
}

// Counts only the list the calling thread draws from, so slots waiting in other threads' lists are
// left out.
template <typename TYPE>
size_t MemoryPool<TYPE>::numberOfFreeSlots() {
  const unsigned int threadId = MemoryPoolThreads::number();
  if (threadId < MAXNBTHREADS)
    return _freeObject[threadId].size();
  std::lock_guard<std::mutex> lock(_sharedFreeObjectLock);
  return _sharedFreeObject.size();
}

template <typename TYPE>
void MemoryPool<TYPE>::releaseObject(unsigned int threadId, void* p) {
  if (threadId < MAXNBTHREADS) {
    _freeObject[threadId].push_back(p);
    return;
  }
  std::lock_guard<std::mutex> lock(_sharedFreeObjectLock);
  _sharedFreeObject.push_back(p);
}

// The caller must own the list or hold its lock. An empty list is refilled from a new chunk whose
// last slot is returned directly: with a BUFFOBJ of 4, slots 0 to 2 are listed, slot 3 is
// returned, and the next call gets slot 2.
template <typename TYPE>
void* MemoryPool<TYPE>::takeFromList(std::vector<void*>& list) {
  if (list.empty()) {
    // Room for the chunk's slots before the chunk, so that a failing
    // reservation cannot lose it.
    list.reserve(BUFFOBJ);
    char* chunk = newChunk();
    for (unsigned int i = 0; i < BUFFOBJ - 1; ++i)
      list.push_back(chunk + i * sizeof(TYPE));
    return chunk + (BUFFOBJ - 1) * sizeof(TYPE);
  }
  // Taking from the back reuses the most recently freed slot first and moves no other entry.
  void* slot = list.back();
  list.pop_back();
  return slot;
}

template <typename TYPE>
char* MemoryPool<TYPE>::newChunk() {
  static_assert(alignof(TYPE) <= alignof(std::max_align_t), "slots keep malloc's alignment");
  // Slots start CHUNK_LINK_SIZE bytes into the block, so that size must be a multiple of TYPE's
  // alignment.
  char* block = static_cast<char*>(malloc(CHUNK_LINK_SIZE + BUFFOBJ * sizeof(TYPE)));
  if (block == nullptr)
    throw std::bad_alloc();
  // Every chunk stays linked from _chunks, which is never destroyed: the
  // pool's memory is kept on purpose and stays reachable to leak checkers.
  auto* link = ::new (block) ChunkLink{_chunks.load(std::memory_order_relaxed)};
  // A failed exchange stores the current head in link->next, so the empty body simply retries with
  // the right successor and no chunk another thread has just linked is dropped.
  while (!_chunks.compare_exchange_weak(link->next, link, std::memory_order_release,
                                        std::memory_order_relaxed))
    ;
  return block + CHUNK_LINK_SIZE;
}

} // namespace qvl
