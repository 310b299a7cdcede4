// SPDX-License-Identifier: Apache-2.0
#include "EdgeFan.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace qvl::render {

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// The edges in order of their pair's lower node id, in edge order within
// one id (a counting sort); first[id] is where id's edges begin.
std::vector<std::uint32_t> byLowerNode(std::span<const std::array<std::uint32_t, 2>> ends,
                                       std::size_t nodeCount, std::vector<std::uint32_t>& first) {
  first.assign(nodeCount + 1, 0);
  for (const std::array<std::uint32_t, 2>& end : ends)
    ++first[std::min(end[0], end[1]) + 1];
  for (std::size_t id = 0; id < nodeCount; ++id)
    first[id + 1] += first[id];
  std::vector<std::uint32_t> order(ends.size());
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
  for (std::size_t e = 0; e < ends.size(); ++e)
    order[next[std::min(ends[e][0], ends[e][1])]++] = std::uint32_t(e);
  return order;
}

} // namespace

std::vector<EdgeFan> fanEdges(std::span<const std::array<std::uint32_t, 2>> ends,
                              std::size_t nodeCount) {
  assert(ends.size() < NONE && "edges are numbered in 32 bits");
  std::vector<std::uint32_t> first;
  const std::vector<std::uint32_t> order = byLowerNode(ends, nodeCount, first);
  // Each pair (lower, higher) is met as one run of lower's edges: the higher
  // node remembers the pair it last joined, so a pair needs no search.
  std::vector<std::uint32_t> pairLower(nodeCount, NONE);
  // 1) Whether any edge shares its pair or is a loop; most graphs have
  // none, and so need no fan written.
  const auto eachEdge = [&](const auto& visit) {
    for (std::uint32_t lower = 0; lower < nodeCount; ++lower)
      for (std::uint32_t i = first[lower]; i < first[lower + 1]; ++i) {
        const std::uint32_t e = order[i];
        const std::uint32_t higher = std::max(ends[e][0], ends[e][1]);
        assert(higher < nodeCount && "every end names a node");
        if (!visit(e, lower, higher))
          return;
      }
  };
  bool shared = false;
  eachEdge([&](std::uint32_t, std::uint32_t lower, std::uint32_t higher) {
    shared = lower == higher || pairLower[higher] == lower;
    pairLower[higher] = lower;
    return !shared;
  });
  if (!shared)
    return {};
  // 2) Each edge's rank in its pair, in edge order, and its pair's number.
  std::fill(pairLower.begin(), pairLower.end(), NONE);
  std::vector<std::uint32_t> pairOf(nodeCount, 0);
  std::vector<std::uint32_t> counts; // of each pair
  std::vector<EdgeFan> fans(ends.size());
  eachEdge([&](std::uint32_t e, std::uint32_t lower, std::uint32_t higher) {
    if (pairLower[higher] != lower) {
      pairLower[higher] = lower;
      pairOf[higher] = std::uint32_t(counts.size());
      counts.push_back(0);
    }
    EdgeFan& fan = fans[e];
    fan.group = pairOf[higher];
    fan.rank = counts[fan.group]++;
    fan.loop = lower == higher;
    fan.reversed = ends[e][0] > ends[e][1];
    return true;
  });
  // 3) Each edge's count of its pair.
  for (EdgeFan& fan : fans)
    fan.count = counts[fan.group];
  return fans;
}

} // namespace qvl::render
