// SPDX-License-Identifier: Apache-2.0
// The host's point and box of the plane, in double precision: scene units or
// pixels, as their user says. A box holds its corners, min <= max on each axis
// for a box made from points; a box with a coordinate that is not a number
// meets every box, so culling by boxes never drops what would be drawn.
// Beside them, the box of whole pixels (or texels) of a raster.
#ifndef QUORVEL_RENDER_PLANE_H
#define QUORVEL_RENDER_PLANE_H

#include <algorithm>

namespace qvl::render {

struct PlanePoint {
  double x = 0, y = 0;
};

struct PlaneBox {
  PlanePoint min, max;

  double width() const { return max.x - min.x; }
  double height() const { return max.y - min.y; }
  // Whether the two boxes share a point (their edges included).
  bool meets(const PlaneBox& other) const {
    return !(max.x < other.min.x || other.max.x < min.x || max.y < other.min.y ||
             other.max.y < min.y);
  }
  // Whether the two boxes share interior points (touching edges do not; a
  // coordinate that is not a number shares none).
  bool overlaps(const PlaneBox& other) const {
    return min.x < other.max.x && other.min.x < max.x && min.y < other.max.y && other.min.y < max.y;
  }
  // Whether other lies within this box, edges included.
  bool holds(const PlaneBox& other) const {
    return min.x <= other.min.x && other.max.x <= max.x && min.y <= other.min.y &&
           other.max.y <= max.y;
  }
  // The box grown to hold p.
  void include(PlanePoint p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  // The box grown by margin on every side.
  void grow(double margin) {
    min = {min.x - margin, min.y - margin};
    max = {max.x + margin, max.y + margin};
  }
};

// A rectangle of whole pixels of a raster: (x, y) is its corner pixel
// nearest the raster's origin (a picture's top left, y counted down; a
// texture's first texel), and it spans width columns and height rows, each
// from 0 up (0: no pixel).
struct PixelBox {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

} // namespace qvl::render

#endif
