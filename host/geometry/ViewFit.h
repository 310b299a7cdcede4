// SPDX-License-Identifier: Apache-2.0
// The render host's camera: an orthographic view, y up, that fits the
// bounding rectangle of every node with a small margin and keeps the image's
// aspect ratio (the rectangle is centred, the spare room split evenly).
#ifndef QUORVEL_RENDER_VIEWFIT_H
#define QUORVEL_RENDER_VIEWFIT_H

#include "Plane.h"

namespace qvl::render {

// A rectangle of the scene; empty until a point is included.
struct Extent {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool empty = true;

  void include(double x, double y);
};

// The fraction of the larger side left free on each side of the scene.
constexpr double VIEW_MARGIN = 0.05;

// The view of extent in a width x height image, as glOrtho's window: left
// and bottom its min, right and top its max. An empty extent views the
// square [-1, 1]²; a flat one (zero width or height) takes the other side's
// length, or 1 when both are zero.
PlaneBox fitView(const Extent& extent, int width, int height, double margin = VIEW_MARGIN);

} // namespace qvl::render

#endif
