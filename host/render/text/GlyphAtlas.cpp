// SPDX-License-Identifier: Apache-2.0
#include "GlyphAtlas.h"

#include "LabelPlacement.h"

#include FT_OUTLINE_H

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvl::render {

namespace {

// One texel of air around each glyph, so that neighbours never bleed.
constexpr int GAP = 1;

// The size (26.6 pixels, under 2^29) above the halo flag above the glyph
// index (32 bits) above the phase (2 bits).
std::uint64_t key(long sizeKey, unsigned int index, int phase, bool halo) {
  // The four fields fill the 64 bits exactly: 2 for the phase, 32 for the index, 1 for the halo
  // and 29 for the size, so a sizeKey of 2^29 or more would lose its top bits and share keys with
  // other sizes. Index 5 at phase 3 without halo gives 5 * 4 + 3 = 23 in the low bits. The face is
  // not in the key, since entries holds a map for each face.
  static_assert(GlyphAtlas::PHASES <= 4, "the phase takes two bits of the key");
  return (static_cast<std::uint64_t>(sizeKey) << 35) | (static_cast<std::uint64_t>(halo) << 34) |
         (static_cast<std::uint64_t>(index) << 2) | static_cast<std::uint64_t>(phase);
}

// The texels a halo adds on each side of its glyph's bitmap.
constexpr int HALO_PAD = 2;

// coverage (width by height) grown by radius pixels: each texel the most
// coverage within radius and a half of it (the half from a texel's centre
// to the ink's edge), fading over the pixel beyond; HALO_PAD texels larger
// on each side.
std::vector<std::uint8_t> dilated(const std::vector<std::uint8_t>& coverage, int width, int height,
                                  double radius) {
  const int outWidth = width + 2 * HALO_PAD, outHeight = height + 2 * HALO_PAD;
  std::vector<std::uint8_t> out(std::size_t(outWidth) * outHeight);
  for (int y = 0; y < outHeight; ++y)
    for (int x = 0; x < outWidth; ++x) {
      double most = 0;
      for (int dy = -HALO_PAD; dy <= HALO_PAD; ++dy)
        for (int dx = -HALO_PAD; dx <= HALO_PAD; ++dx) {
          // The output's texel (HALO_PAD, HALO_PAD) lies on the coverage's first texel, hence the
          // shift; what falls outside the coverage counts as empty.
          const int sx = x - HALO_PAD + dx, sy = y - HALO_PAD + dy;
          if (sx < 0 || sy < 0 || sx >= width || sy >= height)
            continue;
          // With radius 1, a texel 1 away weighs 1, one 2 away 0.5, and one at (2, 1), some 2.24
          // away, 0.26. The window reaches HALO_PAD texels each way, which holds every texel of
          // nonzero weight as long as radius is at most 1.5; a larger radius needs a larger
          // HALO_PAD.
          const double weight = std::clamp(radius + 1.5 - std::hypot(dx, dy), 0.0, 1.0);
          most = std::max(most, weight * coverage[std::size_t(sy) * width + sx]);
        }
      out[std::size_t(y) * outWidth + x] = static_cast<std::uint8_t>(std::lround(most));
    }
  return out;
}

unsigned int newPageTexture() {
  unsigned int texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Quads are laid on whole pixels at one texel per pixel, so the nearest texel is the exact one
  // and no filtering is wanted.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const std::vector<std::uint8_t> clear(std::size_t(GlyphAtlas::PAGE_SIDE) * GlyphAtlas::PAGE_SIDE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, GlyphAtlas::PAGE_SIDE, GlyphAtlas::PAGE_SIDE, 0,
               GL_ALPHA, GL_UNSIGNED_BYTE, clear.data());
  return texture;
}

} // namespace

GlyphAtlas::~GlyphAtlas() {
  // Goes through the vectors and not the used counts, because run pages keep their textures while
  // unused.
  for (const std::vector<Page>* shelves : {&pages, &runPages})
    for (const Page& page : *shelves)
      glDeleteTextures(1, &page.texture);
}

bool GlyphAtlas::reserve(std::vector<Page>& shelves, std::size_t& used, std::size_t most, int width,
                         int height, Entry& entry) {
  const int w = width + GAP, h = height + GAP;
  // Where the bitmap goes on the last page: on its shelf, else on a new shelf above it.
  int x = 0, y = 0, shelfHeight = 0;
  if (used > 0) {
    const Page& last = shelves[used - 1];
    // The shelf is full across: with shelfX 1010 and w 16 the bitmap would end at 1026, so it
    // starts a shelf at x 0, just past the height of the last one.
    const bool newShelf = last.shelfX + w > PAGE_SIDE;
    x = newShelf ? 0 : last.shelfX;
    y = newShelf ? last.shelfY + last.shelfHeight : last.shelfY;
    shelfHeight = newShelf ? 0 : last.shelfHeight;
  }
  if (used == 0 || y + h > PAGE_SIDE) { // the next page
    if (used == most)
      return false;
    // Run pages given back by draw() still have their textures and are taken again before a new
    // one is made.
    if (used == shelves.size())
      shelves.emplace_back().texture = newPageTexture();
    ++used;
    x = y = shelfHeight = 0;
  }
  // Looked up only now, since emplace_back may have moved the pages.
  Page& page = shelves[used - 1];
  entry.page = static_cast<int>(used - 1);
  entry.texels.x = x;
  entry.texels.y = y;
  page.shelfX = x + w;
  page.shelfY = y;
  // The shelf may still grow taller, because it is the last on its page and nothing lies beyond it
  // yet. Once a new shelf starts, its height is fixed.
  page.shelfHeight = std::max(shelfHeight, h);
  return true;
}

// Renders at the size the face has at this moment; sizeKey only names the entry, so the two must
// agree when add() is called. An entry returned early keeps width 0, which add() skips.
GlyphAtlas::Entry GlyphAtlas::rasterise(FT_Face face, unsigned int index, int phase, bool halo) {
  Entry entry;
  if (FT_Load_Glyph(face, index, LABEL_GLYPH_LOAD_FLAGS) != 0)
    return entry;
  FT_GlyphSlot slot = face->glyph;
  // The shift is in 26.6 units, a quarter of a pixel being 16: phase 3 moves the outline by 48, or
  // 0.75 pixel. It has to come before rendering, as a finished bitmap can only move by whole
  // pixels.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Translate(&slot->outline, phase * 64 / PHASES, 0);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    return entry;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int glyphWidth = static_cast<int>(bitmap.width),
            glyphHeight = static_cast<int>(bitmap.rows);
  const int pad = halo ? HALO_PAD : 0;
  const int width = glyphWidth + 2 * pad, height = glyphHeight + 2 * pad;
  // Covers glyphs without ink, such as a space, and keeps the promise reserve() relies on, that a
  // bitmap and its gap fit an empty page.
  if (glyphWidth == 0 || glyphHeight == 0 || width + GAP > PAGE_SIDE || height + GAP > PAGE_SIDE ||
      bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    return entry;
  entry.left = slot->bitmap_left - pad;
  entry.top = slot->bitmap_top + pad;
  // Cannot fail: the size was checked above and the number of glyph pages has no limit.
  reserve(pages, glyphPagesUsed, std::numeric_limits<std::size_t>::max(), width, height, entry);
  entry.texels.width = width;
  entry.texels.height = height;
  std::vector<std::uint8_t> rows(std::size_t(glyphWidth) * glyphHeight);
  // Copied row by row because FreeType's rows are pitch bytes apart, which may be more than the
  // width.
  for (int row = 0; row < glyphHeight; ++row)
    std::memcpy(&rows[std::size_t(row) * glyphWidth],
                bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch, std::size_t(glyphWidth));
  if (halo)
    rows = dilated(rows, glyphWidth, glyphHeight, LABEL_HALO_RADIUS);
  // An offset and not a pointer, since bitmaps moves its bytes as it grows. queueRun() reads the
  // coverage from here, so what is stored must be the same rows, halo included, as the texture
  // gets.
  entry.bitmap = bitmaps.size();
  bitmaps.insert(bitmaps.end(), rows.begin(), rows.end());
  glBindTexture(GL_TEXTURE_2D, pages[entry.page].texture);
  // Rows are packed without padding. Under OpenGL's default alignment of 4, a row 7 texels wide
  // would be read as 8 bytes and the glyph would come out slanted.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, entry.texels.x, entry.texels.y, width, height, GL_ALPHA,
                  GL_UNSIGNED_BYTE, rows.data());
  return entry;
}

// Failed and empty glyphs are stored as well, so they are not tried again. The reference stays
// valid while more glyphs are added, because an unordered_map does not move its elements on
// rehashing; add() counts on this when it keeps pointers to entries.
const GlyphAtlas::Entry& GlyphAtlas::entry(FT_Face face, long sizeKey, unsigned int index,
                                           int phase, bool halo) {
  const std::uint64_t k = key(sizeKey, index, phase, halo);
  std::unordered_map<std::uint64_t, Entry>& ofFace = entries[face];
  if (const auto found = ofFace.find(k); found != ofFace.end())
    return found->second;
  return ofFace.emplace(k, rasterise(face, index, phase, halo)).first->second;
}

void GlyphAtlas::queue(unsigned int texture, const Entry& e, float left, float top, Color color) {
  // Quads join the last batch only, never an earlier one of the same texture, so they are drawn in
  // the order they were queued. A batch's first corner is vertices.size() / 4, each corner having
  // four floats.
  if (batches.empty() || batches.back().texture != texture)
    batches.push_back({texture, vertices.size() / 4, 0});
  batches.back().count += 4;
  constexpr float TEXEL = 1.f / PAGE_SIDE;
  const float right = left + float(e.texels.width), bottom = top - float(e.texels.height);
  const float u0 = float(e.texels.x) * TEXEL, v0 = float(e.texels.y) * TEXEL;
  const float u1 = float(e.texels.x + e.texels.width) * TEXEL,
              v1 = float(e.texels.y + e.texels.height) * TEXEL;
  // The bitmap's first row is at v0 and belongs to the quad's top, y being up on the screen while
  // rows count down the page.
  vertices.insert(vertices.end(), {left, top, u0, v0, left, bottom, u0, v1, right, bottom, u1, v1,
                                   right, top, u1, v0});
  for (int corner = 0; corner < 4; ++corner)
    colors.insert(colors.end(), {color.getR(), color.getG(), color.getB(), color.getA()});
}

bool GlyphAtlas::queueRun(const std::vector<Placed>& glyphs, Color color) {
  // The box starts from the first glyph, so glyphs must not be empty; add() sees to that.
  long left = glyphs[0].left, top = glyphs[0].top;
  long right = left, bottom = top;
  for (const Placed& g : glyphs) {
    left = std::min(left, g.left);
    right = std::max(right, g.left + g.entry->texels.width);
    top = std::max(top, g.top);
    bottom = std::min(bottom, g.top - g.entry->texels.height);
  }
  if (right - left + GAP > PAGE_SIDE || top - bottom + GAP > PAGE_SIDE)
    return false;
  Entry run;
  run.texels.width = static_cast<int>(right - left);
  run.texels.height = static_cast<int>(top - bottom);
  // Coverage composited as the framebuffer's blending composites quads of
  // one colour: a over b leaves a + b - ab.
  std::vector<std::uint8_t> coverage(std::size_t(run.texels.width) *
                                     std::size_t(run.texels.height));
  for (const Placed& g : glyphs) {
    const Entry& e = *g.entry;
    const std::uint8_t* source = &bitmaps[e.bitmap];
    for (int row = 0; row < e.texels.height; ++row) {
      // With y up, a glyph whose top is 3 below the run's top starts at row 3 of the run's bitmap.
      std::uint8_t* target =
          &coverage[std::size_t(top - g.top + row) * std::size_t(run.texels.width) +
                    (g.left - left)];
      for (int column = 0; column < e.texels.width; ++column) {
        const unsigned a = source[std::size_t(row) * std::size_t(e.texels.width) + column];
        const unsigned b = target[column];
        // Adding 127 rounds the division to the nearest. Two overlapping texels of 128 give 128 +
        // (128 * 127 + 127) / 255 = 192, and the sum cannot pass 255.
        target[column] = static_cast<std::uint8_t>(a + (b * (255 - a) + 127) / 255);
      }
    }
  }
  if (!reserve(runPages, runPagesUsed, MAX_RUN_PAGES, run.texels.width, run.texels.height, run))
    return false;
  glBindTexture(GL_TEXTURE_2D, runPages[run.page].texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, run.texels.x, run.texels.y, run.texels.width, run.texels.height,
                  GL_ALPHA, GL_UNSIGNED_BYTE, coverage.data());
  queue(runPages[run.page].texture, run, float(left), float(top), color);
  return true;
}

void GlyphAtlas::add(const ShapedText& run, FT_Face face, long sizeKey, PlanePoint origin,
                     Color color, bool halo) {
  std::vector<Placed> glyphs;
  glyphs.reserve(run.glyphs.size());
  for (const ShapedGlyph& glyph : run.glyphs) {
    // The position across in quarters of a pixel, split below into a whole column and a phase from
    // 0 to 3. Division is rounded down, also left of zero: -1 quarter becomes column -1 and phase
    // 3, where plain division would give column 0 and phase -1.
    const long quarters = std::lround((origin.x + glyph.x) * PHASES);
    const long column = quarters >= 0 ? quarters / PHASES : -((-quarters + PHASES - 1) / PHASES);
    const int phase = static_cast<int>(quarters - column * PHASES);
    const long row = std::lround(origin.y + glyph.y);
    const Entry& e = entry(face, sizeKey, glyph.index, phase, halo);
    if (e.texels.width != 0)
      glyphs.push_back({&e, column + e.left, row + e.top});
  }
  // queueRun() also refuses when the run pages are full. It queues nothing in either case, so the
  // quads below do not draw the run twice.
  if (glyphs.empty() || queueRun(glyphs, color))
    return;
  for (const Placed& g : glyphs) // a run larger than a page: a quad per glyph
    queue(pages[g.entry->page].texture, *g.entry, float(g.left), float(g.top), color);
}

void GlyphAtlas::draw() {
  glEnable(GL_TEXTURE_2D);
  // With an alpha texture, modulating keeps the quad's colour and multiplies its alpha by the
  // texel's coverage.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data());
  glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data() + 2);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
  for (const Batch& batch : batches) {
    glBindTexture(GL_TEXTURE_2D, batch.texture);
    glDrawArrays(GL_QUADS, static_cast<GLint>(batch.first), static_cast<GLsizei>(batch.count));
  }
  // The array pointers above lead into these vectors, which may therefore change only after the
  // last glDrawArrays.
  vertices.clear();
  colors.clear();
  batches.clear();
  // Run pages are given back only after drawing, since the quads sample them until then. Their
  // textures stay, and later runs overwrite the texels. Glyph pages are left alone because entries
  // still point into them.
  for (Page& page : runPages)
    page.shelfX = page.shelfY = page.shelfHeight = 0;
  runPagesUsed = 0;
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

} // namespace qvl::render
