// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary label text to the shaper: the input's valid UTF-8
// characters (the shaper's contract, as labels are checked before shaping),
// in any mix of directions, scripts, bidirectional controls and marks, split
// into runs by the bidirectional algorithm and shaped run by run. Every
// glyph's cluster is a character's offset in the text and every position is
// finite. Nothing crashes or hangs.
#include "FontLookup.h"
#include "FuzzCheck.h"
#include "TextShaper.h"

#include <unicode/utf8.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The input's valid characters, re-encoded; invalid bytes are dropped.
std::string validUtf8(const uint8_t* data, size_t size) {
  std::string text;
  const auto length = static_cast<int32_t>(size);
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(data, i, length, c);
    if (c < 0)
      continue;
    char bytes[4];
    int32_t written = 0;
    U8_APPEND_UNSAFE(bytes, written, c);
    text.append(bytes, static_cast<std::size_t>(written));
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<qvl::render::TextShaper> shaper =
      std::make_unique<qvl::render::TextShaper>(qvl::render::defaultFontFile());
  const std::string text = validUtf8(data, size);
  const qvl::render::ShapedText shaped = shaper->shape(text, 16);

  std::vector<bool> starts(text.size() + 1, false);
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    starts[static_cast<std::size_t>(i)] = true;
    U8_FWD_1_UNSAFE(text.data(), i);
  }
  for (const qvl::render::ShapedGlyph& glyph : shaped.glyphs) {
    QVL_FUZZ_CHECK(glyph.cluster < text.size() && starts[glyph.cluster]);
    QVL_FUZZ_CHECK(std::isfinite(glyph.x) && std::isfinite(glyph.y));
  }
  QVL_FUZZ_CHECK(std::isfinite(shaped.advance));
  return 0;
}
