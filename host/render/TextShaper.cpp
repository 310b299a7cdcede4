// SPDX-License-Identifier: Apache-2.0
#include "TextShaper.h"

#include "FontLookup.h"

#include FT_TRUETYPE_TABLES_H

#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace qvl::render {

struct TextShaper::State {
  std::string fileData; // the font file's bytes, which the face reads
  std::string sfnt;     // a WOFF or WOFF2 file's font, decoded; else empty
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;

  // Releases in reverse order of creation: FT_Done_FreeType also destroys faces still open in its
  // library, so the face must go first. The null checks serve a constructor that threw early.
  ~State() {
    if (buffer != nullptr)
      hb_buffer_destroy(buffer);
    if (font != nullptr)
      hb_font_destroy(font);
    if (face != nullptr)
      FT_Done_Face(face);
    if (library != nullptr)
      FT_Done_FreeType(library);
  }
};

namespace {

std::runtime_error fontError(const std::string& file, FT_Error error) {
  const char* reason = FT_Error_String(error);
  return std::runtime_error(
      file + ": cannot be read as a font (" +
      (reason != nullptr ? reason : "FreeType error " + std::to_string(error)) + ")");
}

constexpr double FROM_26_6 = 1.0 / 64;

// A stretch of the text in one direction and one script: bytes [begin, end).
struct ShapingRun {
  unsigned int begin = 0, end = 0;
  hb_direction_t direction = HB_DIRECTION_LTR;
  hb_script_t script = HB_SCRIPT_COMMON;
};

// The text as UTF-16, as ubidi reads it, with the byte offset in the UTF-8
// text of each UTF-16 unit and one past the last.
struct Utf16Text {
  std::vector<UChar> units;
  std::vector<unsigned int> byteOffsets;
};

Utf16Text toUtf16(std::string_view text) {
  Utf16Text converted;
  converted.units.reserve(text.size());
  converted.byteOffsets.reserve(text.size() + 1);
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const auto start = static_cast<unsigned int>(i);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0)
      c = 0xFFFD; // not valid UTF-8: one replacement, so the offsets stay whole
    const int units = U16_LENGTH(c);
    UChar pair[2];
    int32_t written = 0;
    U16_APPEND_UNSAFE(pair, written, c);
    for (int k = 0; k < units; ++k) {
      converted.units.push_back(pair[k]);
      converted.byteOffsets.push_back(start);
    }
  }
  converted.byteOffsets.push_back(static_cast<unsigned int>(text.size()));
  return converted;
}

struct BidiRelease {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// 1) The text's directional runs in visual order, left to right, by the
// Unicode bidirectional algorithm; the paragraph takes the direction of its
// first strong character (left to right when it has none). Explicit
// embeddings and overrides (LRE, RLO, LRI, ...) are obeyed.
std::vector<ShapingRun> directionalRuns(std::string_view text, bool& rightToLeft) {
  const Utf16Text converted = toUtf16(text);
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UBiDi, BidiRelease> bidi(
      ubidi_openSized(static_cast<int32_t>(converted.units.size()), 0, &status));
  ubidi_setPara(bidi.get(), converted.units.data(), static_cast<int32_t>(converted.units.size()),
                UBIDI_DEFAULT_LTR, nullptr, &status);
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  rightToLeft = U_SUCCESS(status) && ubidi_getParaLevel(bidi.get()) % 2 == 1;
  if (U_FAILURE(status))
    return {{0, static_cast<unsigned int>(text.size()), HB_DIRECTION_LTR, HB_SCRIPT_COMMON}};
  std::vector<ShapingRun> runs;
  runs.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0, length = 0;
    const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    runs.push_back({converted.byteOffsets[static_cast<std::size_t>(start)],
                    converted.byteOffsets[static_cast<std::size_t>(start + length)],
                    direction == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR,
                    HB_SCRIPT_COMMON});
  }
  return runs;
}

// Spaces, digits, punctuation and marks: characters of no script of their own.
bool ownsNoScript(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// 2) A directional run cut where its script changes. Characters of no script
// of their own belong to the script before them, or to the first one after
// them at the run's start. The pieces come in visual order: reversed in a
// right-to-left run.

void splitByScript(std::string_view text, const ShapingRun& run, std::vector<ShapingRun>& pieces) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  const std::size_t first = pieces.size();
  const auto end = static_cast<int32_t>(run.end);
  for (auto i = static_cast<int32_t>(run.begin); i < end;) {
    const auto start = static_cast<unsigned int>(i);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, end, c);
    const hb_script_t script =
        c < 0 ? HB_SCRIPT_COMMON : hb_unicode_script(unicode, static_cast<hb_codepoint_t>(c));
    if (pieces.size() == first) {
      pieces.push_back({start, static_cast<unsigned int>(i), run.direction, script});
      continue;
    }
    ShapingRun& last = pieces.back();
    if (ownsNoScript(script) || last.script == script) {
      last.end = static_cast<unsigned int>(i);
    } else if (ownsNoScript(last.script)) {
      last.end = static_cast<unsigned int>(i); // the run's neutral start takes this script
      last.script = script;
    } else {
      pieces.push_back({start, static_cast<unsigned int>(i), run.direction, script});
    }
  }
  if (run.direction == HB_DIRECTION_RTL)
    std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());
}

// The pen's position in 26.6 pixels from the text's origin.
struct Pen {
  long x = 0, y = 0;
};

void appendShaped(hb_font_t* font, hb_buffer_t* buffer, std::string_view text,
                  const ShapingRun& piece, ShapedText& shaped, Pen& pen) {
  // 3) Each piece shaped in its direction and script, with the whole text
  // as context (so that letters join across a cut) and clusters as byte
  // offsets in the whole text; the pen goes on from the piece before.
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), piece.begin,
                     static_cast<int>(piece.end - piece.begin));
  hb_buffer_set_direction(buffer, piece.direction);
  hb_buffer_set_script(buffer, piece.script);
  hb_buffer_guess_segment_properties(buffer); // the language
  // Bidirectional controls and other invisible characters leave no glyph.
  hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(font, buffer, nullptr, 0);

  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  for (unsigned int i = 0; i < count; ++i) {
    shaped.glyphs.push_back({infos[i].codepoint, (pen.x + positions[i].x_offset) * FROM_26_6,
                             (pen.y + positions[i].y_offset) * FROM_26_6, infos[i].cluster});
    pen.x += positions[i].x_advance;
    pen.y += positions[i].y_advance;
  }
}

} // namespace

TextShaper::TextShaper(const std::string& fontFile) : state(std::make_unique<State>()) {
  if (const FT_Error error = FT_Init_FreeType(&state->library))
    throw fontError(fontFile, error);
  state->fileData = readFontFile(fontFile);
  if (const FT_Error error = FT_New_Memory_Face(
          state->library, reinterpret_cast<const FT_Byte*>(state->fileData.data()),
          FT_Long(state->fileData.size()), 0, &state->face))
    throw fontError(fontFile, error);
  if (!FT_IS_SCALABLE(state->face))
    throw std::runtime_error(fontFile + ": cannot be read as a font (it has no outlines)");
  keepDecodedFont(fontFile);
  state->font = hb_ft_font_create_referenced(state->face);
  hb_ft_font_set_load_flags(state->font, LABEL_GLYPH_LOAD_FLAGS);
  state->buffer = hb_buffer_create();
}

TextShaper::~TextShaper() = default;

void TextShaper::keepDecodedFont(const std::string& fontFile) {
  const std::string_view signature = std::string_view(state->fileData).substr(0, 4);
  if (signature != "wOFF" && signature != "wOF2")
    return;
  // FreeType reads a WOFF file through the font it decodes it to; table
  // tag 0 is that whole font.
  FT_ULong length = 0;
  if (const FT_Error error = FT_Load_Sfnt_Table(state->face, 0, 0, nullptr, &length))
    throw fontError(fontFile, error);
  state->sfnt.resize(length);
  if (const FT_Error error = FT_Load_Sfnt_Table(
          state->face, 0, 0, reinterpret_cast<FT_Byte*>(state->sfnt.data()), &length))
    throw fontError(fontFile, error);
}

std::string_view TextShaper::fontData() const {
  return state->sfnt.empty() ? state->fileData : state->sfnt;
}

void checkFontFile(const std::string& fontFile) {
  const TextShaper opened(fontFile);
}

FT_Face TextShaper::face() const {
  return state->face;
}

void TextShaper::setSize(double pixelSize) {
  // Sizes are compared after rounding to 1/64 pixel, so 12.3 becomes 787 and nearby sizes that
  // round alike skip the resize.
  const long size = std::lround(pixelSize * 64);
  if (size == currentSize)
    return;
  // Width 0 means the same as the height, and at 72 dpi a point is one pixel.
  FT_Set_Char_Size(state->face, 0, size, 72, 72);
  // HarfBuzz keeps scale data taken from the face; without this call it would go on shaping at the
  // previous size.
  hb_ft_font_changed(state->font);
  currentSize = size;
}

ShapedText TextShaper::shape(std::string_view text, double pixelSize) {
  setSize(pixelSize);
  ShapedText shaped;
  std::vector<ShapingRun> pieces;
  for (const ShapingRun& run : directionalRuns(text, shaped.rightToLeft))
    splitByScript(text, run, pieces);
  shaped.glyphs.reserve(text.size());
  Pen pen;
  for (const ShapingRun& piece : pieces)
    appendShaped(state->font, state->buffer, text, piece, shaped, pen);
  shaped.advance = pen.x * FROM_26_6;
  const FT_Size_Metrics& metrics = state->face->size->metrics;
  shaped.ascent = metrics.ascender * FROM_26_6;
  shaped.descent = -metrics.descender * FROM_26_6;
  return shaped;
}

} // namespace qvl::render
