// SPDX-License-Identifier: Apache-2.0
// Where a node's glyph lies in the scene, as the renderer draws it: its
// outline rescaled into the glyph's square [-0.5, 0.5]² (each axis on its
// own), then placed by scene = centre + rotate(rotation about z) · (size ⊙
// glyph). The renderer draws the glyph through the placement's transform
// steps, and edges, labels and culling place nodes through its maps, so that
// what they compute sits on what is drawn. The maps are pure geometry in
// double precision; the steps are the parameters as given, in the single
// precision OpenGL takes them.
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

// The transform steps that draw a placed glyph, applied in this order to the
// model-view matrix (glTranslatef, glRotatef about z, glScalef).
struct PlacementSteps {
  Coord translation; // the centre, z included
  float rotation;    // degrees about z
  Coord scale;       // the size, z included
};

// One node's placement: translate to its centre, rotate about z, scale by
// its size.
class NodePlacement {
public:
  // rotation in degrees about z, as "viewRotation".
  NodePlacement(const Coord& centre, const Coord& size, double rotation);

  // The steps that draw the glyph so: the centre, the rotation and the size
  // as given (the rotation rounded to single precision, as glRotatef takes it).
  PlacementSteps steps() const { return {centre, static_cast<float>(rotation), size}; }
  // The scene point of the glyph's point p.
  PlanePoint toScene(PlanePoint p) const {
    const double x = p.x * size.x(), y = p.y * size.y();
    return {centre.x() + x * cosine - y * sine, centre.y() + x * sine + y * cosine};
  }
  // The glyph's point of the scene point p: the rotation undone, then the
  // size; not finite when a size is zero.
  PlanePoint toGlyph(PlanePoint p) const {
    const double dx = p.x - centre.x(), dy = p.y - centre.y();
    return {(cosine * dx + sine * dy) * inverseX, (cosine * dy - sine * dx) * inverseY};
  }
  // Whether toGlyph is finite for every finite point (no size is zero).
  bool invertible() const;
  // A box holding the glyph's square however it is rotated.
  PlaneBox squareBounds() const;

private:
  Coord centre, size;        // as given
  double rotation;           // degrees, as given
  double cosine, sine;       // of the rotation
  double inverseX, inverseY; // 1 / size
};

} // namespace qvl::render

#endif
