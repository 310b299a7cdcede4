// SPDX-License-Identifier: Apache-2.0
#include "RecordValues.h"

#include "JsonAttributes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qvl::render {

ChunkSource chunksOf(InputStream& input) {
  return [&input](char* into, std::size_t count) { return input.read(into, count); };
}

// The position at is part of the lambda, so a copy of the source carries on by itself from where
// it was copied. For a text of 10 bytes and a count of 4 the calls give 4, 4 and 2 bytes, then 0.
ChunkSource chunksOf(std::string_view text) {
  return [text, at = std::size_t(0)](char* into, std::size_t count) mutable {
    const std::size_t n = std::min(count, text.size() - at);
    std::memcpy(into, text.data() + at, n);
    at += n;
    return n;
  };
}

std::string jsonQuoted(std::string_view text) {
  // Printable ASCII other than the quote and the backslash is written as it is.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; })) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
  }
  // Control characters, quotes, backslashes and non-ASCII bytes come here. The replace handler
  // writes U+FFFD for invalid UTF-8, where dump's default would throw.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string shortQuoted(std::string_view text) {
  constexpr std::size_t LIMIT = 40;
  // A text of 41 bytes gives its first 40 and "...". The cut can split a UTF-8 sequence, whose
  // remains jsonQuoted replaces. The temporary string lives until the call has returned, so
  // passing a view of it is valid.
  return jsonQuoted(text.size() <= LIMIT ? text : std::string(text.substr(0, LIMIT)) + "...");
}

std::optional<double> finiteNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // std::from_chars takes a minus sign but no plus sign.
  if (text.front() == '+')
    text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end refuses trailing text such as "3px". The cast to float refuses 1e39, which is
  // finite as a double but beyond the largest float, about 3.4e38.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(float(value)))
    return std::nullopt;
  return value;
}

std::string numberJson(double value) {
  constexpr double EXACT = 9007199254740992.0; // 2^53
  // 3.0 gives "3" and 2.5 gives "2.5"; within 2^53 the cast to long long is exact.
  if (value == std::floor(value) && std::fabs(value) <= EXACT)
    return std::to_string(static_cast<long long>(value));
  return nlohmann::json(value).dump();
}

bool NamedProperties::wanted(std::string_view name) const {
  return name == options.labelProperty || name == options.colorProperty ||
         name == options.sizeProperty || name == options.widthProperty;
}

void NamedProperties::applyToNode(std::string_view name, const std::string& json,
                                  NodeRecord& node) {
  // An option that is not given is an empty string, which an empty attribute name would otherwise
  // match.
  if (name.empty())
    return;
  const ScalarText value = readScalarText(json);
  if (name == options.labelProperty) {
    // Set before the value is checked, because having the attribute is what silences the warning.
    // The tests are separate because several options may name one attribute.
    named.label = true;
    if (std::optional<std::string> label = labelOf(name, value))
      node.attributes.label = std::move(label);
  }
  if (name == options.colorProperty) {
    named.category = true;
    node.category = value.json;
  }
  if (name == options.sizeProperty) {
    named.size = true;
    node.sizeValue = magnitudeOf(name, value, "size");
  }
}

void NamedProperties::applyToLink(std::string_view name, const std::string& json,
                                  LinkRecord& link) {
  if (name.empty())
    return;
  const ScalarText value = readScalarText(json);
  if (name == options.labelProperty) {
    named.label = true;
    if (std::optional<std::string> label = labelOf(name, value))
      link.label = std::move(label);
  }
  // A link takes no category here, but the name still counts as found.
  if (name == options.colorProperty)
    named.category = true;
  if (name == options.widthProperty) {
    named.width = true;
    link.widthValue = magnitudeOf(name, value, "width");
  }
}

std::vector<std::string> NamedProperties::unnamedWarnings(std::string_view sourceName) const {
  std::vector<std::string> lines;
  const auto unknown = [&](const std::string& name, bool found, const char* option) {
    if (!name.empty() && !found)
      lines.push_back(std::string(sourceName) + ": no node or edge has " + jsonQuoted(name) + " (" +
                      option + ")");
  };
  unknown(options.labelProperty, named.label, "--label-property");
  unknown(options.colorProperty, named.category, "--color-property");
  unknown(options.sizeProperty, named.size, "--size-property");
  unknown(options.widthProperty, named.width, "--width-property");
  return lines;
}

} // namespace qvl::render
