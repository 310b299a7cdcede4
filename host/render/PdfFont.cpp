// SPDX-License-Identifier: Apache-2.0
#include "PdfFont.h"

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qvl::render {

namespace {

// Deleters for the smart pointers below. HarfBuzz counts references, so each destroy gives up only
// the one held here.
struct BlobRelease {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceRelease {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct InputRelease {
  void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
using BlobPointer = std::unique_ptr<hb_blob_t, BlobRelease>;
using FacePointer = std::unique_ptr<hb_face_t, FaceRelease>;
using InputPointer = std::unique_ptr<hb_subset_input_t, InputRelease>;

// A ToUnicode entry maps a glyph to at most this many UTF-16 code units:
// poppler refuses an entry of 64 or more ("Illegal entry in bfchar block").
// A glyph of a longer cluster stands for no text there, and its run carries
// its own text (ActualText).
constexpr std::size_t MAX_TO_UNICODE_UNITS = 32;

// The UTF-16 code units of UTF-8 text, as PdfFile writes them.
std::size_t utf16Units(std::string_view text) {
  // Counts lead bytes only: "a" followed by a four-byte emoji gives 1 + 2 = 3.
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80;       // a character starts
    units += byte >= 0xF0 && byte < 0xF8; // beyond the basic plane: a surrogate pair
  }
  return units;
}

// Four digits match the two-byte codes of the Identity-H encoding: glyph 65 gives "0041". The mask
// keeps the text within the buffer.
std::string hexGlyph(unsigned int index) {
  std::array<char, 8> digits;
  std::snprintf(digits.data(), digits.size(), "%04X", index & 0xFFFF);
  return digits.data();
}

} // namespace

PdfFont::PdfFont(const std::string& file) : fontFile(file), textShaper(file) {
  // With no buffer and a length of 0, FreeType only reports the size of the table. The outlines
  // must be in "glyf" because write embeds the font as a CIDFontType2 with a FontFile2.
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(textShaper.face(), TTAG_glyf, 0, nullptr, &length) != 0 || length == 0)
    throw std::runtime_error(file + ": cannot be embedded in a PDF (it has no TrueType outlines)");
}

// Finds the entry of a glyph or makes it on first use, which also puts the glyph into the subset,
// the widths and the font's name. Its text starts empty and is filled by add.
PdfFont::Glyph& PdfFont::glyph(unsigned int index) {
  const auto found = glyphs.find(index);
  if (found != glyphs.end())
    return found->second;
  FT_Face face = textShaper.face();
  FT_Fixed advance = 0;
  // Without scaling the advance is in font units: 1139 at 2048 units per em is 556.15 thousandths,
  // rounded to 556.
  FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance);
  // Whole thousandths, as written in /W, so that placement computed from
  // them is exact.
  const double thousandths = std::round(double(advance) * 1000 / face->units_per_EM);
  return glyphs.emplace(index, Glyph{thousandths, {}}).first->second;
}

// Registers the glyphs of run, sets advances in the order of run, and returns whether the glyphs'
// entries gave back each cluster's text during the walk. The first glyph met in a cluster stands
// for the whole cluster and the others must have no text. An empty run gives true.
bool PdfFont::add(std::string_view text, std::span<const ShapedGlyph> run,
                  std::vector<double>& advances) {
  advances.resize(run.size());
  // The sorted distinct starts give each cluster its end, the next start or the end of the text.
  // In "ffix" with a ligature, starts 0 and 3 give "ffi" and "x".
  std::vector<unsigned int> starts;
  starts.reserve(run.size());
  for (const ShapedGlyph& g : run)
    starts.push_back(std::min<unsigned int>(g.cluster, unsigned(text.size())));
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Right-to-left runs come in visual order, their clusters decreasing.
  const bool backwards = run.size() > 1 && run.front().cluster > run.back().cluster;
  // No start equals -1, so the first glyph opens a cluster.
  long previous = -1;
  bool readsBack = true;
  for (std::size_t k = 0; k < run.size(); ++k) {
    // Walks in the order of the text whichever way the run was laid out: clusters 4, 2, 0 are
    // visited as 0, 2, 4.
    const std::size_t i = backwards ? run.size() - 1 - k : k;
    const unsigned int start = std::min<unsigned int>(run[i].cluster, unsigned(text.size()));
    Glyph& entry = glyph(run[i].index);
    advances[i] = entry.advance;
    if (long(start) == previous) {
      // A further glyph of the same cluster would add text of its own if its entry already had
      // some from another use.
      readsBack = readsBack && entry.text.empty();
      continue;
    }
    previous = start;
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const std::string_view cluster =
        text.substr(start, (next == starts.end() ? text.size() : *next) - start);
    // The entry gets no text from this cluster, but the loop goes on, since the remaining glyphs
    // still need their advances.
    if (utf16Units(cluster) > MAX_TO_UNICODE_UNITS) {
      readsBack = false;
      continue;
    }
    // The first text given to a glyph stays for the whole document. A later cluster that uses the
    // same glyph for other text makes the result false.
    if (entry.text.empty())
      entry.text = cluster;
    readsBack = readsBack && entry.text == cluster;
  }
  return readsBack;
}

std::string PdfFont::baseFontName() const {
  // A subset's name is a tag of six capitals, from its glyphs, and "+".
  std::string ids;
  for (const auto& [index, entry] : glyphs)
    ids += hexGlyph(index);
  // The tag follows from the glyphs used so far, so the name is final only after the last add.
  std::size_t hash = std::hash<std::string>()(ids);
  std::string name;
  // Takes the hash as digits in base 26, lowest first: 27 gives B, B and then four times A.
  for (int i = 0; i < 6; ++i, hash /= 26)
    name.push_back(char('A' + hash % 26));
  name.push_back('+');
  const char* postScript = FT_Get_Postscript_Name(textShaper.face());
  const std::string_view delimiters = "()<>[]{}/%#";
  // Keeps only printable ASCII outside the delimiters, so the name can stand after a slash without
  // escapes. A font without a PostScript name adds nothing here.
  for (const char* p = postScript != nullptr ? postScript : ""; *p != '\0'; ++p)
    if (*p > ' ' && *p < 127 && delimiters.find(*p) == std::string_view::npos)
      name.push_back(*p);
  if (name.size() == 7)
    name += "Font";
  return name;
}

std::string PdfFont::fontProgram() const {
  const std::string_view font = textShaper.fontData();
  // Read-only mode uses the shaper's font data in place, so that data must stay alive until the
  // subset is made.
  const BlobPointer blob(hb_blob_create(font.data(), unsigned(font.size()), HB_MEMORY_MODE_READONLY,
                                        nullptr, nullptr));
  const FacePointer face(hb_face_create(blob.get(), 0));
  const InputPointer input(hb_subset_input_create_or_fail());
  if (input == nullptr)
    throw std::runtime_error(fontFile + ": cannot be subset");
  // The set belongs to the input and is not destroyed separately.
  hb_set_t* kept = hb_subset_input_glyph_set(input.get());
  for (const auto& [index, entry] : glyphs)
    hb_set_add(kept, index);
  // Glyph ids must survive subsetting, because the page text, /W, the ToUnicode map and the
  // identity /CIDToGIDMap all use the original ones.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
  const FacePointer subset(hb_subset_or_fail(face.get(), input.get()));
  if (subset == nullptr)
    throw std::runtime_error(fontFile + ": cannot be subset");
  const BlobPointer bytes(hb_face_reference_blob(subset.get()));
  unsigned int size = 0;
  const char* data = hb_blob_get_data(bytes.get(), &size);
  // The pointer belongs to bytes, so the data is copied out, by size because it contains zero
  // bytes.
  return std::string(data, size);
}

// Maps two-byte glyph codes back to text so that a reader can search and copy. Glyphs whose text
// is empty get no line.
std::string PdfFont::toUnicodeCMap() const {
  std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::string> entries;
  for (const auto& [index, entry] : glyphs) {
    if (entry.text.empty())
      continue;
    std::string line = "<";
    line += hexGlyph(index);
    line += "> <";
    PdfFile::appendUtf16Hex(line, entry.text);
    entries.push_back(line + ">\n");
  }
  // A CMap section holds at most 100 entries.
  for (std::size_t first = 0; first < entries.size(); first += 100) {
    // Each section states its count up front, so the lines are collected first: 250 entries make
    // sections of 100, 100 and 50.
    const std::size_t count = std::min<std::size_t>(100, entries.size() - first);
    cmap += std::to_string(count) + " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i)
      cmap += entries[i];
    cmap += "endbfchar\n";
  }
  return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Glyphs 3, 4 and 7 with widths 250, 500 and 600 give "[3 [250 500] 7 [600]]"; no glyphs give
// "[]".
std::string PdfFont::widths() const {
  // Runs of consecutive glyph ids: "first [w w ...]".
  std::string out = "[";
  // Not -1, since glyph 0 would then seem to continue a run that was never opened.
  long previous = -2;
  for (const auto& [index, entry] : glyphs) {
    if (long(index) != previous + 1)
      out += (previous < 0 ? "" : "] ") + std::to_string(index) + " [";
    else
      out += ' ';
    // Loses nothing, as glyph already rounded the advance to a whole number.
    out += std::to_string(long(entry.advance));
    previous = index;
  }
  return out + (previous < 0 ? "]" : "]]");
}

// Writes the font as five linked objects, with number as the one that pages refer to. Call it
// after the last add, because the name, widths, subset and text map are all taken from the glyphs
// registered by then.
void PdfFont::write(PdfFile& file, int number) const {
  const FT_Face face = textShaper.face();
  const double scale = 1000.0 / face->units_per_EM;
  // Turns font units into thousandths of the em: 1854 at 2048 units per em gives 905.
  const auto units = [scale](double value) { return std::to_string(std::lround(value * scale)); };
  const std::string name = std::string("/").append(baseFontName());
  // Numbers are reserved first so that objects can refer to ones written later.
  const int cidFont = file.reserve(), descriptor = file.reserve(), program = file.reserve(),
            toUnicode = file.reserve();

  file.object(number, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                          " /Encoding /Identity-H /DescendantFonts [" +
                          PdfFile::reference(cidFont) + "] /ToUnicode " +
                          PdfFile::reference(toUnicode) + " >>");
  file.object(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0"
                           " >> /FontDescriptor " +
                           PdfFile::reference(descriptor) + " /CIDToGIDMap /Identity /W " +
                           widths() + " >>");
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // sCapHeight exists only from version 2 of the OS/2 table; without it the ascender is used.
  const double capHeight = os2 != nullptr && os2->version >= 2 ? os2->sCapHeight : face->ascender;
  // The angle is a 16.16 fixed-point number: -786432 / 65536 is -12 degrees.
  const double italicAngle = post != nullptr ? post->italicAngle / 65536.0 : 0;
  // Flags 4: symbolic, as a font whose glyphs are named by id alone is.
  file.object(descriptor, "<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontBBox [" +
                              units(face->bbox.xMin) + " " + units(face->bbox.yMin) + " " +
                              units(face->bbox.xMax) + " " + units(face->bbox.yMax) +
                              "] /ItalicAngle " + std::to_string(std::lround(italicAngle)) +
                              " /Ascent " + units(face->ascender) + " /Descent " +
                              units(face->descender) + " /CapHeight " + units(capHeight) +
                              " /StemV 80 /FontFile2 " + PdfFile::reference(program) + " >>");
  // Built before its stream is opened, because /Length1 needs the size of the font program.
  const std::string subset = fontProgram();
  file.beginStream(program, " /Length1 " + std::to_string(subset.size()));
  file.write(subset);
  file.endStream();
  file.beginStream(toUnicode, "");
  file.write(toUnicodeCMap());
  file.endStream();
}

} // namespace qvl::render
