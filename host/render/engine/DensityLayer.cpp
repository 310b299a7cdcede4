// SPDX-License-Identifier: Apache-2.0
#include "DensityLayer.h"

#include "Cores.h"
#include "Progress.h"
#include "ScanAxes.h"
#include "WorkerPool.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>

namespace qvl::render {

namespace {

bool isFinite(const InkSegment& s) {
  return std::isfinite(s.ax) && std::isfinite(s.ay) && std::isfinite(s.bx) && std::isfinite(s.by) &&
         std::isfinite(s.width) && s.width > 0;
}

// The smallest whole number at least v, and the largest at most v, clamped
// to [lo, hi] (without a call to the C library, which plain x86-64 makes).
inline int ceilWithin(double v, int lo, int hi) {
  if (!(v > lo))
    return lo;
  if (v >= hi)
    return hi;
  const int whole = int(v);
  return whole + (double(whole) < v);
}
inline int floorWithin(double v, int lo, int hi) {
  if (!(v < hi))
    return hi;
  if (v <= lo)
    return lo;
  const int whole = int(v);
  return whole - (double(whole) > v);
}

} // namespace

DensityField::Stroke DensityField::strokeOf(const InkSegment& s) {
  double ax = s.ax, ay = s.ay, bx = s.bx, by = s.by, width = s.width;
  if (ax == bx && ay == by) {
    // A point: a square as wide as the disc, its area the disc's.
    ax -= width / 2;
    bx += width / 2;
    width *= M_PI / 4;
  }
  const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
  return {ax, ay, dx / length, dy / length, length, width};
}

void DensityField::append(const Stroke& k) {
  strokes.push_back(k);
  // A line's pixels lie within (W + 1) / 2 of the centre, W at most sqrt(2)
  // times the width; a pixel more, so that rounding to float drops none.
  const double reach = (std::max(k.width, 1.0) * M_SQRT2 + 1) / 2 + 2;
  const double bx = k.ax + k.ux * k.length, by = k.ay + k.uy * k.length;
  bounds.push_back({float(std::min(k.ax, bx) - reach), float(std::min(k.ay, by) - reach),
                    float(std::max(k.ax, bx) + reach), float(std::max(k.ay, by) + reach)});
}

// Adds the coverage of k to the window's pixels it reaches, a line of
// pixels at a time across its longer direction: rows for a steep stroke,
// columns for a flat one. On each line the stroke is as wide as W = width
// / |uo| pixels; a pixel at distance d of its centre along the line takes
// clamp((W + 1) / 2 - d, 0, 1) (for W < 1, W clamp(1 - d, 0, 1)), so that
// each line's pixels add up to W wherever the centre falls between pixel
// centres, and the lines of a stroke to its length times its width (the
// end lines take the share of them the stroke reaches). Each pixel's
// coverage is computed from its own centre alone, the same in any window.
void DensityField::addStroke(const Stroke& k, int left, int top, int width, int height,
                             float* out) {
  const ScanAxes axes = ScanAxes::of(k.ax, k.ay, k.ux, k.uy, left, top, width, height);
  const auto& [steep, ao, ai, uo, ui, slope, oBase, oEnd, iBase, iEnd] = axes;
  const double across = std::fabs(uo);
  const std::size_t oStride = steep ? std::size_t(width) : 1;
  const std::size_t iStride = steep ? 1 : std::size_t(width);
  const double lineWidth = k.width / across;
  const bool thin = lineWidth < 1;
  const double plateau = thin ? 1 : (lineWidth + 1) / 2; // coverage: clamp(plateau - d, 0, 1)
  const float scale = float(thin ? lineWidth : 1);
  // The stroke's lines, and of them those that meet the window.
  const double bo = ao + uo * k.length;
  const double oLow = std::min(ao, bo), oHigh = std::max(ao, bo);
  double oFrom = oLow, oTo = oHigh;
  axes.narrowToWindow(oFrom, oTo, plateau);
  const double firstLine = std::max(double(oBase), std::floor(oFrom));
  const double endLine = std::min(double(oEnd), std::ceil(oTo));
  for (int o = int(firstLine); o < int(endLine); ++o) {
    // The share of the line's unit of o that the stroke spans.
    const double share = std::min(o + 1.0, oHigh) - std::max(double(o), oLow);
    if (!(share > 0))
      continue;
    const double centre = ai + (o + 0.5 - ao) * slope; // the stroke's i on this line
    const int first = ceilWithin(centre - plateau - 0.5, iBase, iEnd);
    const int last = floorWithin(centre + plateau - 0.5, iBase - 1, iEnd - 1);
    const float weight = scale * float(std::min(share, 1.0));
    float* pixel = out + std::size_t(o - oBase) * oStride + std::size_t(first - iBase) * iStride;
    double ci = first + 0.5; // pixel centres step by exactly 1
    for (int i = first; i <= last; ++i, ci += 1, pixel += iStride)
      *pixel += weight * float(std::clamp(plateau - std::fabs(ci - centre), 0.0, 1.0));
  }
}

namespace {

std::array<std::uint8_t, 4> premultiplied(const Color& c) {
  const unsigned a = c.getA();
  return {std::uint8_t((c.getR() * a + 127) / 255), std::uint8_t((c.getG() * a + 127) / 255),
          std::uint8_t((c.getB() * a + 127) / 255), std::uint8_t(a)};
}

// The ramp's colour at level (0 to 1), its stops evenly spaced.
Color rampAt(const std::vector<Color>& ramp, double level) {
  assert(ramp.size() >= 2 && "a ramp has two colours at least");
  const double at = std::clamp(level, 0.0, 1.0) * double(ramp.size() - 1);
  const size_t stop = std::min(size_t(at), ramp.size() - 2);
  const double f = at - double(stop);
  const Color &a = ramp[stop], &b = ramp[stop + 1];
  const auto mix = [f](unsigned char p, unsigned char q) {
    return static_cast<unsigned char>(std::lround(p + (q - p) * f));
  };
  return Color(mix(a.getR(), b.getR()), mix(a.getG(), b.getG()), mix(a.getB(), b.getB()),
               mix(a.getA(), b.getA()));
}

// The counts of a width x height picture of field, counted in strips of
// rows on every core.
// The counts of a width x height picture of field, counted in strips of
// rows on every core, with a progress line on a terminal.
std::vector<float> countPicture(const DensityField& field, int width, int height) {
  std::vector<float> counts(std::size_t(width) * std::size_t(height), 0.f);
  constexpr int STRIP = 64;
  const std::vector<std::vector<std::uint32_t>> byStrip = field.strokesByStrip(STRIP, height);
  const unsigned helpers = unsigned(std::min<std::size_t>(availableCores(), byStrip.size())) - 1;
  Progress progress("counting", field.size());
  std::mutex progressing;
  std::size_t stripsDone = 0;
  WorkerPool pool(helpers);
  pool.run(byStrip.size(), [&](std::size_t strip) {
    const int top = int(strip) * STRIP, rows = std::min(STRIP, height - top);
    field.accumulate(0, top, width, rows, &counts[std::size_t(top) * std::size_t(width)],
                     byStrip[strip]);
    const std::lock_guard lock(progressing);
    progress.update(field.size() * ++stripsDone / byStrip.size());
  });
  return counts;
}

// The sample a picture too large to hold is shaded from: the picture at a
// scale whose pixels number at most DensityPicture::HELD_PIXELS.
struct CoarseSample {
  std::vector<float> counts;
  double pixelSize; // of the sample's pixels, in picture pixels
};

CoarseSample coarseSample(const DensityField& field, int width, int height) {
  const double scale =
      std::sqrt(double(DensityPicture::HELD_PIXELS) / (double(width) * double(height)));
  const int sampleWidth = std::max(1, int(std::floor(width * scale)));
  const int sampleHeight = std::max(1, int(std::floor(height * scale)));
  return {countPicture(field.scaled(scale), sampleWidth, sampleHeight), 1 / scale};
}

std::vector<Color> rampOf(const DensityOptions& options) {
  return options.colors.size() >= 2 ? options.colors : defaultDensityColors();
}

DensityShading shadingOf(const std::vector<float>& counts, double pixelSize,
                         const DensityOptions& options, Color background) {
  return DensityShading(counts.data(), counts.size(), pixelSize, options.shade, rampOf(options),
                        background);
}

} // namespace

DensityField::DensityField(const std::vector<InkSegment>& segments) {
  reserve(segments.size());
  for (const InkSegment& s : segments)
    add(s);
}

void DensityField::reserve(std::size_t count) {
  strokes.reserve(strokes.size() + count);
  bounds.reserve(bounds.size() + count);
}

void DensityField::add(const InkSegment& s) {
  if (isFinite(s))
    append(strokeOf(s));
}

void DensityField::accumulate(int left, int top, int width, int height, float* out) const {
  const float bottom = float(top + height), right = float(left + width);
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const std::array<float, 4>& b = bounds[i];
    if (!(b[3] < float(top) || b[1] > bottom || b[2] < float(left) || b[0] > right))
      addStroke(strokes[i], left, top, width, height, out);
  }
}

void DensityField::accumulate(int left, int top, int width, int height, float* out,
                              const std::vector<std::uint32_t>& candidates) const {
  for (const std::uint32_t i : candidates)
    addStroke(strokes[i], left, top, width, height, out);
}

std::vector<std::vector<std::uint32_t>> DensityField::strokesByStrip(int strip, int height) const {
  const std::size_t strips = std::size_t((height + strip - 1) / strip);
  std::vector<std::vector<std::uint32_t>> byStrip(strips);
  const auto stripOf = [&](float y) {
    return std::size_t(std::clamp(std::floor(double(y) / strip), 0.0, double(strips - 1)));
  };
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const std::array<float, 4>& b = bounds[i];
    if (b[3] < 0 || b[1] > float(height))
      continue;
    for (std::size_t s = stripOf(b[1]), last = stripOf(b[3]); s <= last; ++s)
      byStrip[s].push_back(std::uint32_t(i));
  }
  return byStrip;
}

DensityField DensityField::scaled(double scale) const {
  DensityField smaller;
  smaller.reserve(strokes.size());
  for (const Stroke& k : strokes)
    smaller.append({k.ax * scale, k.ay * scale, k.ux, k.uy, k.length * scale, k.width * scale});
  return smaller;
}

DensityShading::DensityShading(const float* sample, std::size_t sampleCount, double sampleScale,
                               DensityShade shade, const std::vector<Color>& ramp, Color background)
    : shade_(shade) {
  // A coarse sample's pixel holds the counts of sampleScale² picture pixels.
  const double perPixel = 1 / (sampleScale * sampleScale);
  float most = 0;
  for (std::size_t i = 0; i < sampleCount; ++i)
    most = std::max(most, sample[i]);
  highest = most * perPixel;
  logHighest = std::log1p(highest);
  if (shade == DensityShade::EQ_HIST && highest > 0) {
    std::vector<std::size_t> bins(BINS, 0);
    std::size_t counted = 0;
    for (std::size_t i = 0; i < sampleCount; ++i)
      if (sample[i] > 0) {
        const double level = std::log1p(sample[i] * perPixel) / logHighest;
        ++bins[std::min(BINS - 1, std::size_t(level * BINS))];
        ++counted;
      }
    // A bin's level: the share of counted pixels in the bins below it and
    // in it, less the lowest bin's share, so that the lowest count is 0 and
    // the highest 1.
    rank.assign(BINS, 1);
    std::size_t below = 0, lowest = 0;
    for (std::size_t b = 0; b < BINS; ++b) {
      below += bins[b];
      if (lowest == 0)
        lowest = below;
      if (counted > lowest)
        rank[b] = double(below - lowest) / double(counted - lowest);
    }
  }
  backgroundColor = premultiplied(background);
  for (std::size_t level = 0; level < LEVELS; ++level) {
    colors[level] = premultiplied(rampAt(ramp, double(level) / double(LEVELS - 1)));
    compositeOver(colors[level].data(), backgroundColor.data());
  }
}

double DensityShading::levelOf(float count) const {
  if (highest <= 0)
    return 1;
  switch (shade_) {
  case DensityShade::LINEAR:
    return std::min(1.0, count / highest);
  case DensityShade::LOG:
    return std::min(1.0, std::log1p(count) / logHighest);
  case DensityShade::EQ_HIST:
    break;
  }
  const double level = std::log1p(double(count)) / logHighest;
  return rank[std::min(BINS - 1, std::size_t(level * BINS))];
}

std::array<std::uint8_t, 4> DensityShading::colorOf(float count) const {
  if (!(count > 0))
    return backgroundColor;
  return colors[std::size_t(std::lround(levelOf(count) * double(LEVELS - 1)))];
}

void DensityShading::shade(const float* counts, std::size_t count, std::uint8_t* rgba) const {
  for (std::size_t i = 0; i < count; ++i) {
    const std::array<std::uint8_t, 4> c = colorOf(counts[i]);
    std::copy(c.begin(), c.end(), rgba + 4 * i);
  }
}

DensityPicture::DensityPicture(DensityField fieldGiven, int width, int height,
                               const DensityOptions& options, Color background)
    : field(std::move(fieldGiven)), width(width), height(height),
      counts(std::size_t(width) * std::size_t(height) <= HELD_PIXELS
                 ? countPicture(field, width, height)
                 : std::vector<float>()),
      shading(counts.empty() ? [&] {
        const CoarseSample sample = coarseSample(field, width, height);
        return shadingOf(sample.counts, sample.pixelSize, options, background);
      }()
                             : shadingOf(counts, 1, options, background)) {}

void DensityPicture::underlay(int left, int top, int windowWidth, int windowHeight,
                              std::uint8_t* pixels, std::size_t rowBytes,
                              std::vector<float>& scratch) const {
  assert(left >= 0 && top >= 0 && left + windowWidth <= width && top + windowHeight <= height &&
         "a window lies within the picture");
  const float* rowCounts = nullptr;
  std::size_t countStride = std::size_t(width);
  if (counts.empty()) {
    scratch.assign(std::size_t(windowWidth) * std::size_t(windowHeight), 0.f);
    field.accumulate(left, top, windowWidth, windowHeight, scratch.data());
    rowCounts = scratch.data();
    countStride = std::size_t(windowWidth);
  } else {
    rowCounts = &counts[std::size_t(top) * std::size_t(width) + std::size_t(left)];
  }
  for (int row = 0; row < windowHeight; ++row) {
    std::uint8_t* const line = pixels + std::size_t(row) * rowBytes;
    const float* const lineCounts = rowCounts + std::size_t(row) * countStride;
    for (int x = 0; x < windowWidth; ++x) {
      const std::array<std::uint8_t, 4> beneath = shading.colorOf(lineCounts[x]);
      compositeOver(line + 4 * std::size_t(x), beneath.data());
    }
  }
}

std::vector<Color> defaultDensityColors() {
  return {Color(0xfd, 0xe7, 0x25), Color(0x5e, 0xc9, 0x62), Color(0x21, 0x91, 0x8c),
          Color(0x3b, 0x52, 0x8b), Color(0x44, 0x01, 0x54)};
}

} // namespace qvl::render
