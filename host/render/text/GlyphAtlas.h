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
  // The most pages of runs between two draws (4 MiB; a tile of 1024 x 1024
  // pixels full of 12-pixel labels needs two): past them, runs draw a quad
  // per glyph.
  static constexpr std::size_t MAX_RUN_PAGES = 4;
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
    PixelBox texels;        // on its page, from the page's first texel; width 0: nothing to draw
    int left = 0, top = 0;  // bitmap offset from the glyph's origin, y up
    std::size_t bitmap = 0; // its coverage's first byte in bitmaps, row by row
  };
  struct Page {
    unsigned int texture = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
  };
  // The queued quads from first on that take their texels from texture.
  struct Batch {
    unsigned int texture = 0;
    std::size_t first = 0, count = 0; // corners
  };

  // A glyph of a run: its entry and its bitmap's top left pixel (y up).
  struct Placed {
    const Entry* entry;
    long left, top;
  };

  const Entry& entry(FT_Face face, long sizeKey, unsigned int index, int phase, bool halo);
  Entry rasterise(FT_Face face, unsigned int index, int phase, bool halo);
  // Room for a width by height bitmap (each at most PAGE_SIDE - GAP) in
  // shelves: on the last page's shelf, a new shelf, or the next page (made
  // when there is none), of at most most pages; false when they are full.
  // used: the pages holding a shelf.
  static bool reserve(std::vector<Page>& shelves, std::size_t& used, std::size_t most, int width,
                      int height, Entry& entry);
  // Queues one quad of the entry's texels (on texture) at left, top
  // (pixels, y up), in color, after every quad queued before.
  void queue(unsigned int texture, const Entry& e, float left, float top, Color color);
  // The glyphs' coverage composited into one bitmap on a run page, and its
  // quad queued; false (nothing queued) when it exceeds a page or the run
  // pages are full.
  bool queueRun(const std::vector<Placed>& glyphs, Color color);

  // Each face's glyphs, by size, index, phase and halo. A face must outlive
  // the atlas (or be used no more once freed).
  std::unordered_map<FT_Face, std::unordered_map<std::uint64_t, Entry>> entries;
  std::vector<std::uint8_t> bitmaps; // every entry's coverage, as uploaded
  std::vector<Page> pages;           // glyphs, kept
  std::vector<Page> runPages;        // runs, given back at each draw
  std::size_t glyphPagesUsed = 0, runPagesUsed = 0;
  std::vector<float> vertices; // the queued quads: x, y, u, v per corner
  std::vector<std::uint8_t> colors;
  std::vector<Batch> batches;
};

} // namespace qvl::render

#endif
