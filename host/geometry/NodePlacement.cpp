// SPDX-License-Identifier: Apache-2.0
#include "NodePlacement.h"

#include <cmath>

namespace qvl::render {

std::vector<PlanePoint> unitOutline(const CoordList& coords) {
  if (coords.size() < 3)
    return {};
  // The glyph's bounds: strict comparisons in single precision, so that a
  // coordinate that is not a number never becomes a bound.
  float minX = coords.front().x(), maxX = minX, minY = coords.front().y(), maxY = minY;
  for (const Coord& p : coords) {
    if (std::isnan(p.x()) || std::isnan(p.y()))
      return {};
    minX = p.x() < minX ? p.x() : minX;
    maxX = p.x() > maxX ? p.x() : maxX;
    minY = p.y() < minY ? p.y() : minY;
    maxY = p.y() > maxY ? p.y() : maxY;
  }
  const float width = maxX - minX, height = maxY - minY;
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return {};
  std::vector<PlanePoint> outline;
  outline.reserve(coords.size());
  for (const Coord& p : coords)
    outline.push_back(
        {(double(p.x()) - minX) / width - 0.5, (double(p.y()) - minY) / height - 0.5});
  return outline;
}

NodePlacement::NodePlacement(const Coord& centre, const Coord& size, double rotation)
    : centre(centre), size(size), rotation(rotation), cosine(std::cos(rotation * M_PI / 180)),
      sine(std::sin(rotation * M_PI / 180)), inverseX(1 / double(size.x())),
      inverseY(1 / double(size.y())) {}

bool NodePlacement::invertible() const {
  return std::isfinite(inverseX) && std::isfinite(inverseY);
}

PlaneBox NodePlacement::squareBounds() const {
  // The square's corners lie within half its diagonal of the centre.
  const double reach = std::hypot(double(size.x()), double(size.y())) / 2;
  const double x = centre.x(), y = centre.y();
  return {{x - reach, y - reach}, {x + reach, y + reach}};
}

} // namespace qvl::render
