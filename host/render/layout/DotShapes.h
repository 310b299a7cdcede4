// SPDX-License-Identifier: Apache-2.0
// Graphviz's node shapes as outlines for the glyph: the shape a DOT node's
// "shape" names, with its "sides", "skew", "distortion" and "orientation",
// as a counter-clockwise polygon. The glyph rescales an outline's bounding
// box onto the node's box, so only the outline's proportions matter; every
// outline here is simple (no edge crosses another).
#ifndef QUORVEL_RENDER_DOTSHAPES_H
#define QUORVEL_RENDER_DOTSHAPES_H

#include <quorvel/Coord.h>

#include <optional>
#include <string_view>
#include <vector>

namespace qvl::render {

// A polygon as Graphviz's "polygon" shape defines it: sides regular corners
// (3 to 100) with a flat base; distortion widens the top (positive) or the
// bottom (negative) in proportion to the height; skew shifts the top to the
// right (positive) or left; then the polygon turns orientation degrees
// clockwise.
struct PolygonShape {
  int sides = 4;
  double skew = 0;
  double distortion = 0;
  double orientation = 0;
};

// What a named shape is drawn as.
struct ShapeOutline {
  std::vector<Coord> points; // counter-clockwise, at least 3
  bool regular = false;      // square or circle: width and height are the larger of both
  bool outlined = true;      // plaintext, plain, none: neither fill nor border
};

// The outline of polygon.
std::vector<Coord> polygonOutline(const PolygonShape& polygon);

// The outline of Graphviz's shape name (box, ellipse, star, cylinder, ...;
// "polygon" takes polygon's parameters, the named polygons add theirs to
// its orientation); empty for a name it does not know.
std::optional<ShapeOutline> shapeOutline(std::string_view name, const PolygonShape& polygon);

} // namespace qvl::render

#endif
