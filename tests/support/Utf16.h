// SPDX-License-Identifier: Apache-2.0
// UTF-8 text written as UTF-16 of either byte order, with or without a byte
// order mark, as Windows tools write XML: for readers that must take both.
// Only the Basic Multilingual Plane (UTF-8 sequences of up to three bytes).
#ifndef QUORVEL_TESTS_UTF16_H
#define QUORVEL_TESTS_UTF16_H

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

namespace qvl::test {

inline std::string utf16(std::string_view utf8, bool bigEndian, bool byteOrderMark) {
  std::string out;
  const auto put = [&](unsigned unit) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  if (byteOrderMark)
    put(0xFEFF);
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    assert(lead < 0xF0 && i + length <= utf8.size() && "BMP UTF-8 only");
    unsigned unit = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (std::size_t k = 1; k < length; ++k)
      unit = (unit << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    put(unit);
    i += length;
  }
  return out;
}

} // namespace qvl::test

#endif
