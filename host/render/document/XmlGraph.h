// SPDX-License-Identifier: Apache-2.0
// The GraphML and GEXF reader: one pass of expat's streaming parser over the
// input's chunks, straight into a GraphDocument, so that it holds the graph
// it builds and one chunk of text, never the whole input. The root element
// says which of the two a document is.
//
// GraphML: <key> declarations (attr.name, attr.type, for, <default>) give
// <data> its meaning; the conventional names x, y (and z) set the layout,
// size the size, r, g, b or color the colour, label the label, and on edges
// weight the width and color (or r, g, b) the colour. yEd's node graphics
// (Geometry, Fill, NodeLabel, Shape) are read too. GEXF 1.2 and 1.3: a
// node's label, its viz:position, viz:size, viz:color and viz:shape, an
// edge's viz:color, viz:thickness (else its weight) and its attvalues. Every
// other attribute serves --label-property and --color-property. The first
// graph is read; nested graphs and hyperedges are left out with a warning.
//
// Hostile input is refused, never followed: any entity declaration (so no
// entity expansion can grow), elements nested deeper than MAX_XML_DEPTH, and
// a single tag or text longer than MAX_XML_TOKEN bytes.
#ifndef QUORVEL_RENDER_XMLGRAPH_H
#define QUORVEL_RENDER_XMLGRAPH_H

#include "GraphDocument.h"
#include "InputText.h"

#include <cstddef>
#include <string_view>

namespace qvl::render {

// The deepest element nesting read: far past any graph's (GraphML's deepest
// is about 8, yEd's 10), far below what the stack would bear.
constexpr std::size_t MAX_XML_DEPTH = 256;
// The longest single tag (with its attributes) or text: 16 MiB, so that a
// huge attribute value costs at most that much beyond the graph.
constexpr std::size_t MAX_XML_TOKEN = std::size_t(16) << 20;

// Reads a GraphML or GEXF document from input, chunk by chunk. Faults are
// "SOURCE:LINE:COLUMN: what", headed by the record they concern ("node
// \"a\": ..."); input's own read errors propagate as its exceptions.
ParseOutcome parseXmlGraph(InputStream& input, const DocumentOptions& options = {},
                           const ReadProgress& progress = {});

// The same for a text held whole; sourceName names it in messages.
ParseOutcome parseXmlGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options = {}, const ReadProgress& progress = {});

} // namespace qvl::render

#endif
