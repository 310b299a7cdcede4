// SPDX-License-Identifier: Apache-2.0
// The one UTF-8 decoder of the render host: the readers, the messages and the
// vector writers all take text apart with it, so that they agree on what is
// well-formed. Well-formed is RFC 3629's: no overlong form, no surrogate,
// nothing beyond U+10FFFF, no sequence cut short.
#ifndef QUORVEL_RENDER_UTF8_H
#define QUORVEL_RENDER_UTF8_H

#include <cstddef>
#include <string_view>

namespace qvl::render {

// One character of a UTF-8 text: its code point, and its length in bytes (1
// to 4); length 0 (code 0) when the bytes are no well-formed sequence.
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;
};

// The character whose sequence starts at text[i]; i < text.size(). A caller
// that goes on past a malformed sequence skips its first byte.
Utf8Character decodeUtf8(std::string_view text, std::size_t i);

} // namespace qvl::render

#endif
