// SPDX-License-Identifier: Apache-2.0
// A glyph atlas: glyphs rasterised by FreeType once each, packed into
// alpha textures of the current OpenGL context, and drawn as textured quads.
//
// A glyph's coverage becomes its texels' alpha; drawn under the framebuffer's
// blending (source alpha over, colours premultiplied in the framebuffer) a
// quad in colour c leaves c's premultiplied colour where the glyph covers.
// Glyphs sit on whole pixel rows and on quarters of a pixel across, each
// quarter rasterised on its own, so runs keep HarfBuzz's spacing. Quads wait
// in per-texture batches until draw(). The atlas must be made and destroyed
// with its context current.
#ifndef QUORVEL_RENDER_GLYPHATLAS_H
#define QUORVEL_RENDER_GLYPHATLAS_H

#include "Plane.h"
#include "PoleOfInaccessibility.h"
#include "TextShaper.h"

#include <quorvel/Color.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qvl::render {

class GlyphAtlas {
public:
  // The side of each texture, in texels; a glyph larger than this is not drawn.
  static constexpr int PAGE_SIDE = 1024;
  // The positions a glyph may take within one pixel, across.
  static constexpr int PHASES = 4;

  GlyphAtlas() = default;
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;
  // Deletes the textures.
  ~GlyphAtlas();

  // Queues the quads of run with its origin at origin (pixels, y up), in
  // color; with halo, of the run's halo instead: each glyph grown by
  // LABEL_HALO_RADIUS pixels. Missing glyphs are rasterised from face, sized as of
  // sizeKey (TextShaper::sizeKey, under 2^29). Amortised O(glyphs) once
  // every glyph is known.
  void add(const ShapedText& run, FT_Face face, long sizeKey, PlanePoint origin, Color color,
           bool halo = false);

  // Draws the queued quads in the current projection, whose units must be
  // pixels, and forgets them. Leaves texturing off and the arrays unbound.
  void draw();

private:
  struct Entry {
    int page = 0;
    PixelBox texels;       // on its page, from the page's first texel; width 0: nothing to draw
    int left = 0, top = 0; // bitmap offset from the glyph's origin, y up
  };
  struct Page {
    unsigned int texture = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    std::vector<float> vertices; // x, y, u, v per corner
    std::vector<std::uint8_t> colors;
  };

  const Entry& entry(FT_Face face, long sizeKey, unsigned int index, int phase, bool halo);
  Entry rasterise(FT_Face face, unsigned int index, int phase, bool halo);
  // Room for a width by height bitmap (each at most PAGE_SIDE - GAP): on the
  // last page's shelf, a new shelf, or a new page.
  void reserve(int width, int height, Entry& entry);

  // Each face's glyphs, by size, index, phase and halo. A face must outlive
  // the atlas (or be used no more once freed).
  std::unordered_map<FT_Face, std::unordered_map<std::uint64_t, Entry>> entries;
  std::vector<Page> pages;
};

} // namespace qvl::render

#endif
