#include "GeoJsonFeature.h"

#include <cmath>
#include <limits>

namespace qvl::render {

namespace {

// Distinct, readable fills for features that name none.
const Color PALETTE[] = {
    Color(141, 211, 199), Color(255, 255, 179), Color(190, 186, 218), Color(251, 128, 114),
    Color(128, 177, 211), Color(253, 180, 98),  Color(179, 222, 105), Color(252, 205, 229),
};
const Color BORDER_COLOR(64, 64, 64);

AttributeError located(const std::string& where, const AttributeError& e) {
  return AttributeError(where + ": " + e.what());
}

// A position: [longitude, latitude, ...], at least two finite numbers.
Coord readPosition(const Json& value) {
  if (!value.is_array() || value.size() < 2)
    throw AttributeError(
        "a position must be an array of at least 2 numbers, got " +
        (value.is_array() ? "an array of " + std::to_string(value.size()) : describeType(value)));
  return Coord(static_cast<float>(readFiniteNumber(value[0])),
               static_cast<float>(readFiniteNumber(value[1])), 0);
}

// A linear ring: at least four positions, the last equal to the first.
CoordList readRing(const Json& value) {
  if (!value.is_array())
    throw AttributeError("a ring must be an array of positions, got " + describeType(value));
  if (value.size() < 4)
    throw AttributeError("a ring needs at least 4 positions, got " + std::to_string(value.size()));
  CoordList ring;
  ring.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    try {
      ring.push_back(readPosition(value[i]));
    } catch (const AttributeError& e) {
      throw located("position " + std::to_string(i), e);
    }
  }
  const Coord& first = ring.front();
  const Coord& last = ring.back();
  if (first.x() != last.x() || first.y() != last.y())
    throw AttributeError("the ring is not closed: its last position differs from its first");
  return ring;
}

// The outer ring of a polygon's coordinates, its holes checked and dropped.
CoordList readOuterRing(const Json& polygon) {
  if (!polygon.is_array() || polygon.empty())
    throw AttributeError("polygon coordinates must be a non-empty array of rings, got " +
                         describeType(polygon));
  CoordList outer;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    try {
      CoordList ring = readRing(polygon[i]);
      if (i == 0)
        outer = std::move(ring);
    } catch (const AttributeError& e) {
      throw located("ring " + std::to_string(i), e);
    }
  }
  return outer;
}

void keepLarger(CoordList& best, CoordList candidate) {
  if (best.empty() || std::fabs(doubleSignedArea(candidate)) > std::fabs(doubleSignedArea(best)))
    best = std::move(candidate);
}

// The largest outer ring of a Polygon or MultiPolygon geometry; empty for
// other kinds of geometry.
CoordList readLargestOuterRing(const Json& geometry) {
  if (!geometry.is_object())
    throw AttributeError("expected an object or null, got " + describeType(geometry));
  const auto type = geometry.find("type");
  if (type == geometry.end() || !type->is_string())
    throw AttributeError("\"type\" must be a string");
  const std::string kind = type->get<std::string>();
  if (kind != "Polygon" && kind != "MultiPolygon")
    return {};
  const auto coordinates = geometry.find("coordinates");
  if (coordinates == geometry.end() || !coordinates->is_array())
    throw AttributeError("a " + kind + " needs a \"coordinates\" array");
  if (kind == "Polygon")
    return coordinates->empty() ? CoordList() : readOuterRing(*coordinates);
  CoordList largest;
  for (std::size_t i = 0; i < coordinates->size(); ++i) {
    try {
      keepLarger(largest, readOuterRing((*coordinates)[i]));
    } catch (const AttributeError& e) {
      throw located("polygon " + std::to_string(i), e);
    }
  }
  return largest;
}

void setBoundingBox(NodeAttributes& attributes, const CoordList& ring) {
  float minX = ring.front().x(), maxX = minX, minY = ring.front().y(), maxY = minY;
  for (const Coord& p : ring) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  attributes.layout = Coord((minX + maxX) / 2, (minY + maxY) / 2, 0);
  attributes.size = Coord(maxX - minX, maxY - minY, 0);
}

void readStyle(const Json& properties, std::size_t index, NodeAttributes& attributes) {
  attributes.color = PALETTE[index % std::size(PALETTE)];
  attributes.borderColor = BORDER_COLOR;
  if (!properties.is_object())
    return;
  try {
    if (const auto fill = properties.find("fill"); fill != properties.end())
      attributes.color = readColor(*fill);
  } catch (const AttributeError& e) {
    throw located("\"fill\"", e);
  }
  try {
    if (const auto stroke = properties.find("stroke"); stroke != properties.end())
      attributes.borderColor = readColor(*stroke);
  } catch (const AttributeError& e) {
    throw located("\"stroke\"", e);
  }
  try {
    if (const auto width = properties.find("stroke-width"); width != properties.end())
      attributes.borderWidth = readFiniteNumber(*width);
  } catch (const AttributeError& e) {
    throw located("\"stroke-width\"", e);
  }
}

// "12" or "12 (France)" when the feature has a "name" property.
std::string featureName(const Json& properties, std::size_t index) {
  std::string name = std::to_string(index);
  if (!properties.is_object())
    return name;
  const auto label = properties.find("name");
  if (label != properties.end() && label->is_string())
    name += " (" + label->get<std::string>() + ")";
  return name;
}

} // namespace

double doubleSignedArea(const CoordList& ring) {
  double area = 0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    area += double(ring[j].x()) * ring[i].y() - double(ring[i].x()) * ring[j].y();
  return area;
}

std::optional<NodeRecord> readFeature(const Json& feature, std::size_t index) {
  if (!feature.is_object())
    throw AttributeError("expected a Feature object, got " + describeType(feature));
  const auto type = feature.find("type");
  if (type == feature.end() || *type != "Feature")
    throw AttributeError("\"type\" must be \"Feature\"");
  const auto geometry = feature.find("geometry");
  if (geometry == feature.end())
    throw AttributeError("missing \"geometry\"");
  static const Json NO_PROPERTIES;
  const auto propertiesFound = feature.find("properties");
  const Json& properties = propertiesFound == feature.end() ? NO_PROPERTIES : *propertiesFound;
  NodeRecord node;
  node.id = featureName(properties, index);
  readStyle(properties, index, node.attributes);
  if (geometry->is_null())
    return std::nullopt;
  CoordList ring;
  try {
    ring = readLargestOuterRing(*geometry);
  } catch (const AttributeError& e) {
    throw located("\"geometry\"", e);
  }
  if (ring.empty())
    return std::nullopt;
  ring.pop_back(); // the closing position repeats the first; outlines close themselves
  setBoundingBox(node.attributes, ring);
  node.attributes.coords = std::move(ring);
  return node;
}

} // namespace qvl::render
