// SPDX-License-Identifier: Apache-2.0
#include "PolygonGlyph.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/PluginCategories.h>
#include <quorvel/PluginLister.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>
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

namespace {

// Appends to tmp the outline rescaled into [0, 1] x [0, 1] at z = 0, each
// axis on its own. False, with tmp untouched, when there is nothing to draw:
// fewer than 3 points, a span of zero, or a coordinate or span that is not
// finite, so that no coordinate that is not a number reaches OpenGL.
bool rescaledOutline(const std::vector<qvl::Coord>& polygonCoords, std::vector<qvl::Coord>& tmp) {
  if (polygonCoords.size() < 3)
    return false;
  qvl::Coord min = polygonCoords.front();
  qvl::Coord max = min;
  bool allNumbers = true;
  for (const qvl::Coord& p : polygonCoords) {
    if (p.x() < min.x())
      min.x() = p.x();
    if (p.x() > max.x())
      max.x() = p.x();
    if (p.y() < min.y())
      min.y() = p.y();
    if (p.y() > max.y())
      max.y() = p.y();
    allNumbers = allNumbers && !std::isnan(p.x()) && !std::isnan(p.y());
  }
  const float width = max.x() - min.x();
  const float height = max.y() - min.y();
  // Strict comparisons also fail on a span that is not a number.
  if (!allNumbers || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
      !std::isfinite(height))
    return false;
  tmp.reserve(polygonCoords.size());
  for (const qvl::Coord& p : polygonCoords)
    tmp.emplace_back((p.x() - min.x()) / width, (p.y() - min.y()) / height, 0.f);
  return true;
}

} // namespace

void PolygonGlyph::draw(qvl::node n, float lod) {
  qvl::Graph* graph = glGraphInputData->getGraph();
  std::vector<qvl::Coord> tmp;
  if (graph->hasProperty("viewCoords")) {
    // A "viewCoords" of another kind draws as if the graph had none.
    if (auto* polygonCoordsProperty = graph->getProperty<qvl::CoordVectorProperty>("viewCoords")) {
      const std::vector<qvl::Coord>& polygonCoords = polygonCoordsProperty->getNodeValue(n);
      if (!rescaledOutline(polygonCoords, tmp))
        return;
    }
  }
  qvl::GlComplexPolygon polygon(tmp, glGraphInputData->getElementColor()->getNodeValue(n),
                                glGraphInputData->getElementBorderColor()->getNodeValue(n), 0,
                                glGraphInputData->getElementTexture()->getNodeValue(n));
  double borderSize = 1;
  if (auto* borderSizeProperty = graph->getProperty<qvl::DoubleProperty>("viewBorderWidth"))
    borderSize = borderSizeProperty->getNodeValue(n);
  polygon.setOutlineSize(borderSize);
  glTranslatef(-0.5f, -0.5f, 0.f);
  polygon.draw(lod, nullptr);
  glTranslatef(0.5f, 0.5f, 0.f);
}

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
