// SPDX-License-Identifier: Apache-2.0
// The graphs on which qvl-render is measured beside Graphviz: count nodes,
// each a regular 16-sided polygon, on a jittered square grid filling a
// side x side pixel picture, and one edge per node to a node at most two
// grid steps away, all from a fixed seed. The same graph is written twice:
// as qvl-render's node-link JSON and as DOT for `neato -n2` (positions
// pinned, in points, one point per pixel at 72 dpi), with the same
// positions, sizes and colours and 1-pixel pens in both.
#ifndef QUORVEL_BENCH_COMPARISONGRAPH_H
#define QUORVEL_BENCH_COMPARISONGRAPH_H

#include <cstddef>
#include <string>

namespace qvl::bench {

// Writes the graph's two forms to jsonPath and dotPath; throws
// std::runtime_error when a file cannot be written.
void writeComparisonGraph(std::size_t count, int side, const std::string& jsonPath,
                          const std::string& dotPath);

// The graph of the hairball, in the same two forms: count 16-sided polygon
// nodes 20 units wide placed uniformly at random on a square of side
// 30·sqrt(count) units, and one edge from each node to a uniformly random
// other node, from a fixed seed; the DOT form scaled to a side-point page.
void writeRandomGraph(std::size_t count, int side, const std::string& jsonPath,
                      const std::string& dotPath);

} // namespace qvl::bench

#endif
