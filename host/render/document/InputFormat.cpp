// SPDX-License-Identifier: Apache-2.0
#include "InputFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace qvl::render {

namespace {

constexpr std::array<std::pair<std::string_view, InputFormat>, 9> EXTENSIONS{{
    {".json", InputFormat::Json},
    {".geojson", InputFormat::Json},
    {".gv", InputFormat::Dot},
    {".dot", InputFormat::Dot},
    {".graphml", InputFormat::GraphMl},
    {".gexf", InputFormat::Gexf},
    {".gml", InputFormat::Gml},
    {".csv", InputFormat::Csv},
    {".tsv", InputFormat::Tsv},
}};

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view WHITESPACE = " \t\r\n";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

// head without its leading byte order mark and white space.
std::string_view significant(std::string_view head) {
  if (head.starts_with(BYTE_ORDER_MARK))
    head.remove_prefix(BYTE_ORDER_MARK.size());
  const std::size_t first = head.find_first_not_of(WHITESPACE);
  return first == std::string_view::npos ? std::string_view() : head.substr(first);
}

// Whether text begins with the keyword word, followed by a byte that cannot
// continue a name.
bool beginsWithWord(std::string_view text, std::string_view word) {
  if (!text.starts_with(word) || text.size() == word.size())
    return false;
  const unsigned char next = static_cast<unsigned char>(text[word.size()]);
  return !std::isalnum(next) && next != '_';
}

// "graph" then "[" is GML; "graph" then "{" or a name is DOT.
std::optional<InputFormat> afterGraphKeyword(std::string_view rest) {
  const std::size_t next = rest.find_first_not_of(WHITESPACE);
  if (next == std::string_view::npos)
    return std::nullopt;
  return rest[next] == '[' ? InputFormat::Gml : InputFormat::Dot;
}

// Whether the first line of text is an edge list's header split at
// delimiter: one of its fields is "source" and another "target".
bool edgeListHeader(std::string_view text, char delimiter) {
  const std::string_view line = text.substr(0, text.find('\n'));
  bool source = false, target = false;
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t next = std::min(line.find(delimiter, at), line.size());
    std::string_view field = line.substr(at, next - at);
    const std::size_t first = field.find_first_not_of(" \r\"");
    field = first == std::string_view::npos
                ? std::string_view()
                : field.substr(first, field.find_last_not_of(" \r\"") - first + 1);
    source = source || lowerCase(field) == "source";
    target = target || lowerCase(field) == "target";
    at = next + 1;
  }
  return source && target;
}

// Whether head is UTF-16 XML: a UTF-16 byte order mark of either order,
// white space after it and then "<"; or, without a mark, "<?" (the XML
// declaration) in either order, as XML tells its encoding from the first
// bytes.
bool utf16Xml(std::string_view head) {
  if (head.starts_with(std::string_view("<\0?\0", 4)) ||
      head.starts_with(std::string_view("\0<\0?", 4)))
    return true;
  const bool littleEndian = head.starts_with("\xFF\xFE");
  if (!littleEndian && !head.starts_with("\xFE\xFF"))
    return false;
  for (std::size_t at = 2; at + 1 < head.size(); at += 2) {
    const char low = head[at + (littleEndian ? 0 : 1)], high = head[at + (littleEndian ? 1 : 0)];
    if (high != '\0' || WHITESPACE.find(low) == std::string_view::npos)
      return high == '\0' && low == '<';
  }
  return false;
}

} // namespace

std::optional<InputFormat> inputFormatNamed(std::string_view name) {
  for (const InputFormat format : INPUT_FORMATS)
    if (formatName(format) == name)
      return format;
  return std::nullopt;
}

std::string_view formatName(InputFormat format) {
  switch (format) {
  case InputFormat::Json:
    return "json";
  case InputFormat::Dot:
    return "dot";
  case InputFormat::GraphMl:
    return "graphml";
  case InputFormat::Gexf:
    return "gexf";
  case InputFormat::Gml:
    return "gml";
  case InputFormat::Csv:
    return "csv";
  case InputFormat::Tsv:
    return "tsv";
  }
  return "unknown";
}

std::optional<InputFormat> formatByExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  const std::string extension = lowerCase(file.substr(dot));
  for (const auto& [name, format] : EXTENSIONS)
    if (extension == name)
      return format;
  return std::nullopt;
}

std::optional<InputFormat> formatByContent(std::string_view head) {
  if (utf16Xml(head))
    return InputFormat::GraphMl;
  const std::string_view text = significant(head);
  if (text.empty())
    return std::nullopt;
  if (text.front() == '{')
    return InputFormat::Json;
  if (text.front() == '<')
    return InputFormat::GraphMl;
  if (text.starts_with("/*") || text.starts_with("//") || beginsWithWord(text, "digraph") ||
      beginsWithWord(text, "strict"))
    return InputFormat::Dot;
  if (beginsWithWord(text, "graph"))
    return afterGraphKeyword(text.substr(5));
  if (beginsWithWord(text, "Creator"))
    return InputFormat::Gml;
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  if (firstLine.find('\t') != std::string_view::npos)
    return edgeListHeader(text, '\t') ? std::optional(InputFormat::Tsv) : std::nullopt;
  if (edgeListHeader(text, ','))
    return InputFormat::Csv;
  return std::nullopt;
}

} // namespace qvl::render
