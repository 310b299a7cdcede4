// SPDX-License-Identifier: Apache-2.0
// Laying out a document whose nodes lack positions, with Graphviz's layout
// engines (libgvc and libcgraph) run in the process: neato (stress
// majorisation) for small graphs, sfdp (multilevel spring-electrical) for
// large ones, fdp on request.
//
// A node has a position when its own record gives "viewLayout"; those nodes
// keep it exactly, and the engines that can pin (neato, fdp) lay the others
// out around them. Every node is laid out as a box of its "viewSize", and
// overlaps between boxes are removed (Graphviz's "prism" algorithm), so
// laid-out nodes do not cover each other much. The same document, engine and
// seed give the same positions. Graphviz's own messages never reach the
// standard streams: its errors become the exception's text.
#ifndef QUORVEL_RENDER_GRAPHLAYOUT_H
#define QUORVEL_RENDER_GRAPHLAYOUT_H

#include "GraphDocument.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

namespace qvl::render {

enum class LayoutEngine { AUTO, NEATO, FDP, SFDP, NONE };

// AUTO's choice: sfdp from this many nodes on, neato below, where the cost of
// neato's all-pairs distances (quadratic in time and memory) is still small.
constexpr std::size_t SFDP_FROM_NODES = 1000;

struct LayoutOptions {
  LayoutEngine engine = LayoutEngine::AUTO;
  std::optional<unsigned int> seed; // Graphviz's "start"; absent: the engine's own fixed seed
};

// "neato", "fdp", "sfdp", "none" (and "auto"); empty for any other name.
std::optional<LayoutEngine> parseLayoutEngine(std::string_view name);
// The name parseLayoutEngine reads.
std::string_view layoutEngineName(LayoutEngine engine);

// Gives every node of document without its own "viewLayout" a position
// (z = 0) and returns the engine used: NONE, with the document unchanged,
// when every node has a position or options.engine is NONE. Throws
// std::runtime_error with Graphviz's first error line when the engine fails.
// Cost: the engine's (sfdp about n log n per iteration; neato quadratic).
LayoutEngine layOutDocument(GraphDocument& document, const LayoutOptions& options);

// Writes the graph layOutDocument hands the engine, in Graphviz's DOT, to out:
// its attributes, every node in the engine's order with its own attributes,
// then every edge in the engine's order, so that Graphviz's own programs read
// the identical graph and lay it out the same way. False when writing fails.
bool writeLayoutGraph(const GraphDocument& document, const LayoutOptions& options, std::FILE* out);

} // namespace qvl::render

#endif
