// Validation of single JSON values into the render host's attribute values,
// shared by the node-link and GeoJSON readers.
//
// Each reader returns the value or throws AttributeError with a message that
// says what was expected and what came ("expected a number, got a string");
// the caller adds the place (file, line, node and attribute).
#ifndef QUORVEL_RENDER_JSONATTRIBUTES_H
#define QUORVEL_RENDER_JSONATTRIBUTES_H

#include "GraphDocument.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace qvl::render {

using Json = nlohmann::json;

struct AttributeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A finite number.
double readFiniteNumber(const Json& value);
// A finite number greater than 0.
double readPositiveNumber(const Json& value);
// A number from 0 to 1.
double readUnitNumber(const Json& value);
// An array of 2 or 3 finite numbers; z is 0 when absent.
Coord readPoint(const Json& value);
// [r, g, b] or [r, g, b, a] integer bytes, or "#rrggbb" / "#rrggbbaa".
Color readColor(const Json& value);
// [[x, y, z], ...] (2 or 3 numbers each) or the text form "((x,y,z), ...)".
CoordList readCoords(const Json& value);

// A string's text, or a number's JSON text; empty for other values.
std::optional<std::string> scalarText(const Json& value);

// Sets in attributes every attribute of object that it names ("viewLayout",
// "viewColor", ...); other members are ignored. Throws AttributeError whose
// message starts with the attribute's quoted name.
void readNodeAttributes(const Json& object, NodeAttributes& attributes);

// Sets in attributes the link attributes of object ("viewColor", and
// "viewSize": a positive width, or an array whose first component is one).
// Throws AttributeError whose message starts with the attribute's quoted name.
void readLinkAttributes(const Json& object, LinkAttributes& attributes);

// Sets node's label from the member of object named by
// options.labelProperty (a string, or a number as its JSON text; null reads
// nothing), and its category from the member named by options.colorProperty
// (its JSON text). Throws AttributeError naming the member.
void readOptionProperties(const Json& object, const DocumentOptions& options, NodeRecord& node);

// The JSON type of value as a message names it: "a string", "an array", ...
std::string describeType(const Json& value);

} // namespace qvl::render

#endif
