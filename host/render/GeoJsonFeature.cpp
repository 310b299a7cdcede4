/*
 * Turns one GeoJSON feature into zero or more node records. readFeature checks the frame of the
 * Feature and fills a template record with id, group, style and options; readGeometry then copies
 * that template for each polygon and adds outline, holes and bounding box. Errors are
 * AttributeError exceptions, and the levels they pass on the way up prepend their place, which
 * gives texts such as "geometry": polygon 1: ring 0: position 3: and the cause.
 */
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
  // Coordinates become floats here, so the closing and distinctness tests below compare float
  // values. Further numbers, such as an altitude, are ignored.
  return Coord(static_cast<float>(readFiniteNumber(value[0])),
               static_cast<float>(readFiniteNumber(value[1])), 0);
}

// Whether the ring has at least 3 distinct points.
bool enclosesArea(const CoordList& ring) {
  const auto differs = [](const Coord& a, const Coord& b) { return a.x() != b.x() || a.y() != b.y(); };
  std::size_t second = 1;
  // With points A, A, B, A, C, second stops at 2 (B) and the next loop finds C, which differs from
  // both. If all points equal A, second runs to the end and that loop has nothing to test.
  while (second < ring.size() && !differs(ring[second], ring[0]))
    ++second;
  for (std::size_t i = second + 1; i < ring.size(); ++i)
    if (differs(ring[i], ring[0]) && differs(ring[i], ring[second]))
      return true;
  return false;
}

// A linear ring: at least four positions, the last equal to the first. The
// ring without its closing position, or empty when it encloses nothing.
CoordList readRing(const Json& value) {
  if (!value.is_array())
    throw AttributeError("a ring must be an array of positions, got " + describeType(value));
  // Four positions are a triangle plus its repeated first position.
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
  // Both references point into ring, and last is no longer valid after the pop_back below.
  const Coord& first = ring.front();
  const Coord& last = ring.back();
  if (first.x() != last.x() || first.y() != last.y())
    throw AttributeError("the ring is not closed: its last position differs from its first");
  ring.pop_back(); // outlines close themselves
  // A ring that encloses nothing is not an error, unlike an open one; the empty result tells
  // readPolygon to skip it.
  if (!enclosesArea(ring))
    ring.clear();
  return ring;
}

// Needs a ring with at least one point. Points spanning x 2 to 6 and y 1 to 4 give the centre (4,
// 2.5) as layout and (4, 3) as size.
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

// Appends the node of one polygon's coordinates, shaped like part, unless
// the polygon is empty or its outer ring encloses nothing.
void readPolygon(const Json& polygon, const NodeRecord& part, std::vector<NodeRecord>& nodes) {
  if (!polygon.is_array())
    throw AttributeError("polygon coordinates must be an array of rings, got " +
                         describeType(polygon));
  if (polygon.empty())
    return;
  // The copy brings the id, group and style of the feature along; only geometry is added to it.
  NodeRecord node = part;
  CoordList outer;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    try {
      CoordList ring = readRing(polygon[i]);
      // The first ring is the outer boundary, the later ones are holes.
      if (i == 0)
        outer = std::move(ring);
      else if (!ring.empty())
        node.holes.push_back(std::move(ring));
    } catch (const AttributeError& e) {
      throw located("ring " + std::to_string(i), e);
    }
  }
  // Tested only after the loop, so that a malformed hole is reported even when the outer ring
  // encloses nothing.
  if (outer.empty())
    return;
  // The box must be measured before outer is moved away.
  setBoundingBox(node.attributes, outer);
  node.attributes.coords = std::move(outer);
  nodes.push_back(std::move(node));
}

// Appends the nodes of a Polygon or MultiPolygon geometry; nothing for other
// kinds of geometry.
void readGeometry(const Json& geometry, const NodeRecord& part, std::vector<NodeRecord>& nodes) {
  if (!geometry.is_object())
    throw AttributeError("expected an object or null, got " + describeType(geometry));
  const auto type = geometry.find("type");
  if (type == geometry.end() || !type->is_string())
    throw AttributeError("\"type\" must be a string");
  const std::string kind = type->get<std::string>();
  // Other kinds return before "coordinates" is looked at, so a geometry without that member passes
  // here.
  if (kind != "Polygon" && kind != "MultiPolygon")
    return;
  const auto coordinates = geometry.find("coordinates");
  if (coordinates == geometry.end() || !coordinates->is_array())
    throw AttributeError("a " + kind + " needs a \"coordinates\" array");
  if (kind == "Polygon")
    return readPolygon(*coordinates, part, nodes);
  // Polygons before a malformed one are already in nodes when the error leaves, so a caller that
  // catches it must not use nodes as complete.
  for (std::size_t i = 0; i < coordinates->size(); ++i) {
    NodeRecord polygonPart = part;
    // "12 (France)" becomes "12 (France) polygon 0", while the group stays the same for all
    // polygons of the feature. The number counts skipped polygons too, so it matches the position
    // in the input.
    polygonPart.id += " polygon " + std::to_string(i);
    try {
      readPolygon((*coordinates)[i], polygonPart, nodes);
    } catch (const AttributeError& e) {
      throw located("polygon " + std::to_string(i), e);
    }
  }
}

// A colour property with its opacity property, which sets the alpha channel.
void readPaint(const Json& properties, const char* colorName, const char* opacityName,
               Color& color) {
  try {
    if (const auto found = properties.find(colorName); found != properties.end())
      color = readColor(*found);
  } catch (const AttributeError& e) {
    throw located('"' + std::string(colorName) + '"', e);
  }
  try {
    // Read after the colour because it overwrites the alpha channel, including one that the colour
    // brought. An opacity of 0.5 gives 127.5, rounded to 128. Without a colour property it applies
    // to the default passed in.
    if (const auto found = properties.find(opacityName); found != properties.end())
      color.setA(static_cast<unsigned char>(std::lround(readUnitNumber(*found) * 255)));
  } catch (const AttributeError& e) {
    throw located('"' + std::string(opacityName) + '"', e);
  }
}

void readStyle(const Json& properties, std::size_t index, NodeAttributes& attributes) {
  // The palette has 8 entries and repeats: feature 9 gets entry 1.
  Color fill = PALETTE[index % std::size(PALETTE)];
  Color stroke = BORDER_COLOR;
  if (properties.is_object()) {
    readPaint(properties, "fill", "fill-opacity", fill);
    readPaint(properties, "stroke", "stroke-opacity", stroke);
    try {
      if (const auto width = properties.find("stroke-width"); width != properties.end())
        attributes.borderWidth = readFiniteNumber(*width);
    } catch (const AttributeError& e) {
      throw located("\"stroke-width\"", e);
    }
  }
  // Both colours are set even for a feature without properties; the border width stays absent
  // unless given.
  attributes.color = fill;
  attributes.borderColor = stroke;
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

// The feature's "name" property, else its "id", else "feature N".
std::string groupName(const Json& feature, const Json& properties, std::size_t index) {
  // A name for which scalarText yields no text falls through to the id, and likewise the id to the
  // number.
  if (properties.is_object())
    if (const auto name = properties.find("name"); name != properties.end())
      if (std::optional<std::string> text = scalarText(*name))
        return *text;
  if (const auto id = feature.find("id"); id != feature.end())
    if (std::optional<std::string> text = scalarText(*id))
      return *text;
  return "feature " + std::to_string(index);
}

} // namespace

double doubleSignedArea(const CoordList& ring) {
  double area = 0;
  // j trails i by one and starts at the last point, which supplies the closing side. The corners
  // (0,0), (2,0), (2,1), (0,1) sum to 4, twice the area of 2; the opposite order gives -4. For an
  // empty ring the loop does not run and the result is 0.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    area += double(ring[j].x()) * ring[i].y() - double(ring[i].x()) * ring[j].y();
  return area;
}

void readFeature(const Json& feature, std::size_t index, const DocumentOptions& options,
                 std::vector<NodeRecord>& nodes) {
  if (!feature.is_object())
    throw AttributeError("expected a Feature object, got " + describeType(feature));
  const auto type = feature.find("type");
  if (type == feature.end() || *type != "Feature")
    throw AttributeError("\"type\" must be \"Feature\"");
  const auto geometry = feature.find("geometry");
  if (geometry == feature.end())
    throw AttributeError("missing \"geometry\"");
  // A null value stands in for absent properties, so the is_object tests treat a missing member
  // and an explicit null alike.
  static const Json NO_PROPERTIES;
  const auto propertiesFound = feature.find("properties");
  const Json& properties = propertiesFound == feature.end() ? NO_PROPERTIES : *propertiesFound;
  NodeRecord part;
  part.id = featureName(properties, index);
  part.group = groupName(feature, properties, index);
  readStyle(properties, index, part.attributes);
  if (properties.is_object())
    readOptionProperties(properties, options, part);
  // Comes after the style and options, so bad properties are reported even for a feature that has
  // no geometry to draw.
  if (geometry->is_null())
    return;
  try {
    readGeometry(*geometry, part, nodes);
  } catch (const AttributeError& e) {
    throw located("\"geometry\"", e);
  }
}

} // namespace qvl::render
