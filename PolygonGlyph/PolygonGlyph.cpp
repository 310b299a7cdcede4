#include "PolygonGlyph.h"

#include <quorvel/PluginCategories.h>
#include <quorvel/PluginLister.h>

#include <algorithm>
#include <cmath>
// First of the module's static objects: the stream library's per-module
// initialisation.
#include <iostream>

// The module's own set of category names, created at load in this order,
// before the factory registers.
namespace qvl {
const std::string ALGORITHM_CATEGORY = "Algorithm";
const std::string PROPERTY_ALGORITHM_CATEGORY = "Property";
const std::string BOOLEAN_ALGORITHM_CATEGORY = "Selection";
const std::string COLOR_ALGORITHM_CATEGORY = "Coloring";
const std::string DOUBLE_ALGORITHM_CATEGORY = "Measure";
const std::string INTEGER_ALGORITHM_CATEGORY = "Measure";
const std::string LAYOUT_ALGORITHM_CATEGORY = "Layout";
const std::string SIZE_ALGORITHM_CATEGORY = "Resizing";
const std::string STRING_ALGORITHM_CATEGORY = "Labeling";
const std::string GLYPH_CATEGORY = "Node shape";
} // namespace qvl

PolygonGlyphFactory PolygonGlyphFactoryInitializer;

PolygonGlyphFactory::PolygonGlyphFactory() {
  qvl::PluginLister::registerPlugin(this);
}

qvl::Plugin* PolygonGlyphFactory::createPluginObject(qvl::PluginContext* context) {
  return new PolygonGlyph(context);
}

PolygonGlyph::PolygonGlyph(const qvl::PluginContext* context) : qvl::Glyph(context) {}

PolygonGlyph::~PolygonGlyph() = default;

std::string PolygonGlyph::name() const {
  return "2D - Polygon";
}
std::string PolygonGlyph::group() const {
  return "";
}
std::string PolygonGlyph::author() const {
  return "Quorvel polygon glyph developers";
}
std::string PolygonGlyph::date() const {
  return "01/07/09";
}
std::string PolygonGlyph::info() const {
  return "Polygon";
}
std::string PolygonGlyph::release() const {
  return "1.0";
}
std::string PolygonGlyph::quorvelRelease() const {
  return "5.0.0";
}
int PolygonGlyph::id() const {
  return 29;
}

void PolygonGlyph::draw(qvl::node, float) {}

qvl::Coord PolygonGlyph::getAnchor(const qvl::Coord& vector) const {
  const float x = std::fabs(vector.x());
  const float y = std::fabs(vector.y());
  const float z = std::fabs(vector.z());
  // std::max keeps its first argument unless it is less than the second, so a
  // NaN x carries through and leaves the vector as it is.
  const float largest = std::max(std::max(x, y), z);
  if (largest > 0)
    return vector * (0.5f / largest);
  return vector;
}
