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

using Points = std::vector<Coord>;

Points ellipse() {
  Points points;
  for (int k = 0; k < ELLIPSE_SIDES; ++k) {
    const double angle = 2 * std::numbers::pi * k / ELLIPSE_SIDES;
    points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.f);
  }
  return points;
}

Points star() {
  Points points;
  for (int k = 0; k < 10; ++k) {
    const double angle = std::numbers::pi / 2 + std::numbers::pi * k / 5;
    const double radius = k % 2 == 0 ? 1 : STAR_INNER;
    points.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0.f);
  }
  return points;
}

// A polygon of (x, y) pairs, counter-clockwise, in a box of 1 x 1 from (0, 0),
// moved to be about the origin.
template <std::size_t N>
Points fromPairs(const std::array<double, N>& xy) {
  Points points;
  for (std::size_t i = 0; i + 1 < N; i += 2)
    points.emplace_back(float(xy[i] - 0.5), float(xy[i + 1] - 0.5), 0.f);
  return points;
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

// The outlines of the shapes that are boxes with something added.
std::optional<Points> boxLike(std::string_view name) {
  if (name == "note") // the top right corner folded
    return fromPairs(std::array<double, 10>{0, 0, 1, 0, 1, 0.8, 0.85, 1, 0, 1});
  if (name == "tab") // a tab on the top left
    return fromPairs(std::array<double, 16>{0, 0, 1, 0, 1, 0.88, 0.35, 0.88, 0.35, 1, 0.05, 1, 0.05,
                                            0.88, 0, 0.88});
  if (name == "folder") // a slanted tab on the top right
    return fromPairs(
        std::array<double, 14>{0, 0, 1, 0, 1, 0.9, 0.95, 1, 0.7, 1, 0.65, 0.9, 0, 0.9});
  if (name == "box3d") // a box seen from above right
    return fromPairs(std::array<double, 12>{0, 0, 0.92, 0, 1, 0.08, 1, 1, 0.08, 1, 0, 0.92});
  if (name == "component") // two small bars on the left side
    return fromPairs(std::array<double, 40>{
        0.05, 0,   1,    0,   1,    1,   0.05, 1,   0.05, 0.8, 0, 0.8, 0, 0.7, 0.1,  0.7,
        0.1,  0.6, 0.05, 0.6, 0.05, 0.4, 0.1,  0.4, 0.1,  0.3, 0, 0.3, 0, 0.2, 0.05, 0.2});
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
         name == "point" || name == "star";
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

std::optional<ShapeOutline> shapeOutline(std::string_view name, const PolygonShape& polygon) {
  ShapeOutline outline;
  outline.regular = isRegular(name);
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
  } else if (std::optional<PolygonShape> box = boxByAnotherName(name)) {
    outline.points = polygonOutline(*box);
  } else if (isEllipse(name)) {
    outline.points = ellipse();
  } else if (std::optional<Points> points = boxLike(name)) {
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
