// SPDX-License-Identifier: Apache-2.0
// The one place that tells an input's format: by the extension of its file
// name, else by its first bytes. Each format has one reader; this only names
// the format, so that every reader and the command line agree on the names.
//
// Content detection looks only at the first significant bytes (after white
// space and a byte order mark), so that it needs no more of a stream than its
// first chunk.
#ifndef QUORVEL_RENDER_INPUTFORMAT_H
#define QUORVEL_RENDER_INPUTFORMAT_H

#include <optional>
#include <string_view>

namespace qvl::render {

enum class InputFormat {
  Json,    // node-link JSON or a GeoJSON FeatureCollection
  Dot,     // Graphviz DOT
  GraphMl, // GraphML
  Gexf,    // GEXF 1.2 / 1.3
  Gml,     // GML
  Csv,     // an edge list, comma-separated
  Tsv,     // an edge list, tab-separated
};

// Every format, in the order --help lists them.
constexpr InputFormat INPUT_FORMATS[] = {InputFormat::Json, InputFormat::Dot, InputFormat::GraphMl,
                                         InputFormat::Gexf, InputFormat::Gml, InputFormat::Csv,
                                         InputFormat::Tsv};

// The format's name as --help and messages give it ("graphml").
std::string_view formatName(InputFormat format);

// The format of that name, as formatName gives it; empty for any other.
std::optional<InputFormat> inputFormatNamed(std::string_view name);

// The format a file name's extension (of any case) names: .json, .geojson,
// .gv, .dot, .graphml, .gexf, .gml, .csv, .tsv; empty for any other.
std::optional<InputFormat> formatByExtension(std::string_view path);

// The format that head, the first bytes of an input, begins: "{" JSON, "<"
// XML (GraphML unless the root element is gexf, which a later byte may show:
// the XML reader decides by the root element), also in UTF-16 (a UTF-16
// byte order mark and then "<", or "<?" in UTF-16 of either byte order, as
// XML's own detection of its encoding has it), "graph", "digraph" or
// "strict" followed by "{" or a name DOT, "graph [" or "Creator" GML, a
// first line whose fields (split at tabs when it has one: TSV, else at
// commas: CSV) include "source" and "target" (any case, quoted or not) an
// edge list. Empty when head holds no significant byte yet or begins no
// format.
std::optional<InputFormat> formatByContent(std::string_view head);

// Whether format is read by the XML reader.
constexpr bool isXml(InputFormat format) {
  return format == InputFormat::GraphMl || format == InputFormat::Gexf;
}

} // namespace qvl::render

#endif
