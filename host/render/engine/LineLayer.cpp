// SPDX-License-Identifier: Apache-2.0
#include "LineLayer.h"

#include "DensityLayer.h"
#include "ScanAxes.h"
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
  const float r = k.reach * (1 + std::max(std::fabs(k.startCut), std::fabs(k.endCut))) + 1;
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
// centre, and the distances t along the line and s across it of its pixels
// step by ui and by ni a pixel.
void drawPixelLine(const PixelLine& k, int left, int top, int width, int height, float* rgba) {
  const double dx = double(k.bx) - k.ax, dy = double(k.by) - k.ay;
  const double length = std::hypot(dx, dy);
  const double reach = k.reach;
  if (!(length > 0) || !(reach > 0) || !std::isfinite(length) || !std::isfinite(reach))
    return;
  const double ux = dx / length, uy = dy / length;
  const ScanAxes axes = ScanAxes::of(k.ax, k.ay, ux, uy, left, top, width, height);
  const auto& [steep, ao, ai, uo, ui, slope, oBase, oEnd, iBase, iEnd] = axes;
  const double halfSpan = reach / std::fabs(uo);
  const std::size_t oStride = 4 * (steep ? std::size_t(width) : 1);
  const std::size_t iStride = 4 * (steep ? 1 : std::size_t(width));
  // n: across, to the left; the band's extent along o: its corners'.
  const double nx = -uy, ny = ux;
  const double no = steep ? ny : nx, ni = steep ? nx : ny;
  const double startCut = std::clamp<double>(k.startCut, -MITRE_CUT, MITRE_CUT);
  const double endCut = std::clamp<double>(k.endCut, -MITRE_CUT, MITRE_CUT);
  double oLow = INFINITY, oHigh = -INFINITY;
  for (const double s : {-reach, reach})
    for (const double t : {s * startCut, length + s * endCut}) {
      const double o = ao + uo * t + no * s;
      oLow = std::min(oLow, o);
      oHigh = std::max(oHigh, o);
    }
  // And of that, where its middle lies within halfSpan of the window's i.
  axes.narrowToWindow(oLow, oHigh, halfSpan);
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
    double t = (po - ao) * uo + (iFirst + 0.5 - ai) * ui;
    double s = (po - ao) * no + (iFirst + 0.5 - ai) * ni;
    float* pixel = rgba + std::size_t(o - oBase) * oStride + std::size_t(iFirst - iBase) * iStride;
    for (int i = iFirst; i <= iLast; ++i, t += ui, s += ni, pixel += iStride) {
      // Past a bend's cut the next piece's, so that none is counted twice.
      if (t <= s * startCut || t > length + s * endCut)
        continue;
      const float coverage = std::min(float(reach - std::fabs(s)), cap);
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

LineLayer::LineLayer(const EdgeDrawing& edges, const PlaneBox& view, double pixelsPerUnitX,
                     double pixelsPerUnitY, Color backgroundColor) {
  pieces.reserve(edges.lines.size() + edges.bends.size());
  firstPiece.reserve(edges.lines.size() + 1);
  const auto x = [&](double sceneX) { return float((sceneX - view.min.x) * pixelsPerUnitX); };
  const auto y = [&](double sceneY) { return float((view.max.y - sceneY) * pixelsPerUnitY); };
  std::vector<ScenePoint> points;
  for (const EdgeLine& line : edges.lines) {
    assert(pieces.size() < UINT32_MAX && "pieces are numbered in 32 bits");
    firstPiece.push_back(std::uint32_t(pieces.size()));
    const Color& c = line.color;
    const std::uint32_t rgba = std::uint32_t(c.getR()) | std::uint32_t(c.getG()) << 8 |
                               std::uint32_t(c.getB()) << 16 | std::uint32_t(c.getA()) << 24;
    const float reach = line.width > 0 && std::isfinite(line.width) ? line.width / 2 + 0.5f : 0;
    if (line.bendCount == 0) {
      pieces.push_back({x(line.segment.from[0]), y(line.segment.from[1]), x(line.segment.to[0]),
                        y(line.segment.to[1]), reach, rgba, 0, 0});
      continue;
    }
    edges.pointsOf(line, points);
    addCurve(points, x, y, reach, rgba);
  }
  firstPiece.push_back(std::uint32_t(pieces.size()));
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

template <typename X, typename Y>
void LineLayer::addCurve(const std::vector<ScenePoint>& points, const X& x, const Y& y, float reach,
                         std::uint32_t rgba) {
  // Its points in pixels, repeats dropped.
  std::vector<std::array<float, 2>>& at = curvePixels;
  at.clear();
  for (const ScenePoint& p : points) {
    const std::array<float, 2> q = {x(p[0]), y(p[1])};
    if (at.empty() || q != at.back())
      at.push_back(q);
  }
  const std::size_t first = pieces.size();
  for (std::size_t i = 0; i + 1 < at.size(); ++i)
    pieces.push_back({at[i][0], at[i][1], at[i + 1][0], at[i + 1][1], reach, rgba, 0, 0});
  // Each bend cut along the bisector m of its two directions: t <= length +
  // s·endCut before it, s·startCut <= t after it (see PixelLine).
  for (std::size_t i = first; i + 1 < pieces.size(); ++i) {
    PixelLine &in = pieces[i], &out = pieces[i + 1];
    const double ix = in.bx - in.ax, iy = in.by - in.ay, il = std::hypot(ix, iy);
    const double ox = out.bx - out.ax, oy = out.by - out.ay, ol = std::hypot(ox, oy);
    const double mx = ix / il + ox / ol, my = iy / il + oy / ol;
    // u·m, the same for both, and n·m of each (n = (-uy, ux)).
    const double along = (ix * mx + iy * my) / il;
    if (!(along > 1e-6))
      continue; // turned straight back: square ends
    in.endCut =
        float(std::clamp((iy * mx - ix * my) / il / along, -double(MITRE_CUT), double(MITRE_CUT)));
    out.startCut =
        float(std::clamp((oy * mx - ox * my) / ol / along, -double(MITRE_CUT), double(MITRE_CUT)));
  }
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
    assert(i + 1 < firstPiece.size() && "a chosen line is one of the layer's");
    for (std::uint32_t p = firstPiece[i]; p < firstPiece[i + 1]; ++p)
      if (reaches(pieces[p], left, top, width, height))
        drawPixelLine(pieces[p], left, top, width, height, strip.data());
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
