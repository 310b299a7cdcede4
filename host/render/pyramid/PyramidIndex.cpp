// SPDX-License-Identifier: Apache-2.0
#include "PyramidIndex.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace qvl::render::pyramid {

// Builds the viewer's JSON by plain string appending, with commas and brackets placed by hand.
// jsonString and jsonNumber write the scalars; nodeData joins them into a node's object, tileData
// strings such objects together, and dataScript wraps finished JSON in a call. searchData goes its
// own way from the same nodes, filing each under the buckets its keys hash to. Both paths drop a
// node whose box is not finite before its numbers reach jsonNumber.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line inside a script's string.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The loop's own ++i then steps past the third byte of the sequence.
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out + '"';
}

std::string jsonNumber(double value) {
  assert(std::isfinite(value) && "only finite numbers are listed");
  char text[400]; // the longest double in fixed notation, with its decimals
  // to_chars ignores the locale, so the decimal separator stays a point; it writes no NUL, hence
  // the end taken from written.ptr.
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, COORDINATE_DECIMALS);
  std::string out(text, written.ptr);
  // Zeros are trimmed only after a point, or 100 would shrink to 1. 2.5000 becomes 2.5, and 3.0000
  // becomes "3." and then 3.
  if (out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
      out.pop_back();
  }
  // A tiny negative such as -0.00001 rounds to -0.0000, which the trimming leaves as -0.
  return out == "-0" ? "0" : out;
}

namespace {

bool isFinite(const IndexedNode& node) {
  return std::isfinite(node.minX) && std::isfinite(node.minY) && std::isfinite(node.maxX) &&
         std::isfinite(node.maxY);
}

void appendOutline(std::string& out, const std::vector<std::array<double, 2>>& outline) {
  // Rounded up, so the limit holds: 64 points give step 1, 65 give step 2 and keep 33. An empty
  // outline gives step 0, harmless because the loop is not entered.
  const size_t step = (outline.size() + LISTED_OUTLINE_POINTS - 1) / LISTED_OUTLINE_POINTS;
  std::string points;
  size_t kept = 0;
  for (size_t i = 0; i < outline.size(); i += step) {
    const auto [x, y] = outline[i];
    // One kept point that is not finite drops the whole outline, since out is touched only after
    // the loop.
    if (!std::isfinite(x) || !std::isfinite(y))
      return;
    points += (kept++ > 0 ? ",[" : "[") + jsonNumber(x) + ',' + jsonNumber(y) + ']';
  }
  if (kept >= 3)
    out += ",\"outline\":[" + points + ']';
}

} // namespace

// Attribute values go in unescaped because they are JSON text already; names, id and label are
// escaped here.
std::string nodeData(const IndexedNode& node) {
  if (!isFinite(node))
    return {};
  std::string out = "{\"id\":" + jsonString(node.id);
  if (node.label)
    out += ",\"label\":" + jsonString(*node.label);
  out += ",\"attributes\":{";
  for (size_t i = 0; i < node.attributes.size(); ++i)
    out +=
        (i > 0 ? "," : "") + jsonString(node.attributes[i].first) + ':' + node.attributes[i].second;
  out += "},\"box\":[" + jsonNumber(node.minX) + ',' + jsonNumber(node.minY) + ',' +
         jsonNumber(node.maxX) + ',' + jsonNumber(node.maxY) + ']';
  appendOutline(out, node.outline);
  return out + '}';
}

std::string tileData(const std::vector<const std::string*>& nodes) {
  std::string out = "{\"nodes\":[";
  bool first = true;
  for (const std::string* node : nodes) {
    if (node->empty())
      continue;
    // A flag instead of the index, because skipped nodes must not leave a comma behind.
    if (!first)
      out += ',';
    first = false;
    out += *node;
  }
  return out + "]}\n";
}

std::string dataScript(std::string_view path, std::string_view json) {
  // tileData and searchData end their text with a line end, which would otherwise stand before the
  // closing bracket.
  while (!json.empty() && json.back() == '\n')
    json.remove_suffix(1);
  return "qvlData(" + jsonString(path) + "," + std::string(json) + ");\n";
}

std::string searchKey(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return key;
}

std::uint32_t searchBucket(std::string_view key, std::uint32_t buckets) {
  assert(buckets > 0 && "at least one bucket");
  std::uint32_t hash = 0x811c9dc5u;
  for (const char c : key) {
    // Without the cast, a byte above 0x7f could be sign-extended and flip the upper bits of the
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x01000193u;
  }
  return hash % buckets;
}

std::uint32_t searchBucketCount(std::size_t nodeCount) {
  // Rounded up, then clamped before narrowing: 0 nodes give 1 bucket, 256 give 1, 257 give 2.
  return std::uint32_t(std::clamp<std::size_t>((nodeCount + 255) / 256, 1, 65536));
}

std::vector<std::pair<std::uint32_t, std::string>> searchData(const std::vector<IndexedNode>& nodes,
                                                              std::uint32_t buckets) {
  std::map<std::uint32_t, std::string> texts;
  const auto add = [&](const std::string& key, const IndexedNode& node) {
    std::string& text = texts[searchBucket(key, buckets)];
    // An empty text means a new bucket, so its outer array is opened too; the loop that fills
    // files closes it.
    text += text.empty() ? "[[" : ",[";
    text += jsonString(key) + ',' + jsonString(node.id) + ',' +
            (node.label ? jsonString(*node.label) : "null") + ',' +
            jsonNumber((node.minX + node.maxX) / 2) + ',' +
            jsonNumber((node.minY + node.maxY) / 2) + ',' +
            jsonNumber(std::max(node.maxX - node.minX, node.maxY - node.minY)) + ']';
  };
  for (const IndexedNode& node : nodes) {
    if (!isFinite(node))
      continue;
    const std::string idKey = searchKey(node.id);
    if (!idKey.empty())
      add(idKey, node);
    if (node.label) {
      const std::string labelKey = searchKey(*node.label);
      // An id "Foo" with the label "foo " yields one key and so one entry.
      if (!labelKey.empty() && labelKey != idKey)
        add(labelKey, node);
    }
  }
  std::vector<std::pair<std::uint32_t, std::string>> files;
  for (auto& [bucket, text] : texts)
    files.emplace_back(bucket, std::move(text) + "]\n");
  return files;
}

} // namespace qvl::render::pyramid
