// SPDX-License-Identifier: Apache-2.0
#include "GlyphAtlas.h"

#include "LabelPlacement.h"

#include FT_OUTLINE_H

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvl::render {

namespace {

// One texel of air around each glyph, so that neighbours never bleed.
constexpr int GAP = 1;

// The size (26.6 pixels, under 2^29) above the halo flag above the glyph
// index (32 bits) above the phase (2 bits).
std::uint64_t key(long sizeKey, unsigned int index, int phase, bool halo) {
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
          const int sx = x - HALO_PAD + dx, sy = y - HALO_PAD + dy;
          if (sx < 0 || sy < 0 || sx >= width || sy >= height)
            continue;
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
  for (const Page& page : pages)
    glDeleteTextures(1, &page.texture);
}

void GlyphAtlas::reserve(int width, int height, Entry& entry) {
  const int w = width + GAP, h = height + GAP;
  if (!pages.empty() && pages.back().shelfX + w > PAGE_SIDE) {
    Page& full = pages.back();
    full.shelfY += full.shelfHeight;
    full.shelfX = 0;
    full.shelfHeight = 0;
  }
  if (pages.empty() || pages.back().shelfY + h > PAGE_SIDE)
    pages.emplace_back().texture = newPageTexture();
  Page& page = pages.back();
  entry.page = static_cast<int>(pages.size() - 1);
  entry.texels.x = page.shelfX;
  entry.texels.y = page.shelfY;
  page.shelfX += w;
  page.shelfHeight = std::max(page.shelfHeight, h);
}

GlyphAtlas::Entry GlyphAtlas::rasterise(FT_Face face, unsigned int index, int phase, bool halo) {
  Entry entry;
  if (FT_Load_Glyph(face, index, LABEL_GLYPH_LOAD_FLAGS) != 0)
    return entry;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Translate(&slot->outline, phase * 64 / PHASES, 0);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    return entry;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int glyphWidth = static_cast<int>(bitmap.width),
            glyphHeight = static_cast<int>(bitmap.rows);
  const int pad = halo ? HALO_PAD : 0;
  const int width = glyphWidth + 2 * pad, height = glyphHeight + 2 * pad;
  if (glyphWidth == 0 || glyphHeight == 0 || width + GAP > PAGE_SIDE || height + GAP > PAGE_SIDE ||
      bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    return entry;
  entry.left = slot->bitmap_left - pad;
  entry.top = slot->bitmap_top + pad;
  reserve(width, height, entry);
  entry.texels.width = width;
  entry.texels.height = height;
  std::vector<std::uint8_t> rows(std::size_t(glyphWidth) * glyphHeight);
  for (int row = 0; row < glyphHeight; ++row)
    std::memcpy(&rows[std::size_t(row) * glyphWidth],
                bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch, std::size_t(glyphWidth));
  if (halo)
    rows = dilated(rows, glyphWidth, glyphHeight, LABEL_HALO_RADIUS);
  glBindTexture(GL_TEXTURE_2D, pages[entry.page].texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, entry.texels.x, entry.texels.y, width, height, GL_ALPHA,
                  GL_UNSIGNED_BYTE, rows.data());
  return entry;
}

const GlyphAtlas::Entry& GlyphAtlas::entry(FT_Face face, long sizeKey, unsigned int index,
                                           int phase, bool halo) {
  const std::uint64_t k = key(sizeKey, index, phase, halo);
  std::unordered_map<std::uint64_t, Entry>& ofFace = entries[face];
  if (const auto found = ofFace.find(k); found != ofFace.end())
    return found->second;
  return ofFace.emplace(k, rasterise(face, index, phase, halo)).first->second;
}

void GlyphAtlas::add(const ShapedText& run, FT_Face face, long sizeKey, PlanePoint origin,
                     Color color, bool halo) {
  constexpr float TEXEL = 1.f / PAGE_SIDE;
  for (const ShapedGlyph& glyph : run.glyphs) {
    const long quarters = std::lround((origin.x + glyph.x) * PHASES);
    const long column = quarters >= 0 ? quarters / PHASES : -((-quarters + PHASES - 1) / PHASES);
    const int phase = static_cast<int>(quarters - column * PHASES);
    const long row = std::lround(origin.y + glyph.y);
    const Entry& e = entry(face, sizeKey, glyph.index, phase, halo);
    if (e.texels.width == 0)
      continue;
    Page& page = pages[e.page];
    const float left = float(column + e.left), top = float(row + e.top);
    const float right = left + e.texels.width, bottom = top - e.texels.height;
    const float u0 = e.texels.x * TEXEL, v0 = e.texels.y * TEXEL;
    const float u1 = (e.texels.x + e.texels.width) * TEXEL,
                v1 = (e.texels.y + e.texels.height) * TEXEL;
    page.vertices.insert(page.vertices.end(), {left, top, u0, v0, left, bottom, u0, v1, right,
                                               bottom, u1, v1, right, top, u1, v0});
    for (int corner = 0; corner < 4; ++corner)
      page.colors.insert(page.colors.end(),
                         {color.getR(), color.getG(), color.getB(), color.getA()});
  }
}

void GlyphAtlas::draw() {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (Page& page : pages) {
    if (page.vertices.empty())
      continue;
    glBindTexture(GL_TEXTURE_2D, page.texture);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), page.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), page.vertices.data() + 2);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, page.colors.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(page.vertices.size() / 4));
    page.vertices.clear();
    page.colors.clear();
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

} // namespace qvl::render
