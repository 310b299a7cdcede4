// SPDX-License-Identifier: Apache-2.0
// What the text-format readers (GML, CSV and TSV edge lists) share: their
// input as a source of chunks, the wording of values in messages, finite
// numbers, and the attributes that --label-property, --color-property,
// --size-property and --width-property name, read from a record's value
// given as JSON text, so that every format means by them what JSON does.
#ifndef QUORVEL_RENDER_RECORDVALUES_H
#define QUORVEL_RENDER_RECORDVALUES_H

#include "GraphDocument.h"
#include "InputText.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// Copies the input's next bytes, at most count, to into; 0 at the end.
using ChunkSource = std::function<std::size_t(char* into, std::size_t count)>;

// The chunks of an input stream (its read errors propagate), and of a text
// held whole (which must outlive the source).
ChunkSource chunksOf(InputStream& input);
ChunkSource chunksOf(std::string_view text);

// text as a JSON string, its bytes that are not UTF-8 replaced.
std::string jsonQuoted(std::string_view text);
// The same for at most the first 40 bytes of text, "..." marking a cut.
std::string shortQuoted(std::string_view text);

// A number written in full (white space around it allowed) that is finite
// in single precision, as everything drawn is; else empty.
std::optional<double> finiteNumber(std::string_view text);

// The JSON text of a number as the readers compare and show it: a whole
// number within 2^53 as digits, any other in its shortest form.
std::string numberJson(double value);

// Which options name the attribute name; filled by the apply functions, so
// that unnamedWarnings can tell which names no record has.
class NamedProperties {
public:
  explicit NamedProperties(const DocumentOptions& options) : options(options) {}

  // Whether any option names name, so that a reader keeps its value.
  bool wanted(std::string_view name) const;
  // Applies a node's attribute name, whose value is the JSON text json, to
  // node: its label, category or size value. Throws AttributeError, naming
  // the attribute, for a value of the wrong kind.
  void applyToNode(std::string_view name, const std::string& json, NodeRecord& node);
  // The same for a link's label and width value.
  void applyToLink(std::string_view name, const std::string& json, LinkRecord& link);
  // One warning, "SOURCE: no node or edge has "NAME" (--OPTION)", for each
  // option whose name no record had.
  std::vector<std::string> unnamedWarnings(std::string_view sourceName) const;

private:
  const DocumentOptions& options;
  NamedMembers named;
};

} // namespace qvl::render

#endif
