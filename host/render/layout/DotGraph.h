// SPDX-License-Identifier: Apache-2.0
// The reader of Graphviz's DOT language, through libcgraph: a graph or
// digraph (the first of a file), its nodes (those of its sub-graphs and
// clusters too) and edges, and Graphviz's attributes mapped onto the
// document's where they mean the same thing:
//
//   pos "x,y" or "x,y!" (points)   -> the position, kept exactly
//   width, height (inches),       -> the size, in points (0.75 x 0.5;
//     regular                     ->   regular: as wide as high)
//   shape, sides, skew,           -> the outline (DotShapes.h)
//     distortion, orientation
//   style filled, fillcolor      -> the fill (else transparent); invis
//   color, penwidth, peripheries -> the border (peripheries 0: none)
//   label (\N, \G), fontsize,    -> the label, its size (pixels) and colour
//     fontcolor
//   edge color, penwidth          -> the link's colour and width
//   edge dir, arrowhead, arrowtail -> the ends with an arrowhead
//
// The nodes of sub-graphs and clusters are the graph's nodes. Every
// attribute, mapped or not, can be named by --label-property and
// --color-property. A graph without pos is left for the layout, as a JSON
// document without viewLayout is.
#ifndef QUORVEL_RENDER_DOTGRAPH_H
#define QUORVEL_RENDER_DOTGRAPH_H

#include "GraphDocument.h"

#include <string_view>

namespace qvl::render {

// Reads text, a DOT file, into a document. An error is one line,
// "SOURCE:LINE:COLUMN: what" for a syntax error, "SOURCE: node "ID": "pos":
// what" for a value that cannot be used; values Graphviz itself would
// ignore (an unknown shape or colour) are warnings. libcgraph holds the
// whole graph while it is mapped: memory is linear in the text's length.
ParseOutcome parseDotGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options = {});

// Whether a document read by parseDotGraph asks for Graphviz's hierarchical
// layout by default: it is directed and no node has a position.
bool prefersHierarchicalLayout(const GraphDocument& document);

} // namespace qvl::render

#endif
