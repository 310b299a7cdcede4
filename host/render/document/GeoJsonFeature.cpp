// SPDX-License-Identifier: Apache-2.0
#include "GeoJsonFeature.h"

#include <cmath>
#include <limits>
#include <map>

namespace qvl::render {

namespace {

using simdjson::ondemand::json_type;

// Distinct, readable fills for features that name none.
const Color PALETTE[] = {
    Color(141, 211, 199), Color(255, 255, 179), Color(190, 186, 218), Color(251, 128, 114),
    Color(128, 177, 211), Color(253, 180, 98),  Color(179, 222, 105), Color(252, 205, 229),
};
const Color BORDER_COLOR(64, 64, 64);

AttributeError located(const std::string& where, const std::string& what) {
  return AttributeError(where + ": " + what);
}

[[noreturn]] void wrongKind(JsonValue& value, json_type type, const std::string& expected) {
  skipValue(value);
  throw AttributeError(expected + ", got " + describeType(type));
}

// A position: [longitude, latitude, ...], at least two finite numbers.
Coord readPosition(JsonValue& value) {
  const json_type type = value.type();
  if (type != json_type::array)
    wrongKind(value, type, "a position must be an array of at least 2 numbers");
  float xy[2] = {0, 0};
  const ElementsRead read = readElements(value, nullptr, [&xy](JsonValue& c, std::size_t i) {
    if (i < 2)
      xy[i] = static_cast<float>(readFiniteNumber(c));
    else
      skipValue(c);
  });
  if (read.count < 2)
    throw AttributeError("a position must be an array of at least 2 numbers, got an array of " +
                         std::to_string(read.count));
  if (read.error)
    throw AttributeError(*read.error);
  return Coord(xy[0], xy[1], 0);
}

// Whether the ring has at least 3 distinct points.
bool enclosesArea(const CoordList& ring) {
  const auto differs = [](const Coord& a, const Coord& b) {
    return a.x() != b.x() || a.y() != b.y();
  };
  std::size_t second = 1;
  while (second < ring.size() && !differs(ring[second], ring[0]))
    ++second;
  for (std::size_t i = second + 1; i < ring.size(); ++i)
    if (differs(ring[i], ring[0]) && differs(ring[i], ring[second]))
      return true;
  return false;
}

// A linear ring: at least four positions, the last equal to the first. The
// ring without its closing position, or empty when it encloses nothing.
CoordList readRing(JsonValue& value) {
  const json_type type = value.type();
  if (type != json_type::array)
    wrongKind(value, type, "a ring must be an array of positions");
  CoordList ring;
  const ElementsRead read = readElements(
      value, "position", [&ring](JsonValue& p, std::size_t) { ring.push_back(readPosition(p)); });
  if (read.count < 4)
    throw AttributeError("a ring needs at least 4 positions, got " + std::to_string(read.count));
  if (read.error)
    throw AttributeError(*read.error);
  const Coord& first = ring.front();
  const Coord& last = ring.back();
  if (first.x() != last.x() || first.y() != last.y())
    throw AttributeError("the ring is not closed: its last position differs from its first");
  ring.pop_back(); // outlines close themselves
  if (!enclosesArea(ring))
    ring.clear();
  return ring;
}

// One polygon of a geometry: its outer ring and its holes, and what its node
// id adds to the feature's (" polygon K" for a MultiPolygon's part K).
struct Polygon {
  std::string suffix;
  CoordList outer;
  std::vector<CoordList> holes;
};

// Appends the polygon of one polygon's coordinates unless it is empty or its
// outer ring encloses nothing.
void readPolygon(JsonValue& value, std::string suffix, std::vector<Polygon>& polygons) {
  const json_type type = value.type();
  if (type != json_type::array)
    wrongKind(value, type, "polygon coordinates must be an array of rings");
  Polygon polygon{std::move(suffix), {}, {}};
  const ElementsRead read = readElements(value, "ring", [&polygon](JsonValue& r, std::size_t i) {
    CoordList ring = readRing(r);
    if (i == 0)
      polygon.outer = std::move(ring);
    else if (!ring.empty())
      polygon.holes.push_back(std::move(ring));
  });
  if (read.error)
    throw AttributeError(*read.error);
  if (!polygon.outer.empty())
    polygons.push_back(std::move(polygon));
}

bool isPolygonal(const std::string& kind) {
  return kind == "Polygon" || kind == "MultiPolygon";
}

// The polygons of the "coordinates" array of a geometry of kind.
std::vector<Polygon> readCoordinates(JsonValue& value, const std::string& kind) {
  std::vector<Polygon> polygons;
  if (kind == "Polygon") {
    readPolygon(value, "", polygons);
    return polygons;
  }
  const ElementsRead read =
      readElements(value, "polygon", [&polygons](JsonValue& p, std::size_t i) {
        readPolygon(p, " polygon " + std::to_string(i), polygons);
      });
  if (read.error)
    throw AttributeError(*read.error);
  return polygons;
}

// What read gives for the value whose JSON text is json, parsed again.
template <typename Read>
std::vector<Polygon> readAgain(std::string_view json, const Read& read) {
  simdjson::ondemand::parser parser;
  const simdjson::padded_string text("[" + std::string(json) + "]");
  simdjson::ondemand::document document = parser.iterate(text);
  for (auto element : document.get_array()) {
    JsonValue value = element.value();
    return read(value);
  }
  return {};
}

std::vector<Polygon> readGeometry(JsonValue& value, bool isMember);

// The polygons of a GeometryCollection's "geometries" array: those of its
// Polygons and MultiPolygons, each part's id suffixed " geometry I" for its
// member I; its other members, a null or a collection among them, give none.
std::vector<Polygon> readMembers(JsonValue& value) {
  std::vector<Polygon> polygons;
  const ElementsRead read =
      readElements(value, "geometry", [&polygons](JsonValue& member, std::size_t i) {
        if (member.type() == json_type::null) {
          skipValue(member);
          return;
        }
        for (Polygon& polygon : readGeometry(member, true)) {
          polygon.suffix = " geometry " + std::to_string(i) + polygon.suffix;
          polygons.push_back(std::move(polygon));
        }
      });
  if (read.error)
    throw AttributeError(*read.error);
  return polygons;
}

// Where one kind of geometry keeps its parts: the name of the member, an
// array, and the reader of that array.
struct PartsMember {
  std::string_view name;
  std::vector<Polygon> (*read)(JsonValue&, const std::string&);
};

// The member that holds the parts of a geometry of kind, if it has parts:
// "coordinates" of a Polygon or MultiPolygon, "geometries" of a
// GeometryCollection that is not itself a member of one.
std::optional<PartsMember> partsMember(const std::string& kind, bool isMember) {
  if (isPolygonal(kind))
    return PartsMember{"coordinates", readCoordinates};
  if (kind == "GeometryCollection" && !isMember)
    return PartsMember{"geometries",
                       [](JsonValue& v, const std::string&) { return readMembers(v); }};
  return std::nullopt;
}

// The polygons of a Polygon, a MultiPolygon or (unless the geometry is a
// member of one) a GeometryCollection; none for other kinds of geometry.
// Members come in any order: parts read before the "type" that says how, or
// read as another kind than the last "type" says, are read again from their
// text.
std::vector<Polygon> readGeometry(JsonValue& value, bool isMember) {
  const json_type type = value.type();
  if (type != json_type::object)
    wrongKind(value, type, "expected an object or null");
  std::optional<ScalarText> kind;
  // Per parts member name: its JSON type and text as last written.
  std::map<std::string, std::pair<json_type, std::string_view>, std::less<>> written;
  std::optional<std::string> readAs; // the kind the polygons were read as
  std::vector<Polygon> polygons;
  std::optional<std::string> error;
  for (auto member : value.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    JsonValue item = field.value();
    if (name == "type") {
      kind = readScalar(item);
      continue;
    }
    if (name != "coordinates" && name != "geometries") {
      skipValue(item);
      continue;
    }
    const json_type itemType = item.type();
    const char* const start = item.raw_json_token().data();
    const std::optional<PartsMember> parts =
        kind && kind->type == json_type::string ? partsMember(*kind->text, isMember) : std::nullopt;
    if (parts && parts->name == name && itemType == json_type::array) {
      readAs = *kind->text;
      error.reset();
      polygons.clear();
      try {
        polygons = parts->read(item, *readAs);
      } catch (const AttributeError& e) {
        error = e.what();
      }
    } else {
      skipValue(item);
      if (parts && parts->name == name)
        readAs.reset();
    }
    written[std::string(name)] = {
        itemType,
        std::string_view(start, static_cast<std::size_t>(item.current_location().value() - start))};
  }
  if (!kind || kind->type != json_type::string)
    throw AttributeError("\"type\" must be a string");
  const std::string& kindName = *kind->text;
  const std::optional<PartsMember> parts = partsMember(kindName, isMember);
  if (!parts)
    return {};
  const auto found = written.find(parts->name);
  if (found == written.end() || found->second.first != json_type::array)
    throw AttributeError("a " + kindName + " needs a \"" + std::string(parts->name) + "\" array");
  if (readAs != kindName)
    return readAgain(found->second.second, [&](JsonValue& v) { return parts->read(v, kindName); });
  if (error)
    throw AttributeError(*error);
  return polygons;
}

// The style properties of a feature, as written.
struct FeatureStyle {
  std::optional<Color> fill;
  std::optional<double> fillOpacity;
  std::optional<Color> stroke;
  std::optional<double> strokeOpacity;
  std::optional<double> strokeWidth;
};

const std::array<AttributeReader<FeatureStyle>, 5>& styleTable() {
  static const std::array<AttributeReader<FeatureStyle>, 5> TABLE = {{
      {"fill", [](JsonValue& v, FeatureStyle& s) { s.fill = readColor(v); }},
      {"fill-opacity", [](JsonValue& v, FeatureStyle& s) { s.fillOpacity = readUnitNumber(v); }},
      {"stroke", [](JsonValue& v, FeatureStyle& s) { s.stroke = readColor(v); }},
      {"stroke-opacity",
       [](JsonValue& v, FeatureStyle& s) { s.strokeOpacity = readUnitNumber(v); }},
      {"stroke-width", [](JsonValue& v, FeatureStyle& s) { s.strokeWidth = readFiniteNumber(v); }},
  }};
  return TABLE;
}

// A colour with its opacity, which sets the alpha channel.
Color painted(Color color, const std::optional<double>& opacity) {
  if (opacity)
    color.setA(static_cast<unsigned char>(std::lround(*opacity * 255)));
  return color;
}

// What a feature's "properties" give every part of it.
struct FeatureProperties {
  FeatureStyle style;
  std::optional<std::string> styleFault;
  std::optional<ScalarText> name;
  std::optional<ScalarText> label;
  std::optional<std::string> defaultLabel; // DEFAULT_LABEL_ATTRIBUTE's text
  std::optional<std::string> category;
  std::optional<std::string> linkKey; // the key of the property --link-key names
  // Whether the properties name what --size-property or --width-property
  // names, which a polygon's own size leaves unread.
  bool sizeNamed = false;
  bool widthNamed = false;
};

FeatureProperties readProperties(JsonValue& value, const DocumentOptions& options) {
  FeatureProperties properties;
  if (value.type() != json_type::object) {
    skipValue(value);
    return properties;
  }
  AttributeMembers<FeatureStyle, 5> style(styleTable());
  for (auto member : value.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    const bool isName = name == "name";
    const bool isLabel = !options.labelProperty.empty() && name == options.labelProperty;
    const bool isDefaultLabel = options.labelProperty.empty() && name == DEFAULT_LABEL_ATTRIBUTE;
    const bool isCategory = !options.colorProperty.empty() && name == options.colorProperty;
    const bool isLinkKey = !options.linkKey.empty() && name == options.linkKey;
    std::optional<ScalarText> text =
        readMember(name, field.value(), style, properties.style,
                   isName || isLabel || isDefaultLabel || isCategory || isLinkKey);
    if (isLinkKey && text->text)
      properties.linkKey = text->key;
    if (isName)
      properties.name = text;
    if (isLabel)
      properties.label = text;
    // The conventional label, of any other kind, is none.
    if (isDefaultLabel && text->text)
      properties.defaultLabel = text->text;
    if (isCategory)
      properties.category = text->json;
    properties.sizeNamed =
        properties.sizeNamed || (!options.sizeProperty.empty() && name == options.sizeProperty);
    properties.widthNamed =
        properties.widthNamed || (!options.widthProperty.empty() && name == options.widthProperty);
  }
  properties.styleFault = style.fault();
  return properties;
}

// "12" or "12 (France)" when the feature has a "name" property.
std::string featureName(const FeatureProperties& properties, std::size_t index) {
  std::string name = std::to_string(index);
  if (properties.name && properties.name->type == json_type::string)
    name += " (" + *properties.name->text + ")";
  return name;
}

// The feature's "name" property, else its "id", else "feature N".
std::string groupName(const FeatureProperties& properties, const std::optional<ScalarText>& id,
                      std::size_t index) {
  if (properties.name && properties.name->text)
    return *properties.name->text;
  if (id && id->text)
    return *id->text;
  return "feature " + std::to_string(index);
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

} // namespace

double doubleSignedArea(const CoordList& ring) {
  double area = 0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    area += double(ring[j].x()) * ring[i].y() - double(ring[i].x()) * ring[j].y();
  return area;
}

NamedMembers readFeature(JsonValue& feature, std::size_t index, const DocumentOptions& options,
                         std::vector<NodeRecord>& nodes, FeatureKeys& keys) {
  const json_type type = feature.type();
  if (type != json_type::object)
    wrongKind(feature, type, "expected a Feature object");
  std::optional<ScalarText> kind, id;
  bool hasGeometry = false, geometryIsNull = false;
  std::vector<Polygon> polygons;
  std::optional<std::string> geometryFault;
  FeatureProperties properties;
  for (auto member : feature.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    JsonValue value = field.value();
    if (name == "type") {
      kind = readScalar(value);
    } else if (name == "id") {
      id = readScalar(value);
    } else if (name == "properties") {
      properties = readProperties(value, options);
    } else if (name == "geometry") {
      hasGeometry = true;
      geometryIsNull = value.type() == json_type::null;
      polygons.clear();
      geometryFault.reset();
      try {
        if (geometryIsNull)
          skipValue(value);
        else
          polygons = readGeometry(value, false);
      } catch (const AttributeError& e) {
        geometryFault = e.what();
      }
    } else {
      skipValue(value);
    }
  }
  if (!kind || kind->type != json_type::string || *kind->text != "Feature")
    throw AttributeError("\"type\" must be \"Feature\"");
  if (!hasGeometry)
    throw AttributeError("missing \"geometry\"");
  if (properties.styleFault)
    throw AttributeError(*properties.styleFault);
  keys.id = id && id->text ? std::optional(id->key) : std::nullopt;
  keys.property = properties.linkKey;
  NodeRecord part;
  if (properties.label)
    part.attributes.label = labelOf(options.labelProperty, *properties.label);
  else
    part.attributes.label = properties.defaultLabel;
  part.category = properties.category;
  const NamedMembers named{properties.label.has_value(), properties.category.has_value(),
                           properties.sizeNamed, properties.widthNamed};
  if (geometryIsNull)
    return named;
  if (geometryFault)
    throw located("\"geometry\"", *geometryFault);
  const FeatureStyle& style = properties.style;
  if (style.fill)
    part.attributes.color = painted(*style.fill, style.fillOpacity);
  else if (options.colorProperty.empty())
    part.attributes.color = painted(PALETTE[index % std::size(PALETTE)], style.fillOpacity);
  else
    part.categoryOpacity = style.fillOpacity;
  part.attributes.borderColor = painted(style.stroke.value_or(BORDER_COLOR), style.strokeOpacity);
  part.attributes.borderWidth = style.strokeWidth;
  part.group = groupName(properties, id, index);
  const std::string featureId = featureName(properties, index);
  for (Polygon& polygon : polygons) {
    NodeRecord& node = nodes.emplace_back(part);
    node.id = featureId + polygon.suffix;
    setBoundingBox(node.attributes, polygon.outer);
    node.attributes.coords = std::move(polygon.outer);
    node.holes = std::move(polygon.holes);
  }
  return named;
}

} // namespace qvl::render
