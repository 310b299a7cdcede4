// SPDX-License-Identifier: Apache-2.0
// qvl::render::PdfFont: a TrueType font file embedded in a PDF as the
// glyphs that were shown with it, so that the shaper's output can be placed
// glyph by glyph and still be read back as its text.
//
// The font is a Type0 font with the Identity-H encoding over a CIDFontType2
// whose CIDs are the font's glyph ids (CIDToGIDMap /Identity), so a shown
// string is the shaper's glyph ids, two bytes each. Its /W array gives each
// glyph's advance, a ToUnicode CMap maps each glyph id to the text of the
// cluster it was first shown for (a run that reads back otherwise carries
// its text itself, PdfWriter), and the font program (FontFile2) is the
// font (a WOFF or WOFF2 file's decoded) subset by HarfBuzz to the glyphs
// used, glyph ids kept. Memory: the
// face, and one entry per distinct glyph with its cluster's text.
#ifndef QUORVEL_RENDER_PDFFONT_H
#define QUORVEL_RENDER_PDFFONT_H

#include "PdfFile.h"
#include "TextShaper.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

class PdfFont {
public:
  // Opens file (its first face). Throws std::runtime_error naming the file
  // when it cannot be read as a font (TextShaper's message) or holds no
  // TrueType outlines.
  explicit PdfFont(const std::string& file);

  // The font's shaper, for text that comes unshaped.
  TextShaper& shaper() { return textShaper; }

  // Records the glyphs of a run shaped from text (their clusters are byte
  // offsets in it) and sets advances[i] to glyph i's advance, in thousandths
  // of the em, as the /W array gives it. The first glyph of a cluster in
  // text's order stands for the cluster's text; the cluster's other glyphs
  // for nothing. A glyph keeps the first text it stood for, so the run reads
  // back as text only when no glyph stood for another text before, and no
  // cluster is longer than a ToUnicode entry may be (such a cluster's glyph
  // stands for nothing): returns whether it does. Cost: O(n log n) in the
  // glyphs.
  bool add(std::string_view text, std::span<const ShapedGlyph> glyphs,
           std::vector<double>& advances);

  // Writes the font's objects, its Type0 font dictionary as object number.
  // Throws std::runtime_error when HarfBuzz cannot subset the font.
  void write(PdfFile& file, int number) const;

private:
  struct Glyph {
    double advance;   // thousandths of the em
    std::string text; // UTF-8; empty: stands for no text
  };

  // The glyph's entry, made with its advance on first use.
  Glyph& glyph(unsigned int index);
  std::string baseFontName() const;
  std::string fontProgram() const;
  std::string toUnicodeCMap() const;
  std::string widths() const;

  std::string fontFile;
  TextShaper textShaper;
  std::map<unsigned int, Glyph> glyphs; // by glyph id
};

} // namespace qvl::render

#endif
