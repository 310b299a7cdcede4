// SPDX-License-Identifier: Apache-2.0
// Where a node's glyph lies in the scene, as the renderer draws it: its
// outline rescaled into the glyph's square [-0.5, 0.5]² (each axis on its
// own), then placed by scene = centre + rotate(rotation about z) · (size ⊙
// glyph). Edges, labels and culling all place nodes through this one pair of
// maps, so that what they compute sits on what is drawn. Pure geometry in
// double precision.
#ifndef QUORVEL_RENDER_NODEPLACEMENT_H
#define QUORVEL_RENDER_NODEPLACEMENT_H

#include "Plane.h"

#include <quorvel/Coord.h>

#include <vector>

namespace qvl::render {

// An outline in the glyph's square, as the glyph draws coords; empty when
// the glyph draws none (fewer than 3 points, a span of zero on an axis, or a
// coordinate or span that is not finite). The bounds are found in single
// precision, as the glyph finds them.
std::vector<PlanePoint> unitOutline(const CoordList& coords);

// One node's placement: translate to its centre, rotate about z, scale by
// its size.
class NodePlacement {
public:
  // rotation in degrees about z, as "viewRotation".
  NodePlacement(const Coord& centre, const Coord& size, double rotation);

  // The scene point of the glyph's point p.
  PlanePoint toScene(PlanePoint p) const {
    const double x = p.x * sizeX, y = p.y * sizeY;
    return {centreX + x * cosine - y * sine, centreY + x * sine + y * cosine};
  }
  // The glyph's point of the scene point p: the rotation undone, then the
  // size; not finite when a size is zero.
  PlanePoint toGlyph(PlanePoint p) const {
    const double dx = p.x - centreX, dy = p.y - centreY;
    return {(cosine * dx + sine * dy) * inverseX, (cosine * dy - sine * dx) * inverseY};
  }
  // Whether toGlyph is finite for every finite point (no size is zero).
  bool invertible() const;
  // A box holding the glyph's square however it is rotated.
  PlaneBox squareBounds() const;

private:
  double centreX, centreY;
  double sizeX, sizeY;
  double cosine, sine;       // of the rotation
  double inverseX, inverseY; // 1 / size
};

} // namespace qvl::render

#endif
