// SPDX-License-Identifier: Apache-2.0
// Laying out a document whose nodes lack positions, with Graphviz's layout
// engines (libgvc and libcgraph) run in a child process (below): neato (stress
// majorisation) for small graphs, sfdp (multilevel spring-electrical) for
// large ones, fdp and dot (hierarchical, in ranks along the links'
// direction) on request.
//
// A node has a position when its own record gives "viewLayout"; those nodes
// keep it exactly, and the engines that can pin (neato, fdp) lay the others
// out around them (sfdp and dot cannot pin: their layout is shifted to where
// the positioned nodes are). Every node is laid out as a box of its "viewSize", and
// below OVERLAPS_KEPT_FROM_NODES nodes overlaps between boxes are removed
// (Graphviz's "prism" algorithm), so laid-out nodes do not cover each other
// much. The same document, engine and
// seed give the same positions (but for fdp with clusters, which Graphviz's
// own fdp lays out differently in about one run of 30). Graphviz's own messages never reach the
// standard streams: its errors become the exception's text.
//
// The engines run in a child process (the program options.program names,
// started with LAYOUT_CHILD_ARGUMENT, whose main hands over to
// runLayoutChild), under a time and memory budget: an engine that aborts,
// crashes, spins or exhausts its budget ends only the child, and the layout
// throws. The child is started with posix_spawn (a fresh exec, never a bare
// fork), so the caller's threads (the tile drawers) and their locks play no
// part in it. Its standard output and error are read by the parent and
// dropped, except for the first line of a failure.
#ifndef QUORVEL_RENDER_GRAPHLAYOUT_H
#define QUORVEL_RENDER_GRAPHLAYOUT_H

#include "GraphDocument.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qvl::render {

enum class LayoutEngine { AUTO, NEATO, FDP, SFDP, NONE, DOT };

// AUTO's choice: sfdp from this many nodes on, neato below, where the cost of
// neato's all-pairs distances (quadratic in time and memory) is still small.
constexpr std::size_t SFDP_FROM_NODES = 1000;

// From this many nodes on, the boxes keep the overlaps the engine leaves
// (Graphviz's "overlap=true"): a picture of 2000 x 2000 pixels then gives a
// node at most 40 square pixels, where moving boxes apart shows nothing, and
// the removal would take four fifths of the layout's time (sfdp on 2·10^4
// nodes: 5 s, with "prism" 26 s).
constexpr std::size_t OVERLAPS_KEPT_FROM_NODES = 100000;

// The farthest a position may lie from the origin, and the widest a node may
// be, in median node sides (the engines' inch): neato's overlap removal frees
// memory twice from about 1e18, GTS's triangulation fails from about 1e16,
// and sides of 1e31 come back as NaN positions; 1e12 leaves a margin and is
// beyond any drawing a picture can show.
constexpr double LAYOUT_REACH = 1e12;

// The argument that makes a program's main run runLayoutChild.
constexpr std::string_view LAYOUT_CHILD_ARGUMENT = "--internal-layout-child";

struct LayoutOptions {
  LayoutEngine engine = LayoutEngine::AUTO;
  std::optional<unsigned int> seed; // Graphviz's "start"; absent: the engine's own fixed seed
  std::string program;              // the executable run as the layout's child (qvl-render)
  // Graphviz's "overlap" mode (parseOverlapMode's); empty: defaultOverlap.
  std::string overlap;
  // The child's wall-clock budget; absent: layoutTimeLimit of the graph.
  std::optional<std::chrono::milliseconds> timeLimit;
};

// The default time budget: a minute, and 5 ms more per node and per link
// (sfdp takes a few minutes for 10^5 nodes; a spinning engine never ends).
std::chrono::milliseconds layoutTimeLimit(std::size_t nodes, std::size_t links);

// The "overlap" modes of Graphviz passed through: "true" keeps overlaps,
// "false" and "prism" remove them by prism ("prismN": N passes), "scale" and
// "scalexy" scale the layout until none is left, "voronoi", "compress",
// "vpsc", "ipsep" and the ortho family their own ways. Empty for another
// name, or for "auto", which is the default.
std::optional<std::string> parseOverlapMode(std::string_view name);

// Below this spread of the node degrees (their standard deviation over their
// mean) a graph is regular: a grid has 0.05, triangular and hexagonal
// lattices 0.09 and 0.065, a scale-free graph 1.4 and more.
constexpr double REGULAR_DEGREE_SPREAD = 0.1;

// The overlap mode the engine is given without --overlap: "true" (overlaps
// kept) from OVERLAPS_KEPT_FROM_NODES nodes, and from SFDP_FROM_NODES for a
// regular graph whose nodes take their sizes from the laid-out positions
// (sizesFollowLayout), where removing overlaps folds sfdp's flat sheet;
// "prism" otherwise, which keeps irregular graphs' nodes several times
// larger. Measured with sfdp at 10^4 nodes: a 100 x 100 grid with "prism"
// has 0.072 edge crossings per edge and takes 8.6 s, with "true" 0.009 and
// 1.4 s; a scale-free graph of 2000 nodes draws nodes of 6 px radius with
// "prism", 1.1 px with "true". O(nodes + links).
std::string defaultOverlap(const GraphDocument& document, bool sizesFollowLayout);

// "neato", "fdp", "sfdp", "dot", "none" (and "auto"); empty for any other name.
std::optional<LayoutEngine> parseLayoutEngine(std::string_view name);
// The name parseLayoutEngine reads.
std::string_view layoutEngineName(LayoutEngine engine);

// Gives every node of document without its own "viewLayout" a position
// (z = 0) and returns the engine used: NONE, with the document unchanged,
// when every node has a position or options.engine is NONE. Throws
// std::runtime_error, before any engine runs, naming the first node whose
// position or size lies beyond LAYOUT_REACH, and, with the engine's first error line
// or the way the child ended, when the engine fails, crashes or overruns its
// budget; the document is then unchanged. dot and fdp lay the clusters out
// too (nested as in the document, 72 layout units to the engine's inch, as a
// DOT file's points are; each with its label's room): each cluster gets the
// box and label centre they give it, and dot gives each link between two
// nodes the curve it routes around the others (LinkRecord::route, as
// pieces of line). With the other engines the clusters lose
// their given boxes and label centres and follow their nodes. Cost: the
// engine's (sfdp about n log n per iteration; neato quadratic) plus one
// process start.
LayoutEngine layOutDocument(GraphDocument& document, const LayoutOptions& options);

// The child's side: reads one layout request from the socket on standard
// input, lays it out in this process and writes the positions (or the
// engine's error) back on it; returns the exit status. Standard output and
// error are the parent's message pipe. Refuses (status 2) when standard input
// is not a socket, so a user who types the argument gets no hanging process.
int runLayoutChild();

// Writes the graph layOutDocument hands the engine, in Graphviz's DOT, to out:
// its attributes, every node in the engine's order with its own attributes,
// the clusters handed (as sub-graphs "cluster_N", N their index, nested as
// in the document), then every edge in the engine's order, so that Graphviz's own programs read
// the identical graph and lay it out the same way. False when writing fails.
bool writeLayoutGraph(const GraphDocument& document, const LayoutOptions& options, std::FILE* out);

} // namespace qvl::render

#endif
