// SPDX-License-Identifier: Apache-2.0
// The arena libcgraph's graphs live in: blocks zeroed however often they
// are reused, contents kept across a resize, memory bounded by what is live
// however often blocks grow, blocks that are not its own handed to free(),
// and graphs (with sub-graphs holding edges, and reads that fail) closed
// with nothing left behind (the sanitizer and valgrind runs check that).
#include "GraphMemory.h"

#include <graphviz/cgraph.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qvl::render::ArenaGraph;
using qvl::render::GraphArena;

bool allZero(const void* block, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

TEST(GraphArena, BlocksAreZeroedWhenReused) {
  GraphArena arena;
  for (const std::size_t size : {1, 24, 512, 513, 5000}) {
    void* block = arena.allocate(size);
    ASSERT_TRUE(allZero(block, size)) << size;
    std::memset(block, 0xAB, size);
    arena.free(block);
    void* again = arena.allocate(size);
    EXPECT_TRUE(allZero(again, size)) << size;
    arena.free(again);
  }
}

TEST(GraphArena, ResizeKeepsTheContentsAndZeroesTheRest) {
  GraphArena arena;
  auto* block = static_cast<char*>(arena.allocate(16));
  std::memcpy(block, "fifteen letters", 16);
  auto* grown = static_cast<char*>(arena.resize(block, 16, 2000));
  EXPECT_STREQ(grown, "fifteen letters");
  EXPECT_TRUE(allZero(grown + 16, 2000 - 16));
  auto* shrunk = static_cast<char*>(arena.resize(grown, 2000, 8));
  EXPECT_EQ(std::string(shrunk, 7), "fifteen");
}

// libcgraph grows every node's attribute record when an attribute is
// declared after the nodes: records that grow one by one, many times over,
// reuse the blocks they leave.
TEST(GraphArena, GrowingBlocksReuseWhatTheyLeave) {
  GraphArena arena;
  std::vector<void*> records(20000);
  std::vector<std::size_t> sizes(records.size(), 8);
  for (void*& record : records)
    record = arena.allocate(8);
  for (int round = 0; round < 40; ++round)
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i] = arena.resize(records[i], sizes[i], sizes[i] + 8);
      sizes[i] += 8;
    }
  // Live: 20000 records of 328 bytes and their headers, under 7 MiB; without
  // reuse, the 40 rounds would leave 130 MiB behind.
  EXPECT_LT(arena.heldBytes(), std::size_t(16) << 20);
}

TEST(GraphArena, ForeignBlocksGoToFree) {
  GraphArena arena;
  arena.allocate(32);
  arena.free(std::malloc(24)); // leak-checked runs see it freed
  arena.free(nullptr);
}

// A graph is read through a string channel.
struct Text {
  std::string text;
  std::size_t at = 0;
};

int readText(void* channel, char* buffer, int size) {
  auto* input = static_cast<Text*>(channel);
  const std::size_t count = std::min(std::size_t(size), input->text.size() - input->at);
  std::memcpy(buffer, input->text.data() + input->at, count);
  input->at += count;
  return int(count);
}

ArenaGraph readGraph(const std::string& text) {
  Text channel{text};
  Agiodisc_t io{readText, AgIoDisc.putstr, AgIoDisc.flush};
  return ArenaGraph::read(&channel, &io);
}

TEST(ArenaGraph, ReadsAndClosesGraphsWithSubgraphsAndEdges) {
  const ArenaGraph graph = readGraph(R"(digraph G { graph [label=top]; node [shape=box];
    a -> b [color=red]; subgraph cluster_x { label=x; c -> d; subgraph cluster_y { d -> e } }
    subgraph plain { f -> a } e [label="E"] })");
  ASSERT_TRUE(graph);
  EXPECT_EQ(agnnodes(graph.get()), 6);
  EXPECT_EQ(agnedges(graph.get()), 4);
  EXPECT_STREQ(agget(agnode(graph.get(), const_cast<char*>("e"), 0), const_cast<char*>("label")),
               "E");
}

TEST(ArenaGraph, AFailedReadLeavesNothing) {
  EXPECT_FALSE(readGraph("digraph { a -> b; subgraph cluster_x { c -> d } x -> ; }"));
  EXPECT_FALSE(readGraph(""));
  EXPECT_TRUE(readGraph("graph { a }")) << "and the next read starts afresh";
}

} // namespace
