// SPDX-License-Identifier: Apache-2.0
// The density layer of a picture too full for lines: every edge, and every
// node too small to draw, adds its anti-aliased coverage (not blended) to a
// per-pixel count, and the counts are shaded through a colour ramp, by the
// rank of their value among the whole picture's (histogram equalisation), by
// their logarithm or linearly. The shading depends only on the whole
// picture, never on the part of it drawn: a tile, a region and the whole
// picture give the same pixel the same colour.
#ifndef QUORVEL_RENDER_DENSITYLAYER_H
#define QUORVEL_RENDER_DENSITYLAYER_H

#include "DrawOptions.h"

#include <quorvel/Color.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::render {

// A straight band of ink in picture pixels (x right, y down, from the
// picture's top left corner): the segment from a to b, width pixels wide,
// with round caps. A point (a == b) is a disc width pixels across.
struct InkSegment {
  double ax, ay, bx, by;
  double width;
};

// The segments a picture's density is counted from. A pixel's count is the
// sum over the segments of their coverage of it, each segment adding its
// length times its width in all, spread over the pixels it crosses as a
// line anti-aliased across its longer direction is (see addStroke); a point
// adds its disc's area on a square as wide. Added in the order of the
// segments, so each pixel's count is the same float whatever the window it
// is counted in.
class DensityField {
public:
  DensityField() = default;
  explicit DensityField(const std::vector<InkSegment>& segments);

  // Room for count more segments.
  void reserve(std::size_t count);
  // Appends s; one that is not finite or has no width adds nothing.
  void add(const InkSegment& s);

  // Adds the counts of the width x height pixels whose top left one is
  // (left, top) to out, row by row from the top, width floats a row.
  void accumulate(int left, int top, int width, int height, float* out) const;
  // The same, of the segments candidates names (by index, in order) alone:
  // those that may reach the window, as strokesByStrip finds them.
  void accumulate(int left, int top, int width, int height, float* out,
                  const std::vector<std::uint32_t>& candidates) const;
  // For each strip of strip rows of a picture height rows high, from the
  // top, the indices of the segments that may reach it, in order.
  std::vector<std::vector<std::uint32_t>> strokesByStrip(int strip, int height) const;

  // The same segments at scale times the size (coordinates and widths).
  DensityField scaled(double scale) const;

  std::size_t size() const { return strokes.size(); }

private:
  // A segment as counting reads it.
  struct Stroke {
    double ax, ay, ux, uy, length, width; // length > 0
  };
  static Stroke strokeOf(const InkSegment& s);
  static void addStroke(const Stroke& k, int left, int top, int width, int height, float* out);
  // Appends k and the bounds of the pixels it reaches.
  void append(const Stroke& k);

  std::vector<Stroke> strokes;              // of the finite segments, in order
  std::vector<std::array<float, 4>> bounds; // of each stroke's pixels, widened: x, y, x, y
};

// The colours of a picture's counts, from a sample of its counts: the whole
// picture's, or (for a picture too large to hold) the whole picture counted
// at a smaller scale. A count of 0 is the background.
class DensityShading {
public:
  // ramp: at least 2 colours, lowest count first. sample: counts of the
  // whole picture; sampleScale: its pixels' size over the picture's (1, or
  // more for a coarser sample, whose counts are then taken per picture
  // pixel).
  DensityShading(const float* sample, std::size_t sampleCount, double sampleScale,
                 DensityShade shade, const std::vector<Color>& ramp, Color background);

  // The premultiplied red, green, blue and alpha of a pixel of this count:
  // the ramp's colour over the background.
  std::array<std::uint8_t, 4> colorOf(float count) const;

  // Writes the colour of each of count counts, 4 bytes each.
  void shade(const float* counts, std::size_t count, std::uint8_t* rgba) const;

private:
  // Where count lies between the lowest and the highest, from 0 to 1.
  double levelOf(float count) const;

  static constexpr std::size_t BINS = 4096; // of log(1 + count), for eq-hist
  static constexpr std::size_t LEVELS = 256;
  DensityShade shade_;
  double highest = 0;       // the sample's highest count, per picture pixel
  double logHighest = 0;    // log1p(highest)
  std::vector<double> rank; // eq-hist: the level of each bin
  std::array<std::array<std::uint8_t, 4>, LEVELS> colors{};
  std::array<std::uint8_t, 4> backgroundColor{};
};

// The density layer of one picture: its field, its shading and, when the
// picture has at most HELD_PIXELS pixels, the whole picture's counts, each
// counted once; a larger picture is shaded from a sample of at most that
// many pixels and each window is counted when it is asked for. Counting is
// spread over the cores this process may use. Read only once made, so any
// thread may ask for windows.
class DensityPicture {
public:
  static constexpr std::size_t HELD_PIXELS = std::size_t(1) << 24;

  DensityPicture(DensityField field, int width, int height, const DensityOptions& options,
                 Color background);

  // Puts the density colour of the width x height pixels whose top left one
  // is (left, top) beneath the premultiplied pixels given, rows of rowBytes
  // bytes from the top. scratch: the caller's, reused between calls.
  void underlay(int left, int top, int width, int height, std::uint8_t* pixels,
                std::size_t rowBytes, std::vector<float>& scratch) const;

private:
  DensityField field;
  int width, height;
  std::vector<float> counts; // the whole picture's, row by row, or empty
  DensityShading shading;
};

// The default ramp: light yellow through green and blue to dark violet
// (viridis, reversed), which reads on a light background and a dark one.
std::vector<Color> defaultDensityColors();

// The ink a picture would need over its area: the sum of the edges' lengths
// in pixels times their widths, plus the nodes' areas in pixels, over
// width x height. auto draws a density picture past DENSITY_INK_RATIO, for
// a graph of at least DENSITY_LEAST_EDGES edges.
constexpr double DENSITY_INK_RATIO = 4;
constexpr std::size_t DENSITY_LEAST_EDGES = 10000;

// Combines a premultiplied pixel over a premultiplied pixel beneath it.
inline void compositeOver(std::uint8_t* over, const std::uint8_t* beneath) {
  const unsigned keep = 255u - over[3];
  for (int c = 0; c < 4; ++c)
    over[c] = std::uint8_t(over[c] + (beneath[c] * keep + 127) / 255);
}

} // namespace qvl::render

#endif
