// SPDX-License-Identifier: Apache-2.0
// A picture's edge lines rasterised on the CPU, straight into a tile's
// pixels, looking as the draw batch's lines do (GlDrawBatch.h): a line W
// pixels wide from a to b is a band reaching half a pixel beyond each of its
// sides, cut square at a and b; a pixel whose centre lies in the band, at
// distance d from the line's middle, is covered by clamp(W/2 + 1/2 - |d|, 0,
// min(W, 1)) of the line's colour (the pixel's overlap with the line across
// it), blended over what lies beneath in the lines' order. A pixel's colour
// depends on its centre and the lines alone, never on the window drawn: a
// tile, a region and the whole picture agree byte for byte. A curved line
// is drawn as its segments, cut where they meet along the bisector of their
// turn, as OpenGL's mitred band is: each pixel of the band is one segment's.
//
// Fragments on llvmpipe cost far more than this scan: a long thin line costs
// here a few operations per pixel it covers, over every core.
#ifndef QUORVEL_RENDER_LINELAYER_H
#define QUORVEL_RENDER_LINELAYER_H

#include "EdgeDrawing.h"
#include "ViewFit.h"

#include <quorvel/Color.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::render {

class WorkerPool;

// A line in picture pixels (x right, y down from the picture's top left
// corner), its colour not premultiplied, red in the lowest byte. Its band
// holds the points at distance t along it from a and s across it (to the
// left of its direction, x towards y) with |s| <= reach and
// s·startCut < t <= length + s·endCut: ends cut square when the cuts are
// 0, else along a mitre.
struct PixelLine {
  float ax, ay, bx, by;
  float reach; // half its width plus half a pixel; 0: the line draws nothing
  std::uint32_t rgba;
  float startCut, endCut; // at most MITRE_CUT either way
};
constexpr float MITRE_CUT = 4;

// Adds line over the width x height premultiplied float pixels (red, green,
// blue, alpha from 0 to 1, row by row from the top) whose top left one is
// picture pixel (left, top).
void drawPixelLine(const PixelLine& line, int left, int top, int width, int height, float* rgba);

class LineLayer {
public:
  // The lines of edges in the picture whose view is view, pixelsPerUnitX and
  // pixelsPerUnitY picture pixels a scene unit, over background. A segment
  // that is not finite, has no length or no positive width draws nothing.
  LineLayer(const EdgeDrawing& edges, const PlaneBox& view, double pixelsPerUnitX,
            double pixelsPerUnitY, Color background);

  // Draws the lines chosen names (indices into edges.lines, in order)
  // over the background in the width x height window whose top left pixel is
  // (left, top), and puts the result beneath the premultiplied pixels given
  // (rows of rowBytes bytes from the top). The window's strips of rows are
  // drawn on pool's threads when pool is given, else on the caller's.
  void underlay(int left, int top, int width, int height, const std::vector<std::uint32_t>& chosen,
                std::uint8_t* pixels, std::size_t rowBytes, WorkerPool* pool) const;

private:
  void underlayStrip(int left, int top, int width, int height,
                     const std::vector<std::uint32_t>& chosen, std::uint8_t* pixels,
                     std::size_t rowBytes) const;

  // Appends the pieces of the curve through points, placed by x and y.
  template <typename X, typename Y>
  void addCurve(const std::vector<ScenePoint>& points, const X& x, const Y& y, float reach,
                std::uint32_t rgba);

  std::vector<PixelLine> pieces;                 // the segments of every line, line by line
  std::vector<std::uint32_t> firstPiece;         // of each line, and the count of pieces last
  float background[4];                           // premultiplied, 0 to 1
  std::vector<std::array<float, 2>> curvePixels; // addCurve's scratch
};

// The area the lines' bands cover (each line's length in pixels times its
// width plus one), over the width x height picture's area.
double lineCover(const std::vector<EdgeLine>& lines, double pixelsPerUnit, int width, int height);

// EdgeRaster::AUTO draws a picture's lines with a LineLayer when their
// lineCover is at least CPU_LINES_COVER, else with OpenGL beside the nodes.
// The layer costs a few nanoseconds per pixel of the picture on top of its
// lines' own pixels; llvmpipe's coverage shader costs several times more
// per fragment than the layer per pixel, so the layer pays from about a
// third of the picture covered (measured at 2000 x 2000: 10^5 random long
// edges, 2.5 s against 0.6 s; 10^5 short grid edges covering about half the
// picture, 0.40 s either way).
constexpr double CPU_LINES_COVER = 0.5;

} // namespace qvl::render

#endif
