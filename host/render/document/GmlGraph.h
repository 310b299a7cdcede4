// SPDX-License-Identifier: Apache-2.0
// The GML reader: one pass over the input's chunks, as networkx and igraph
// write GML, straight into a GraphDocument, so that it holds the graph it
// builds and one chunk of text, never the whole input.
//
// A GML document is a list of KEY VALUE pairs, a value being an integer, a
// real, a "string" (its &...; character references decoded) or a [list];
// "#" starts a comment to the end of the line. The first top-level graph
// list is read: "directed 1" draws arrowheads; a node's "id" (an integer or
// a string) names it, its "label" labels it, and its "graphics" list's x, y
// (and z) place it, w and h size it and fill colours it; an edge's "source"
// and "target" name nodes by id, its "weight" (when positive) or graphics
// width is its width and its graphics fill its colour. Every scalar of a
// node or edge serves the attribute options. Other keys are skipped.
//
// Hostile input is refused, never followed: lists nested deeper than
// MAX_GML_DEPTH, a string longer than MAX_GML_TOKEN bytes, a key or number
// longer than MAX_GML_WORD bytes.
#ifndef QUORVEL_RENDER_GMLGRAPH_H
#define QUORVEL_RENDER_GMLGRAPH_H

#include "GraphDocument.h"
#include "InputText.h"

#include <cstddef>
#include <string_view>

namespace qvl::render {

// The deepest list nesting read: far past any graph's (networkx's deepest
// is 3), and skipped lists cost no stack.
constexpr std::size_t MAX_GML_DEPTH = 256;
// The longest string: 16 MiB, so that a huge value costs at most that much.
constexpr std::size_t MAX_GML_TOKEN = std::size_t(16) << 20;
// The longest key or number.
constexpr std::size_t MAX_GML_WORD = 256;

// Reads a GML document from input, chunk by chunk. Faults are
// "SOURCE:LINE:COLUMN: what", headed by the record they concern ("node 3:
// ..."); input's own read errors propagate as its exceptions.
ParseOutcome parseGmlGraph(InputStream& input, const DocumentOptions& options = {},
                           const ReadProgress& progress = {});

// The same for a text held whole; sourceName names it in messages.
ParseOutcome parseGmlGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options = {}, const ReadProgress& progress = {});

} // namespace qvl::render

#endif
