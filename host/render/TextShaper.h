// SPDX-License-Identifier: Apache-2.0
// Shaping label text: a font file opened with FreeType and shaped with
// HarfBuzz (hb-ft). A text is split into runs by the Unicode bidirectional
// algorithm (ICU's ubidi) and each run, cut where its script changes, is
// shaped in its own direction and script, so that right-to-left and mixed
// text comes out in visual order with its joining forms, and combining marks
// sit on their bases. Text is UTF-8; the language is guessed from it.
//
// A TextShaper owns its FreeType library, face and HarfBuzz font; the face
// it hands out stays valid, and set to the size of the last shape(), for the
// shaper's life. Not thread-safe.
#ifndef QUORVEL_RENDER_TEXTSHAPER_H
#define QUORVEL_RENDER_TEXTSHAPER_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// FreeType's load flags for label glyphs: outlines unhinted, as HarfBuzz
// measures them, so that glyphs may sit at fractions of a pixel.
constexpr FT_Int32 LABEL_GLYPH_LOAD_FLAGS = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// One glyph of a shaped run: its index in the face and its origin, in
// pixels from the run's origin on the baseline, x to the right, y up, and
// the byte offset in the text of its cluster (the characters it stands for,
// with any other glyph of the same offset, up to the next larger offset).
struct ShapedGlyph {
  unsigned int index = 0;
  double x = 0, y = 0;
  unsigned int cluster = 0;
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs; // in visual order, left to right
  double advance = 0;              // the run's width, pixels
  double ascent = 0, descent = 0;  // the font's line above and below the baseline (descent >= 0)
  bool rightToLeft = false;        // the paragraph's direction
};

class TextShaper {
public:
  // Opens fontFile (its first face), read as readFontFile reads it. Throws
  // std::runtime_error "FILE: cannot be read as a font (...)" when it is not
  // a font file or FreeType cannot read it.
  explicit TextShaper(const std::string& fontFile);
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;
  ~TextShaper();

  // Sizes the face to pixelSize (> 0) pixels per em; cheap when unchanged.
  void setSize(double pixelSize);

  // The glyphs of text (valid UTF-8) at pixelSize pixels per em (setSize),
  // in visual order on one line; the paragraph direction is that of the first
  // strong character, left to right without one. Cost: linear in the text.
  ShapedText shape(std::string_view text, double pixelSize);

  // The FreeType face, sized as of the last setSize() or shape().
  FT_Face face() const;
  // That size, in 1/64 pixel (FreeType's 26.6).
  long sizeKey() const { return currentSize; }

  // The font's data as an sfnt (TrueType or OpenType) file: the file's bytes,
  // or for a WOFF or WOFF2 file the font it decodes to. Valid for the
  // shaper's life.
  std::string_view fontData() const;

private:
  // For a WOFF or WOFF2 file, keeps the font FreeType decoded it to.
  void keepDecodedFont(const std::string& fontFile);

  struct State;
  std::unique_ptr<State> state;
  long currentSize = 0;
};

// Throws the error TextShaper(fontFile) throws when fontFile cannot be opened
// as a scalable font (missing, a folder, a FIFO, not a font, truncated);
// returns otherwise, without blocking. Cost: reading the font once.
void checkFontFile(const std::string& fontFile);

} // namespace qvl::render

#endif
