// SPDX-License-Identifier: Apache-2.0
#include "TextShaper.h"

#include "FontLookup.h"

#include FT_TRUETYPE_TABLES_H

#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <stdexcept>

namespace qvl::render {

struct TextShaper::State {
  std::string fileData; // the font file's bytes, which the face reads
  std::string sfnt;     // a WOFF or WOFF2 file's font, decoded; else empty
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;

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
  const long size = std::lround(pixelSize * 64);
  if (size == currentSize)
    return;
  FT_Set_Char_Size(state->face, 0, size, 72, 72);
  hb_ft_font_changed(state->font);
  currentSize = size;
}

ShapedText TextShaper::shape(std::string_view text, double pixelSize) {
  setSize(pixelSize);
  hb_buffer_t* buffer = state->buffer;
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(state->font, buffer, nullptr, 0);

  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  ShapedText shaped;
  shaped.glyphs.reserve(count);
  long penX = 0, penY = 0;
  for (unsigned int i = 0; i < count; ++i) {
    shaped.glyphs.push_back({infos[i].codepoint, (penX + positions[i].x_offset) * FROM_26_6,
                             (penY + positions[i].y_offset) * FROM_26_6, infos[i].cluster});
    penX += positions[i].x_advance;
    penY += positions[i].y_advance;
  }
  shaped.advance = penX * FROM_26_6;
  const FT_Size_Metrics& metrics = state->face->size->metrics;
  shaped.ascent = metrics.ascender * FROM_26_6;
  shaped.descent = -metrics.descender * FROM_26_6;
  return shaped;
}

} // namespace qvl::render
