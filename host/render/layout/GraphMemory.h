// SPDX-License-Identifier: Apache-2.0
// libcgraph's memory for one graph read, released in one call: a memory
// discipline that cuts the graph's blocks from large chunks (each size
// class with its own free list, so that what libcgraph frees and resizes is
// used again and memory stays proportional to the graph), and a handle that
// closes the graph by releasing the chunks at once rather than freeing its
// objects one by one (libcgraph's own close of 10^5 nodes is a fifth of a
// second of lookups in its string pool).
//
// Invariants: while the graph is read the discipline has no close method,
// so a read that fails is closed by libcgraph object by object (its blocks
// returned to the free lists, and what libcgraph's dictionaries took from
// malloc given back to free) and then released. A graph read whole is
// closed by the handle: its sub-graphs closed by libcgraph (their edge
// holders come from malloc), the root's dictionaries' own headers (from
// malloc) noted, the chunks released in one call, then the headers freed.
// Nothing is left behind on either path.
#ifndef QUORVEL_RENDER_GRAPHMEMORY_H
#define QUORVEL_RENDER_GRAPHMEMORY_H

#include <graphviz/cgraph.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qvl::render {

// The blocks of one graph. Blocks are zeroed, 8-byte aligned and carry an
// 8-byte header: a small block's size class, or a large block's size.
// Blocks larger than LARGEST_SMALL, and every block once resized (libcgraph
// grows every node's attribute record at each attribute declared after the
// nodes), come from malloc and realloc, each kept in a set until freed or
// released. Memory: the small blocks' largest total, plus a chunk, plus the
// large blocks held.
class GraphArena {
public:
  static constexpr std::size_t CHUNK_BYTES = std::size_t(1) << 20;
  static constexpr std::size_t LARGEST_SMALL = 512;

  GraphArena() = default;
  GraphArena(const GraphArena&) = delete;
  GraphArena& operator=(const GraphArena&) = delete;
  ~GraphArena() { release(); }

  // A zeroed block of size bytes (0 counts as 1); throws std::bad_alloc.
  void* allocate(std::size_t size);
  // block's first min(old, size) bytes in a zeroed block of size bytes;
  // block is freed.
  void* resize(void* block, std::size_t old, std::size_t size);
  // Returns block to its free list; a block not of this arena (libcgraph's
  // dictionaries malloc some) goes to free().
  void free(void* block);
  // Frees every chunk and large block at once.
  void release();
  // The bytes it holds from malloc: chunks and large blocks.
  std::size_t heldBytes() const { return chunks.size() * CHUNK_BYTES + largeBytes; }

private:
  bool inChunk(const void* block) const;
  void* allocateLarge(std::size_t bytes);

  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> chunks; // [begin, end), sorted
  std::unordered_set<void*> large;                               // blocks as handed out
  std::vector<void*> freeLists[LARGEST_SMALL / 8 + 1];           // by size class
  std::byte* next = nullptr;                                     // in the last chunk
  std::size_t left = 0;
  std::size_t largeBytes = 0;
};

// A graph read by readGraphWithArena and the arena it lives in; closing it
// (the destructor) releases both.
class ArenaGraph {
public:
  ArenaGraph() = default;
  ArenaGraph(ArenaGraph&&) noexcept;
  ArenaGraph& operator=(ArenaGraph&&) = delete;
  ~ArenaGraph();

  Agraph_t* get() const { return graph; }
  explicit operator bool() const { return graph != nullptr; }

  // The first graph agread finds through io, its memory in a fresh arena;
  // empty when agread gives none (the arena then released).
  static ArenaGraph read(void* channel, Agiodisc_t* io);

private:
  struct Discipline; // the discipline, the arena, and libcgraph's view of them
  std::unique_ptr<Discipline> discipline;
  Agraph_t* graph = nullptr;
};

} // namespace qvl::render

#endif
