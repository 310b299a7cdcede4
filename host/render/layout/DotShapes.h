// SPDX-License-Identifier: Apache-2.0
// Graphviz's node shapes as outlines for the glyph: the shape a DOT node's
// "shape" names, with its "sides", "skew", "distortion" and "orientation",
// as a counter-clockwise polygon about the node's centre. Graphviz sizes a
// polygon about its node's centre: its farthest points left and right lie on
// the node box's sides, and so do its highest or lowest (a triangle's base
// lies a quarter of the box above its bottom). So every outline here spans
// [-1, 1] in x and y as far as its farthest point from the centre. A skewed
// or distorted polygon that reaches past its box's sides widens the box
// instead, as Graphviz widens it (ShapeOutline::reach). Every outline is
// simple (no edge crosses another).
#ifndef QUORVEL_RENDER_DOTSHAPES_H
#define QUORVEL_RENDER_DOTSHAPES_H

#include <quorvel/Coord.h>

#include <optional>
#include <string_view>
#include <vector>

namespace qvl::render {

// A polygon as Graphviz's "polygon" shape defines it: sides corners (3 to
// 100; fewer: an ellipse) on a circle with a flat base; distortion widens the top (positive) or
// the bottom (negative) in proportion to the height (by sqrt 2 / cos(180 /
// sides degrees) times it over the circle's diameter); skew shifts the top
// to the right (positive) or left; then the polygon turns orientation
// degrees counter-clockwise (as Graphviz draws it, y up).
struct PolygonShape {
  int sides = 4;
  double skew = 0;
  double distortion = 0;
  double orientation = 0;
};

// What a named shape is drawn as.
struct ShapeOutline {
  std::vector<Coord> points; // counter-clockwise, at least 3
  bool outlined = true;      // plaintext, plain, none: neither fill nor border
  // Whether the points hold for the box they were made for alone: Graphviz
  // draws the decorations of note, tab, folder, box3d and component a fixed
  // size in points (4, less in a box under 36 points).
  bool boxSized = false;
  // How far the shape reaches past its node box's sides, as a multiple of
  // the box's half width and half height (1: within): the box drawn is
  // that much wider or higher.
  float reachX = 1, reachY = 1;
  // Its outlines unless "peripheries" says otherwise: 2 for doublecircle and
  // doubleoctagon, 3 for tripleoctagon, else 1.
  int peripheries = 1;
};

// The corners of polygon, on and about the unit circle (the node box's
// ellipse), before scaling.
std::vector<Coord> polygonOutline(const PolygonShape& polygon);

// points scaled in x and in y so that the farthest from the origin on each
// axis lies at 1 (or -1).
std::vector<Coord> spanningAboutCentre(std::vector<Coord> points);

// The outline of Graphviz's shape name (box, ellipse, star, cylinder, ...;
// "polygon" takes polygon's parameters, the named polygons add theirs to
// its orientation) in a node box of box's width and height (points, as
// nodeBox gives it); empty for a name it does not know.
std::optional<ShapeOutline> shapeOutline(std::string_view name, const PolygonShape& polygon,
                                         const Coord& box);

// A node's width and height as written, each with whether the file sets it
// (else it is Graphviz's default).
struct GivenSize {
  double width, height;
  bool widthSet, heightSet;
};

// The node box Graphviz makes of given for shape name (x the width, y the
// height, in given's unit): a circle, square or point, and any shape when
// regular (the node's "regular" is true), takes one side for both (the one
// set; both set: a point's smaller, another's larger; neither: the
// smaller), a star is the regular star that covers the box, and any other
// shape keeps both.
Coord nodeBox(std::string_view name, const GivenSize& given, bool regular = false);

} // namespace qvl::render

#endif
