// SPDX-License-Identifier: Apache-2.0
#include "LineLayer.h"

#include "DensityLayer.h"
#include "WorkerPool.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qvl::render {

namespace {

// Rows of a window drawn as one task: few enough that a strip's floats stay
// in the cache, enough that each line costs its set-up rarely.
constexpr int STRIP = 64;

float channel(std::uint32_t rgba, int c) {
  return float((rgba >> (8 * c)) & 0xFF) / 255.f;
}

std::uint8_t toByte(float v) {
  return std::uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

// The window's pixels a line's band may reach, widened by a pixel:
// whether the line can touch the window at all.
bool reaches(const PixelLine& k, int left, int top, int width, int height) {
  const float r = k.reach + 1;
  return k.reach > 0 && std::min(k.ay, k.by) - r < float(top + height) &&
         std::max(k.ay, k.by) + r > float(top) && std::min(k.ax, k.bx) - r < float(left + width) &&
         std::max(k.ax, k.bx) + r > float(left);
}

// The first pixel from lo whose centre lies at v or after it, and the last
// before hi whose centre lies at v or before it (lo, or hi - 1, when v lies
// beyond; past them when none does).
int firstCentreFrom(double v, int lo, int hi) {
  return int(std::clamp(std::ceil(v - 0.5), double(lo), double(hi)));
}
int lastCentreTo(double v, int lo, int hi) {
  return int(std::clamp(std::floor(v - 0.5), double(lo) - 1, double(hi) - 1));
}

} // namespace

// The band is scanned a line of pixels at a time across its longer
// direction: rows for a steep line, columns for a flat one (axis o the
// lines are taken along, i across them), so each line of pixels holds about
// W + 1 of them. On the line of pixels at o, the band's middle lies at
// centre, and a pixel at i lies |i - centre|·|uo| from it; its distance t
// along the line from a keeps it within the ends.
void drawPixelLine(const PixelLine& k, int left, int top, int width, int height, float* rgba) {
  const double dx = double(k.bx) - k.ax, dy = double(k.by) - k.ay;
  const double length = std::hypot(dx, dy);
  const double reach = k.reach;
  if (!(length > 0) || !(reach > 0) || !std::isfinite(length) || !std::isfinite(reach))
    return;
  const double ux = dx / length, uy = dy / length;
  const bool steep = std::fabs(uy) >= std::fabs(ux);
  const double ao = steep ? k.ay : k.ax, ai = steep ? k.ax : k.ay;
  const double uo = steep ? uy : ux, ui = steep ? ux : uy;
  const double across = std::fabs(uo), slope = ui / uo, halfSpan = reach / across;
  const int oBase = steep ? top : left, iBase = steep ? left : top;
  const int oEnd = oBase + (steep ? height : width), iEnd = iBase + (steep ? width : height);
  const std::size_t oStride = 4 * (steep ? std::size_t(width) : 1);
  const std::size_t iStride = 4 * (steep ? 1 : std::size_t(width));
  // The band's extent along o: its ends' o, and its corners reach·|ui| beyond.
  const double bo = ao + uo * length, corner = reach * std::fabs(ui);
  double oLow = std::min(ao, bo) - corner, oHigh = std::max(ao, bo) + corner;
  // And of that, where its middle lies within halfSpan of the window's i.
  if (std::fabs(slope) > 1e-12) {
    double o1 = ao + (iBase - halfSpan - 1 - ai) / slope;
    double o2 = ao + (iEnd + halfSpan + 1 - ai) / slope;
    if (o1 > o2)
      std::swap(o1, o2);
    oLow = std::max(oLow, o1);
    oHigh = std::min(oHigh, o2);
  }
  const int oFirst = firstCentreFrom(oLow, oBase, oEnd);
  const int oLast = lastCentreTo(oHigh, oBase, oEnd);
  const float cap = float(std::min(1.0, 2 * reach - 1));
  const float alpha = channel(k.rgba, 3);
  const float colour[3] = {channel(k.rgba, 0), channel(k.rgba, 1), channel(k.rgba, 2)};
  for (int o = oFirst; o <= oLast; ++o) {
    const double po = o + 0.5;
    const double centre = ai + (po - ao) * slope;
    const int iFirst = firstCentreFrom(centre - halfSpan, iBase, iEnd);
    const int iLast = lastCentreTo(centre + halfSpan, iBase, iEnd);
    if (iFirst > iLast)
      continue;
    // t of the first pixel, stepping by ui a pixel.
    double t = (po - ao) * uo + (iFirst + 0.5 - ai) * ui;
    double offset = iFirst + 0.5 - centre;
    float* pixel = rgba + std::size_t(o - oBase) * oStride + std::size_t(iFirst - iBase) * iStride;
    for (int i = iFirst; i <= iLast; ++i, t += ui, offset += 1, pixel += iStride) {
      if (t < 0 || t > length)
        continue;
      const float coverage = std::min(float(reach - std::fabs(offset) * across), cap);
      if (!(coverage > 0))
        continue;
      const float a = alpha * coverage;
      pixel[0] += a * (colour[0] - pixel[0]);
      pixel[1] += a * (colour[1] - pixel[1]);
      pixel[2] += a * (colour[2] - pixel[2]);
      pixel[3] += a * (1 - pixel[3]);
    }
  }
}

LineLayer::LineLayer(const std::vector<EdgeLine>& edgeLines, const ViewBox& view,
                     double pixelsPerUnitX, double pixelsPerUnitY, Color backgroundColor) {
  lines.reserve(edgeLines.size());
  for (const EdgeLine& line : edgeLines) {
    const Color& c = line.color;
    const std::uint32_t rgba = std::uint32_t(c.getR()) | std::uint32_t(c.getG()) << 8 |
                               std::uint32_t(c.getB()) << 16 | std::uint32_t(c.getA()) << 24;
    const float reach = line.width > 0 && std::isfinite(line.width) ? line.width / 2 + 0.5f : 0;
    lines.push_back({float((line.segment.from[0] - view.left) * pixelsPerUnitX),
                     float((view.top - line.segment.from[1]) * pixelsPerUnitY),
                     float((line.segment.to[0] - view.left) * pixelsPerUnitX),
                     float((view.top - line.segment.to[1]) * pixelsPerUnitY), reach, rgba});
  }
  const float a = backgroundColor.getA() / 255.f;
  background[0] = backgroundColor.getR() / 255.f * a;
  background[1] = backgroundColor.getG() / 255.f * a;
  background[2] = backgroundColor.getB() / 255.f * a;
  background[3] = a;
}

double lineCover(const std::vector<EdgeLine>& lines, double pixelsPerUnit, int width, int height) {
  double area = 0;
  for (const EdgeLine& line : lines)
    if (line.width > 0 && std::isfinite(line.width))
      area += std::hypot(line.segment.to[0] - line.segment.from[0],
                         line.segment.to[1] - line.segment.from[1]) *
              pixelsPerUnit * (line.width + 1.0);
  return area / (double(width) * double(height));
}

void LineLayer::underlay(int left, int top, int width, int height,
                         const std::vector<std::uint32_t>& chosen, std::uint8_t* pixels,
                         std::size_t rowBytes, WorkerPool* pool) const {
  const std::size_t strips = std::size_t((height + STRIP - 1) / STRIP);
  const auto strip = [&](std::size_t s) {
    const int rows = std::min(STRIP, height - int(s) * STRIP);
    underlayStrip(left, top + int(s) * STRIP, width, rows, chosen,
                  pixels + s * std::size_t(STRIP) * rowBytes, rowBytes);
  };
  if (pool != nullptr && strips > 1) {
    pool->run(strips, strip);
  } else {
    for (std::size_t s = 0; s < strips; ++s)
      strip(s);
  }
}

void LineLayer::underlayStrip(int left, int top, int width, int height,
                              const std::vector<std::uint32_t>& chosen, std::uint8_t* pixels,
                              std::size_t rowBytes) const {
  // Each thread keeps its strip's floats between strips.
  thread_local std::vector<float> strip;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  strip.resize(4 * count);
  for (std::size_t p = 0; p < count; ++p)
    std::copy_n(background, 4, &strip[4 * p]);
  for (const std::uint32_t i : chosen) {
    assert(i < lines.size() && "a chosen line is one of the layer's");
    const PixelLine& k = lines[i];
    if (reaches(k, left, top, width, height))
      drawPixelLine(k, left, top, width, height, strip.data());
  }
  for (int row = 0; row < height; ++row) {
    std::uint8_t* line = pixels + std::size_t(row) * rowBytes;
    const float* beneath = &strip[std::size_t(row) * std::size_t(width) * 4];
    for (int x = 0; x < width; ++x, line += 4, beneath += 4) {
      const std::uint8_t under[4] = {toByte(beneath[0]), toByte(beneath[1]), toByte(beneath[2]),
                                     toByte(beneath[3])};
      compositeOver(line, under);
    }
  }
}

} // namespace qvl::render
