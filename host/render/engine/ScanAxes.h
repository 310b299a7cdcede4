// SPDX-License-Identifier: Apache-2.0
// The axes a straight line is scanned along in a window of pixels: a line
// of pixels at a time across the line's longer direction, rows for a steep
// line and columns for a flat one. Axis o is the one the lines of pixels
// are taken along (|uo| >= 1/sqrt(2)), i the one across them; the line's
// middle on the line of pixels at o lies at i = ai + (o - ao) * slope.
// Shared by the density layer's strokes and the CPU's edge lines, so both
// cut a line to a window the same way.
#ifndef QUORVEL_RENDER_SCANAXES_H
#define QUORVEL_RENDER_SCANAXES_H

#include <cmath>
#include <utility>

namespace qvl::render {

struct ScanAxes {
  bool steep;
  double ao, ai; // the line's start
  double uo, ui; // its unit direction
  double slope;  // ui / uo
  int oBase, oEnd, iBase, iEnd;

  // The axes of the line from (ax, ay) along the unit (ux, uy), in the
  // window of width x height pixels whose top left pixel is (left, top).
  static ScanAxes of(double ax, double ay, double ux, double uy, int left, int top, int width,
                     int height) {
    const bool steep = std::fabs(uy) >= std::fabs(ux);
    const int oBase = steep ? top : left, iBase = steep ? left : top;
    return {steep,           steep ? ay : ax,
            steep ? ax : ay, steep ? uy : ux,
            steep ? ux : uy, (steep ? ux : uy) / (steep ? uy : ux),
            oBase,           oBase + (steep ? height : width),
            iBase,           iBase + (steep ? width : height)};
  }

  // Narrows [low, high] along o to where the line's middle lies within
  // halfSpan, and a pixel more, of the window across; a line within 1e-12
  // of parallel to o is left whole.
  void narrowToWindow(double& low, double& high, double halfSpan) const {
    if (std::fabs(slope) > 1e-12) {
      double o1 = ao + (iBase - halfSpan - 1 - ai) / slope;
      double o2 = ao + (iEnd + halfSpan + 1 - ai) / slope;
      if (o1 > o2)
        std::swap(o1, o2);
      low = std::max(low, o1);
      high = std::min(high, o2);
    }
  }
};

} // namespace qvl::render

#endif
