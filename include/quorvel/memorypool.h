// SPDX-License-Identifier: Apache-2.0
// qvl::MemoryPool<TYPE>: per-thread free lists of raw object slots, for
// classes that are allocated and deleted often (the walking iterators).
//
// A pooled class derives from MemoryPool<itself>, which adds no data and only
// supplies operator new and operator delete. Free slots of sizeof(TYPE) bytes
// come from malloc in chunks of BUFFOBJ and never go back to the system. A
// released slot goes on the list of the releasing thread, last in first out,
// whichever thread allocated it.
//
// Invariant: each of the MAXNBTHREADS lists is used by one thread at a time, so
// the lists need no lock. A thread holds its list number from its first use of
// a pool until it ends (MemoryPoolThreads::number), and the next thread given
// that number inherits the free slots left on its lists. OpenMP's thread
// numbers cannot serve: plain threads, and the first threads of nested teams,
// all have number 0. Threads beyond MAXNBTHREADS at once, and releases made
// after a thread gave its number back, share one more list under a lock.
#ifndef QUORVEL_MEMORYPOOL_H
#define QUORVEL_MEMORYPOOL_H

#include "Export.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace qvl {

// The list numbers of the threads that use memory pools, shared by all pools.
class QVL_CORE_API MemoryPoolThreads {
public:
  static constexpr unsigned int MAXNBTHREADS = 128;

  // The calling thread's list number, in [0, MAXNBTHREADS), held by this
  // thread alone until it ends; MAXNBTHREADS when every number is taken.
  static unsigned int number();
  // How many numbers living threads hold now.
  static unsigned int numberOfHeldNumbers();
};

template <typename TYPE>
class QVL_CORE_API MemoryPool {
public:
  static constexpr unsigned int MAXNBTHREADS = MemoryPoolThreads::MAXNBTHREADS;
  static constexpr unsigned int BUFFOBJ = 20;

  // A slot from the calling thread's list; the size is that of TYPE.
  static void* operator new(size_t size);
  // Puts p on the calling thread's list.
  static void operator delete(void* p);
  // A free slot from list threadId (MAXNBTHREADS: the shared list); an empty
  // list first gets a new chunk of BUFFOBJ slots, keeps BUFFOBJ - 1 of them
  // and hands out the last one.
  static void* getObject(unsigned int threadId);
  // How many free slots the calling thread's list holds.
  static size_t numberOfFreeSlots();

private:
  // The head of every chunk, before its slots, linking the pool's chunks.
  struct ChunkLink {
    ChunkLink* next;
  };
  // Keeps the slots as aligned as malloc's block.
  static constexpr size_t CHUNK_LINK_SIZE = alignof(std::max_align_t);

  // A new chunk of BUFFOBJ slots from malloc, linked from _chunks.
  static char* newChunk();
  static void releaseObject(unsigned int threadId, void* p);
  static void* takeFromList(std::vector<void*>& list);

  static std::vector<void*> _freeObject[MAXNBTHREADS];
  static std::vector<void*> _sharedFreeObject;
  static std::mutex _sharedFreeObjectLock;
  static std::atomic<ChunkLink*> _chunks;
};

} // namespace qvl

#include "cxx/memorypool.cxx"

#endif
