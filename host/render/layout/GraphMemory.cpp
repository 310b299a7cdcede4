// SPDX-License-Identifier: Apache-2.0
#include "GraphMemory.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

// libcgraph's dictionary of a graph's attributes of one kind (AGNODE,
// AGEDGE, AGRAPH), exported by libcgraph though not in its public header.
extern "C" Dict_t* agdictof(Agraph_t* graph, int kind);

namespace qvl::render {

namespace {

constexpr std::size_t HEADER = 8; // a block's size class, or a large block's size, before it

// Rounds up to units of 8 bytes and returns their number: 0 and 1 give class 1, 9 gives 2, 512
// gives 64, the last index of freeLists; 513 gives 65, which allocate passes to allocateLarge.
std::size_t classOf(std::size_t size) {
  return (std::max<std::size_t>(size, 1) + 7) / 8;
}

} // namespace

void* GraphArena::allocateLarge(std::size_t bytes) {
  auto* raw = static_cast<std::byte*>(std::calloc(1, HEADER + bytes));
  if (raw == nullptr)
    throw std::bad_alloc();
  // The rounded size, which resize and free read back to keep largeBytes exact.
  const std::uint64_t header = bytes;
  std::memcpy(raw, &header, HEADER);
  large.insert(raw + HEADER);
  largeBytes += bytes;
  return raw + HEADER;
}

void* GraphArena::allocate(std::size_t size) {
  const std::size_t sizeClass = classOf(size);
  const std::size_t bytes = sizeClass * 8;
  if (bytes > LARGEST_SMALL)
    return allocateLarge(bytes);
  std::vector<void*>& list = freeLists[sizeClass];
  if (!list.empty()) {
    void* block = list.back();
    list.pop_back();
    // A recycled block still holds its last user's bytes; its header was left in place by free and
    // needs no rewriting.
    std::memset(block, 0, bytes);
    return block;
  }
  // The rest of the old chunk is given up: at most 512 bytes, since left stays a multiple of 8 and
  // the largest small block takes 520 with its header.
  if (left < HEADER + bytes) {
    auto* chunk = static_cast<std::byte*>(std::calloc(1, CHUNK_BYTES));
    if (chunk == nullptr)
      throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(chunk);
    // Sorted by address for inChunk's binary search, as calloc may return a chunk below the
    // earlier ones.
    chunks.insert(std::upper_bound(chunks.begin(), chunks.end(), std::pair(begin, begin)),
                  {begin, begin + CHUNK_BYTES});
    next = chunk;
    left = CHUNK_BYTES;
  }
  const std::uint64_t header = sizeClass;
  std::memcpy(next, &header, HEADER);
  void* block = next + HEADER; // zeroed: chunks are, and nothing came here before
  next += HEADER + bytes;
  left -= HEADER + bytes;
  return block;
}

void* GraphArena::resize(void* block, std::size_t old, std::size_t size) {
  const std::size_t bytes = classOf(size) * 8;
  if (const auto found = large.find(block); found != large.end()) {
    // realloc keeps what can stay where it is.
    std::byte* raw = static_cast<std::byte*>(block) - HEADER;
    std::uint64_t held = 0;
    std::memcpy(&held, raw, HEADER);
    auto* grown = static_cast<std::byte*>(std::realloc(raw, HEADER + bytes));
    if (grown == nullptr)
      throw std::bad_alloc();
    // Only after realloc has succeeded: on failure the old block is still valid and has to stay in
    // the set for free or release to find.
    large.erase(found);
    if (bytes > held)
      std::memset(grown + HEADER + held, 0, bytes - held);
    const std::uint64_t header = bytes;
    std::memcpy(grown, &header, HEADER);
    large.insert(grown + HEADER);
    // Unsigned wrap-around makes this right for shrinking too: from 1024 to 600 bytes the total
    // drops by 424.
    largeBytes += bytes - held;
    return grown + HEADER;
  }
  // A block from a chunk moves to malloc whatever its new size: 16 bytes grown to 24 leave the
  // chunk, and the next resize takes the realloc path above. A null block makes this a plain
  // allocation.
  void* moved = allocateLarge(bytes);
  if (block != nullptr) {
    std::memcpy(moved, block, std::min(old, size));
    free(block);
  }
  return moved;
}

bool GraphArena::inChunk(const void* block) const {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const auto after =
      std::upper_bound(chunks.begin(), chunks.end(), at,
                       [](std::uintptr_t a, const std::pair<std::uintptr_t, std::uintptr_t>& c) {
                         return a < c.first;
                       });
  // The only candidate is the last chunk beginning at or before the address. With chunks [100,
  // 200) and [300, 400), 250 selects the first and fails against its end, 300 selects the second,
  // and 50 has none before it.
  return after != chunks.begin() && at < std::prev(after)->second;
}

void GraphArena::free(void* block) {
  if (block == nullptr)
    return;
  // The owner is settled before any header is read, because a block from neither the set nor a
  // chunk has no header of this arena.
  if (const auto found = large.find(block); found != large.end()) {
    large.erase(found);
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, static_cast<std::byte*>(block) - HEADER, HEADER);
    largeBytes -= bytes;
    std::free(static_cast<std::byte*>(block) - HEADER);
    return;
  }
  if (!inChunk(block)) {
    std::free(block); // one of libcgraph's dictionaries' own
    return;
  }
  std::uint64_t sizeClass = 0;
  std::memcpy(&sizeClass, static_cast<std::byte*>(block) - HEADER, HEADER);
  assert(sizeClass > 0 && sizeClass <= LARGEST_SMALL / 8 && "a chunk's block knows its class");
  freeLists[sizeClass].push_back(block);
}

// Leaves the arena empty and usable, so a second call does nothing: ~GraphArena makes one after
// the graph's close already has. The free lists must go with the chunks they point into.
void GraphArena::release() {
  for (void* block : large)
    std::free(static_cast<std::byte*>(block) - HEADER);
  large.clear();
  largeBytes = 0;
  for (const auto& [begin, end] : chunks)
    std::free(reinterpret_cast<void*>(begin));
  chunks.clear();
  for (std::vector<void*>& list : freeLists)
    list = {};
  next = nullptr;
  left = 0;
}

// Agdisc_t first: libcgraph hands open() the Agdisc_t it was given.
struct ArenaGraph::Discipline {
  Agdisc_t disc;
  Agmemdisc_t memory;
  GraphArena arena;

  // The pointer returned here comes back as the first argument of the functions below.
  static void* open(Agdisc_t* disc) { return &reinterpret_cast<Discipline*>(disc)->arena; }
  static void* allocate(void* arena, std::size_t size) {
    // An exception must not unwind through libcgraph's C frames, so failure is reported as null.
    try {
      return static_cast<GraphArena*>(arena)->allocate(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  static void* resize(void* arena, void* block, std::size_t old, std::size_t size) {
    try {
      return static_cast<GraphArena*>(arena)->resize(block, old, size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  static void free(void* arena, void* block) { static_cast<GraphArena*>(arena)->free(block); }
  static void close(void* arena) { static_cast<GraphArena*>(arena)->release(); }
};

// The Discipline stays at its heap address, so the pointers libcgraph holds to it remain valid;
// the emptied source's destructor returns at once.
ArenaGraph::ArenaGraph(ArenaGraph&& other) noexcept
    : discipline(std::move(other.discipline)), graph(std::exchange(other.graph, nullptr)) {}

ArenaGraph ArenaGraph::read(void* channel, Agiodisc_t* io) {
  ArenaGraph read;
  read.discipline = std::make_unique<Discipline>();
  Discipline& d = *read.discipline;
  static_assert(offsetof(Discipline, disc) == 0, "open() finds the discipline by its Agdisc_t");
  // No close while reading: a failed read is closed object by object.
  d.memory = {Discipline::open, Discipline::allocate, Discipline::resize, Discipline::free,
              nullptr};
  d.disc = {&d.memory, &AgIdDisc, io};
  read.graph = agread(channel, &d.disc);
  if (read.graph == nullptr)
    read.discipline->arena.release();
  return read;
}

ArenaGraph::~ArenaGraph() {
  if (graph == nullptr)
    return;
  // The sub-graphs, closed by libcgraph: their edges' holders come from malloc.
  std::vector<Agraph_t*> subgraphs;
  // Collected before any is closed, because agnxtsubg steps on from a sub-graph that must still be
  // open.
  for (Agraph_t* sub = agfstsubg(graph); sub != nullptr; sub = agnxtsubg(sub))
    subgraphs.push_back(sub);
  for (Agraph_t* sub : subgraphs)
    agclose(sub);
  // The root's dictionaries: their headers come from malloc, their contents
  // from the arena.
  std::vector<Dict_t*> headers = {graph->n_seq, graph->n_id,   graph->e_seq,
                                  graph->e_id,  graph->g_dict, graph->clos->strdict};
  for (int kind : {AGRAPH, AGNODE, AGEDGE})
    headers.push_back(agdictof(graph, kind));
  for (int kind = 0; kind < 3; ++kind) {
    headers.push_back(graph->clos->lookup_by_name[kind]);
    headers.push_back(graph->clos->lookup_by_id[kind]);
  }
  // A header listed twice would be freed twice, and unique drops only neighbouring repeats.
  std::sort(headers.begin(), headers.end());
  headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
  // Takes effect on the open graph because disc holds the address of memory, not a copy.
  discipline->memory.close = Discipline::close;
  agclose(graph); // with a close method: the arena released at once
  for (Dict_t* header : headers)
    std::free(header);
}

} // namespace qvl::render
