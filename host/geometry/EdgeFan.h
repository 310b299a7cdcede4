// SPDX-License-Identifier: Apache-2.0
// Edges that share their two nodes, whichever way they run (parallel edges,
// and a->b beside b->a), fan out as curves side by side; an edge from a
// node to itself is a loop. fanEdges finds each edge's place in its fan:
// its rank among the edges of its pair of nodes (or its node's loops), in
// the order of the edges, and how many there are.
//
// A fan is laid out about the straight line from its pair's lower node id to
// its higher one: rank k of n sits (k - (n - 1) / 2) spacings to the left of
// that direction, so an odd fan's middle edge is the straight one and every
// edge keeps a side of its own whichever way it runs.
#ifndef QUORVEL_RENDER_EDGEFAN_H
#define QUORVEL_RENDER_EDGEFAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvl::render {

struct EdgeFan {
  std::uint32_t rank = 0;  // among the edges of its pair (its node's loops), in edge order
  std::uint32_t count = 1; // the edges of its pair (its node's loops)
  std::uint32_t group = 0; // its pair's number, the same for every edge of the pair
  bool loop = false;       // from a node to itself
  bool reversed = false;   // runs from the pair's higher node id to its lower

  // Whether the edge is drawn straight, as a lone edge is.
  bool straight() const { return !loop && 2 * rank + 1 == count; }
  // How far, in spacings, the edge's middle bows to the left of its own
  // direction (0 for a straight one).
  double offset() const {
    const double left = double(rank) - (double(count) - 1) / 2;
    return reversed ? -left : left;
  }
};

// The fan of each edge, given as its source and target node ids, each
// below nodeCount; empty when no two edges share their pair of nodes and
// none is a loop (every edge is a lone straight one). O(edges + nodes).
std::vector<EdgeFan> fanEdges(std::span<const std::array<std::uint32_t, 2>> ends,
                              std::size_t nodeCount);

} // namespace qvl::render

#endif
