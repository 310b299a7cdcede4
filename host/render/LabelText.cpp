// SPDX-License-Identifier: Apache-2.0
#include "LabelText.h"

#include <hb.h>

#include <algorithm>
#include <cstdint>

namespace qvl::render {

namespace {

// One step through the text: code decides whether it is a mark, length how far to move on.
struct Character {
  std::uint32_t code;
  std::size_t length; // bytes
};

// The character that starts at text[i] (a lone byte for one that is not
// the start of a whole UTF-8 sequence).
Character characterAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
  const std::uint8_t lead = byte(i);
  // ASCII and continuation bytes both get 1 here and leave through the next test.
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (lead < 0xC0 || lead > 0xF4 || i + length > text.size())
    return {lead, 1};
  // Keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F. For C3 A9 that gives 3, then 3 <<
  // 6 | 0x29 = 0xE9.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // A broken sequence gives up only its lead byte, so the bytes after it are examined afresh.
    if ((byte(i + k) & 0xC0) != 0x80)
      return {lead, 1};
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  return {code, length};
}

bool isCombiningMark(std::uint32_t code) {
  static hb_unicode_funcs_t* const unicode = hb_unicode_funcs_get_default();
  const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, code);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

} // namespace

BoundedLabel boundLabelText(std::string_view text) {
  BoundedLabel bounded;
  // characters counts the whole text for the message, kept what was copied, run the marks in a row
  // so far.
  std::size_t characters = 0, kept = 0, run = 0, longestRun = 0;
  bool full = false; // MAX_LABEL_CHARACTERS kept: only the last one's marks still are
  for (std::size_t i = 0; i < text.size();) {
    const Character c = characterAt(text, i);
    const bool mark = isCombiningMark(c.code);
    run = mark ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
    ++characters;
    // Only a character that is not a mark can set full, so exactly 10000 characters pass uncut and
    // kept may exceed the limit by trailing marks.
    full = full || (!mark && kept >= MAX_LABEL_CHARACTERS);
    // With 35 marks after one letter, run goes from 1 to 35 and the last 5 are dropped.
    if (!full && run <= MAX_CLUSTER_MARKS) {
      bounded.text.append(text.substr(i, c.length));
      ++kept;
    }
    i += c.length;
  }
  if (full)
    bounded.reason = "label cut to its first " + std::to_string(MAX_LABEL_CHARACTERS) +
                     " characters (it has " + std::to_string(characters) + ")";
  if (longestRun > MAX_CLUSTER_MARKS)
    bounded.reason += std::string(full ? "; " : "") + "combining marks past " +
                      std::to_string(MAX_CLUSTER_MARKS) + " on one character left out (" +
                      std::to_string(longestRun) + " in a row)";
  return bounded;
}

} // namespace qvl::render
