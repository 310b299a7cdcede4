// SPDX-License-Identifier: Apache-2.0
// The host's point and box of the plane, in double precision: scene units or
// pixels, as their user says. A box holds its corners, min <= max on each axis
// for a box made from points; a box with a coordinate that is not a number
// meets every box, so culling by boxes never drops what would be drawn.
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

} // namespace qvl::render

#endif
