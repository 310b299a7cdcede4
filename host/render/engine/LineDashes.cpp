// SPDX-License-Identifier: Apache-2.0
#include "LineDashes.h"

#include "NodePlacement.h"

#include <algorithm>
#include <cmath>

namespace qvl::render {

namespace {

// The part [t0, t1] of the segment from a to b (t from 0 to 1) within box;
// false when none is.
bool clipToBox(PlanePoint a, PlanePoint b, const PlaneBox& box, double& t0, double& t1) {
  // Each axis narrows [t0, t1] to the stretch between the box's two sides on that axis; what is
  // left after both lies within the box. Both are written even when the result is false.
  t0 = 0;
  t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double from[2] = {a.x, a.y};
  const double low[2] = {box.min.x, box.min.y}, high[2] = {box.max.x, box.max.y};
  for (int axis = 0; axis < 2; ++axis) {
    // A segment parallel to these sides never crosses them and would divide by zero: it lies
    // wholly outside, or this axis sets no limit.
    if (d[axis] == 0) {
      if (from[axis] < low[axis] || from[axis] > high[axis])
        return false;
      continue;
    }
    double enter = (low[axis] - from[axis]) / d[axis], leave = (high[axis] - from[axis]) / d[axis];
    // A segment running towards smaller coordinates meets the high side first.
    if (enter > leave)
      std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
  }
  return t0 <= t1;
}

PlanePoint along(PlanePoint a, PlanePoint b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

} // namespace

std::span<const double> dashArrayOf(LineStyle style) {
  // Static, because the returned span only points at the array and must outlive the call.
  static constexpr double DASHED[] = {DASHED_PATTERN.on, DASHED_PATTERN.off};
  static constexpr double DOTTED[] = {DOTTED_PATTERN.on, DOTTED_PATTERN.off};
  switch (style) {
  case LineStyle::DASHED:
    return DASHED;
  case LineStyle::DOTTED:
    return DOTTED;
  case LineStyle::SOLID:
    break;
  }
  return {};
}

std::optional<DashPattern> dashPatternOf(LineStyle style) {
  const std::span<const double> dashes = dashArrayOf(style);
  if (dashes.empty())
    return std::nullopt;
  return DashPattern{dashes[0], dashes[1]};
}

void forEachDash(std::span<const PlanePoint> points, bool closed, DashPattern pattern,
                 double pixelsPerUnit, const PlaneBox& window,
                 const std::function<void(PlanePoint, PlanePoint)>& piece) {
  const double period = pattern.on + pattern.off;
  // Written as !(x > 0) so that NaN is turned away too.
  if (points.size() < 2 || !(period > 0) || !(pixelsPerUnit > 0))
    return;
  double phase = 0; // pixels into the pattern at the segment's start
  // A closed outline has one more segment, from the last point to the first, which the modulo
  // below reaches: 4 points give 4 segments, or 3 when open.
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const PlanePoint a = points[i], b = points[(i + 1) % points.size()];
    const double length = std::hypot(b.x - a.x, b.y - a.y) * pixelsPerUnit; // pixels
    // A repeated point would divide by zero below; skipping it leaves the phase as it is.
    if (!std::isfinite(length) || length == 0)
      continue;
    double t0 = 0, t1 = 1;
    if (clipToBox(a, b, window, t0, t1)) {
      const double start = t0 * length, end = t1 * length;
      // So far along that a dash is no longer a whole number of steps in
      // double precision: that stretch is drawn solid.
      constexpr double FARTHEST_DASH = 1e12;
      if ((end + phase) / period > FARTHEST_DASH) {
        piece(along(a, b, t0), along(a, b, t1));
        phase = 0;
        continue;
      }
      // The dashes k that start before the window's end and end after its start.
      for (double k = std::floor((start + phase) / period); k * period - phase < end; ++k) {
        // With 5 on, 2 off, phase 3 and a length of 20 all in the window, the dashes are 0 to 2, 4
        // to 9, 11 to 16 and 18 to 20.
        const double on = std::max(start, k * period - phase);
        const double off = std::min(end, k * period - phase + pattern.on);
        // The first k may have its dash wholly before start, when the window opens in a gap;
        // nothing is left of it then.
        if (off > on)
          piece(along(a, b, on / length), along(a, b, off / length));
      }
    }
    // Runs for segments outside the window too, so the dashes fall in the same places whatever the
    // window. In the example above (3 + 20) mod 7 = 2: the next segment draws the dash's last 3
    // pixels.
    phase = std::fmod(phase + length, period);
  }
}

void forEachStrokedOutline(const NodeStroke& stroke, const CoordList& coords, const Coord& layout,
                           const Coord& size, double rotation,
                           const std::function<void(std::span<const PlanePoint>)>& outline) {
  const std::vector<PlanePoint> unit = unitOutline(coords);
  // Reused for each outline, so the points handed to outline hold only until it returns.
  std::vector<PlanePoint> placed(unit.size());
  // Outline 0 is the border itself, left out when solid; a solid stroke without extra outlines
  // therefore makes no call.
  const unsigned first = stroke.style == LineStyle::SOLID ? 1 : 0;
  for (unsigned k = first; k <= stroke.extraOutlines; ++k) {
    const float grown = float(2 * OUTLINE_GAP * k);
    // copysign grows a negative size away from zero: -10 grown by 4 becomes -14, where plain
    // addition would shrink it to -6.
    const NodePlacement placement(layout,
                                  Coord(size.x() + std::copysign(grown, size.x()),
                                        size.y() + std::copysign(grown, size.y()), size.z()),
                                  rotation);
    std::transform(unit.begin(), unit.end(), placed.begin(),
                   [&](PlanePoint p) { return placement.toScene(p); });
    outline(placed);
  }
}

} // namespace qvl::render
