// SPDX-License-Identifier: Apache-2.0
// The edge-list reader: CSV or TSV with a header, read record by record
// from the input's chunks straight into a GraphDocument, with an optional
// node table read the same way first; it holds the graph it builds and one
// chunk (or one record, when a record is longer), never the whole input.
//
// Records are RFC 4180's: fields separated by the delimiter, a field in
// double quotes may hold the delimiter, line breaks and "" for a quote;
// lines end in LF or CRLF; blank lines are skipped. Header names are
// matched without regard to case.
//
// The edge list's header names a "source" and a "target" column; "weight"
// (when positive) sets the width, "color" (#rrggbb, #rrggbbaa) the colour,
// and "type" (Gephi's edge table: "Directed", "Undirected") the direction:
// the document is directed when every type is "directed", else each
// directed edge carries its own arrowhead. Without a node table, nodes are made in the order
// their ids first appear. The node table's header names an "id" column;
// "label", "x" and "y" (both, and "z"), "size" and "color" set what they
// say, and an edge naming an id the table lacks is a fault. In both, every
// column serves the attribute options, a field that is a whole number being
// a number and any other a string; an empty field is no value.
//
// Hostile input is refused: a record longer than MAX_RECORD bytes, and (at
// the end) a quote without its closing quote.
#ifndef QUORVEL_RENDER_EDGELIST_H
#define QUORVEL_RENDER_EDGELIST_H

#include "GraphDocument.h"
#include "InputText.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace qvl::render {

// The longest record: 16 MiB, so that an unterminated quote or a huge field
// costs at most that much beyond the graph.
constexpr std::size_t MAX_RECORD = std::size_t(16) << 20;

// The field delimiter of an edge list or node table: a tab for TSV, a comma
// for CSV.
constexpr char delimiterOf(bool tabSeparated) {
  return tabSeparated ? '\t' : ',';
}

// Reads the edge list edges (fields separated by delimiter) and, when
// given, the node table nodes (by nodesDelimiter) first. Faults are
// "SOURCE:LINE:COLUMN: what", SOURCE the table's name, headed by the record
// they concern ("edge #4: ..."); the inputs' own read errors propagate as
// their exceptions.
ParseOutcome parseEdgeList(InputStream& edges, char delimiter, InputStream* nodes = nullptr,
                           char nodesDelimiter = ',', const DocumentOptions& options = {},
                           const ReadProgress& progress = {});

// A table held whole, with the name messages give it.
struct TableText {
  std::string_view text;
  std::string_view name;
  char delimiter = ',';
};

// The same for tables held whole.
ParseOutcome parseEdgeList(const TableText& edges, const std::optional<TableText>& nodes = {},
                           const DocumentOptions& options = {}, const ReadProgress& progress = {});

} // namespace qvl::render

#endif
