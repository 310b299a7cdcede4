// SPDX-License-Identifier: Apache-2.0
#include "DotShapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace qvl::render {

namespace {

// Sides of the outline that stands for an ellipse: at 64 the chord's
// deviation from the arc is 0.12% of the radius, under a pixel at 800 px.
constexpr int ELLIPSE_SIDES = 64;
constexpr int MOST_SIDES = 100; // Graphviz's bound on "sides"
// A regular star's inner radius over its outer: sin 18 degrees over sin 54.
constexpr double STAR_INNER = 0.381966;
// A regular star's height over its width: (1 + cos 36 degrees) / (2 sin 72).
constexpr double STAR_HEIGHT = 0.951057;
// The size of the decorations Graphviz draws at a fixed size, in points,
// and the part of the box's smaller side they take at most.
constexpr double DECORATION = 4, DECORATION_SHARE = 1.0 / 9;

using Points = std::vector<Coord>;

Points ellipse() {
  Points points;
  for (int k = 0; k < ELLIPSE_SIDES; ++k) {
    const double angle = 2 * std::numbers::pi * k / ELLIPSE_SIDES;
    points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.f);
  }
  return points;
}

// A regular star pointing up, its box centred on the origin as Graphviz
// centres it.
Points star() {
  const double middle = (1 - std::cos(std::numbers::pi / 5)) / 2; // of its top and bottom
  Points points;
  for (int k = 0; k < 10; ++k) {
    const double angle = std::numbers::pi / 2 + std::numbers::pi * k / 5;
    const double radius = k % 2 == 0 ? 1 : STAR_INNER;
    points.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle) - middle),
                        0.f);
  }
  return points;
}

// A polygon of (x, y) pairs, counter-clockwise, about the origin.
template <std::size_t N>
Points fromPairs(const std::array<double, N>& xy) {
  Points points;
  for (std::size_t i = 0; i + 1 < N; i += 2)
    points.emplace_back(float(xy[i]), float(xy[i + 1]), 0.f);
  return points;
}

// The outlines of the boxes with decorations Graphviz draws a fixed size:
// the box spans [-1, 1] both ways, and a decoration's unit is dx across
// and dy up.
std::optional<Points> decoratedBox(std::string_view name, double dx, double dy) {
  if (name == "note") // the top right corner folded
    return fromPairs(
        std::array<double, 10>{1 - 1.5 * dx, 1, -1, 1, -1, -1, 1, -1, 1, 1 - 1.5 * dy});
  if (name == "tab") // a tab above the top left
    return fromPairs(std::array<double, 12>{1, 1, -1 + 3 * dx, 1, -1 + 3 * dx, 1 + dy, -1, 1 + dy,
                                            -1, -1, 1, -1});
  if (name == "folder") // a slanted tab above the top right
    return fromPairs(std::array<double, 14>{1, 1, 1 - 0.75 * dx, 1 + dy, 1 - 6 * dx, 1 + dy,
                                            1 - 6.75 * dx, 1, -1, 1, -1, -1, 1, -1});
  if (name == "box3d") // a box seen from above right
    return fromPairs(
        std::array<double, 12>{1, 1, -1 + dx, 1, -1, 1 - dy, -1, -1, 1 - dx, -1, 1, -1 + dy});
  if (name == "component") // two small bars out of the left side
    return fromPairs(std::array<double, 24>{
        1,       1,          -1, 1,          -1, 1 - dy,      -1 - dx, 1 - dy,
        -1 - dx, 1 - 2 * dy, -1, 1 - 2 * dy, -1, -1 + 2 * dy, -1 - dx, -1 + 2 * dy,
        -1 - dx, -1 + dy,    -1, -1 + dy,    -1, -1,          1,       -1});
  return std::nullopt;
}

// The decorated box of name in a box of box's size (points), when it is one.
std::optional<Points> decoratedBox(std::string_view name, const Coord& box) {
  const double width = std::max(double(box.x()), 1e-6), height = std::max(double(box.y()), 1e-6);
  const double unit = std::min(DECORATION, std::min(width, height) * DECORATION_SHARE);
  return decoratedBox(name, 2 * unit / width, 2 * unit / height);
}

// A cylinder's silhouette: upright sides joined by the lower half of an
// ellipse at the bottom and the upper half at the top, each cap 9% of the
// height, as Graphviz draws it.
Points cylinder() {
  constexpr int ARC = 16;
  constexpr double CAP = 0.09;
  Points points;
  for (int k = 0; k <= ARC; ++k) { // bottom, left to right
    const double angle = std::numbers::pi + std::numbers::pi * k / ARC;
    points.emplace_back(float(0.5 * std::cos(angle)), float(CAP - 0.5 + CAP * std::sin(angle)),
                        0.f);
  }
  for (int k = 0; k <= ARC; ++k) { // top, right to left
    const double angle = std::numbers::pi * k / ARC;
    points.emplace_back(float(0.5 * std::cos(angle)), float(0.5 - CAP + CAP * std::sin(angle)),
                        0.f);
  }
  return points;
}

// Graphviz's shapes that are its polygon with fixed parameters.
struct NamedPolygon {
  std::string_view name;
  PolygonShape shape;
};
constexpr std::array<NamedPolygon, 18> NAMED_POLYGONS{{
    {"box", {4, 0, 0, 0}},
    {"rect", {4, 0, 0, 0}},
    {"rectangle", {4, 0, 0, 0}},
    {"square", {4, 0, 0, 0}},
    {"Msquare", {4, 0, 0, 0}},
    {"triangle", {3, 0, 0, 0}},
    {"invtriangle", {3, 0, 0, 180}},
    {"diamond", {4, 0, 0, 45}},
    {"Mdiamond", {4, 0, 0, 45}},
    {"trapezium", {4, 0, -0.4, 0}},
    {"invtrapezium", {4, 0, -0.4, 180}},
    {"parallelogram", {4, 0.6, 0, 0}},
    {"house", {5, 0, -0.64, 0}},
    {"invhouse", {5, 0, -0.64, 180}},
    {"pentagon", {5, 0, 0, 0}},
    {"hexagon", {6, 0, 0, 0}},
    {"septagon", {7, 0, 0, 0}},
    {"octagon", {8, 0, 0, 0}},
}};

std::optional<PolygonShape> namedPolygon(std::string_view name) {
  for (const NamedPolygon& named : NAMED_POLYGONS)
    if (named.name == name)
      return named.shape;
  return std::nullopt;
}

// The outlines of the other shapes Graphviz draws as they are.
std::optional<Points> drawnShape(std::string_view name) {
  if (name == "cylinder")
    return cylinder();
  if (name == "star")
    return star();
  return std::nullopt;
}

bool isEllipse(std::string_view name) {
  return name == "ellipse" || name == "oval" || name == "circle" || name == "doublecircle" ||
         name == "point" || name == "egg";
}

bool isRegular(std::string_view name) {
  return name == "square" || name == "Msquare" || name == "circle" || name == "doublecircle" ||
         name == "point";
}

bool isTextOnly(std::string_view name) {
  return name == "plaintext" || name == "plain" || name == "none";
}

// Record shapes are drawn as boxes; the octagons with extra peripheries
// are octagons.
std::optional<PolygonShape> boxByAnotherName(std::string_view name) {
  if (name == "record" || name == "Mrecord" || name == "underline" || name == "cds" ||
      name == "signature" || name == "rpromoter" || name == "promoter" || name == "terminator" ||
      name == "utr" || name == "primersite" || name == "restrictionsite" ||
      name == "fivepoverhang" || name == "threepoverhang" || name == "noverhang" ||
      name == "assembly" || name == "insulator" || name == "ribosite" || name == "rnastab" ||
      name == "proteasesite" || name == "proteinstab" || name == "rarrow" || name == "larrow" ||
      name == "lpromoter" || isTextOnly(name))
    return PolygonShape{4, 0, 0, 0};
  if (name == "doubleoctagon" || name == "tripleoctagon")
    return PolygonShape{8, 0, 0, 0};
  return std::nullopt;
}

} // namespace

std::vector<Coord> polygonOutline(const PolygonShape& polygon) {
  const int sides = std::clamp(polygon.sides, 3, MOST_SIDES);
  const double turn = polygon.orientation * std::numbers::pi / 180;
  // Graphviz widens every row by the size of the skew and distortion, so
  // that the middle row keeps its width relative to the others.
  const double widening = std::hypot(std::fabs(polygon.distortion) + std::fabs(polygon.skew), 1.0);
  const double distortion =
      polygon.distortion / (std::numbers::sqrt2 * std::cos(std::numbers::pi / sides));
  Points points;
  points.reserve(std::size_t(sides));
  for (int k = 0; k < sides; ++k) {
    // Corners on the unit circle from the left end of the flat base,
    // counter-clockwise.
    const double angle =
        -std::numbers::pi / 2 - std::numbers::pi / sides + 2 * std::numbers::pi * k / sides;
    const double y = std::sin(angle);
    const double x = std::cos(angle) * (widening + distortion * y) + polygon.skew * y / 2;
    points.emplace_back(float(x * std::cos(turn) - y * std::sin(turn)),
                        float(x * std::sin(turn) + y * std::cos(turn)), 0.f);
  }
  return points;
}

std::vector<Coord> spanningAboutCentre(std::vector<Coord> points) {
  float x = 0, y = 0;
  for (const Coord& p : points) {
    x = std::max(x, std::fabs(p.x()));
    y = std::max(y, std::fabs(p.y()));
  }
  if (x > 0 && y > 0)
    for (Coord& p : points)
      p = Coord(p.x() / x, p.y() / y, 0.f);
  return points;
}

Coord nodeBox(std::string_view name, const GivenSize& given, bool regular) {
  double width = given.width, height = given.height;
  if (name == "star") {
    width = std::max(width, height / STAR_HEIGHT);
    height = width * STAR_HEIGHT;
  } else if (regular || isRegular(name)) {
    const bool both = given.widthSet && given.heightSet;
    const double side = both && name != "point"             ? std::max(width, height)
                        : given.widthSet == given.heightSet ? std::min(width, height)
                        : given.widthSet                    ? width
                                                            : height;
    width = height = side;
  }
  return Coord(float(width), float(height), 1.f);
}

std::optional<ShapeOutline> shapeOutline(std::string_view name, const PolygonShape& polygon,
                                         const Coord& box) {
  ShapeOutline outline;
  outline.peripheries = name == "tripleoctagon"                             ? 3
                        : name == "doublecircle" || name == "doubleoctagon" ? 2
                                                                            : 1;
  outline.outlined = !isTextOnly(name);
  if (name == "polygon" && polygon.sides < 3) {
    outline.points = ellipse(); // as Graphviz draws it, neither skewed nor distorted
  } else if (name == "polygon") {
    outline.points = polygonOutline(polygon);
  } else if (std::optional<PolygonShape> named = namedPolygon(name)) {
    named->orientation += polygon.orientation;
    outline.points = polygonOutline(*named);
  } else if (std::optional<PolygonShape> asBox = boxByAnotherName(name)) {
    outline.points = polygonOutline(*asBox);
  } else if (isEllipse(name)) {
    outline.points = ellipse();
  } else if (std::optional<Points> points = decoratedBox(name, box)) {
    outline.points = std::move(*points);
    outline.boxSized = true;
  } else if (std::optional<Points> points = drawnShape(name)) {
    outline.points = std::move(*points);
  } else {
    return std::nullopt;
  }
  for (const Coord& p : outline.points) {
    outline.reachX = std::max(outline.reachX, std::fabs(p.x()));
    outline.reachY = std::max(outline.reachY, std::fabs(p.y()));
  }
  outline.points = spanningAboutCentre(std::move(outline.points));
  return outline;
}

} // namespace qvl::render
