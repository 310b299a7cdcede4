// SPDX-License-Identifier: Apache-2.0
// Validation of single JSON values, read with simdjson On-Demand, into the
// render host's attribute values; shared by the node-link and GeoJSON readers.
//
// Every reader here consumes its value whole, checking that it is well-formed
// JSON, whatever the outcome: a syntax error throws simdjson::simdjson_error,
// and a value of the wrong kind throws AttributeError with a message that
// says what was expected and what came ("expected a number, got a string")
// only after the value has been read to its end, so that the caller may
// report the fault once the enclosing node has been read. The caller adds
// the place (file, line, node and attribute).
#ifndef QUORVEL_RENDER_JSONATTRIBUTES_H
#define QUORVEL_RENDER_JSONATTRIBUTES_H

#include "GraphDocument.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvl::render {

using JsonValue = simdjson::ondemand::value;

struct AttributeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name of an object member: its text in the input when it has no escape,
// else its unescaped text (valid until the next unescaped name or string).
std::string_view memberName(simdjson::ondemand::field& field);

// Reads value to its end, checking it, and drops it. Nesting depth costs
// heap, never stack.
void skipValue(JsonValue& value);

// A value read for its text: its kind, and its text as messages and keys
// use it.
struct ScalarText {
  simdjson::ondemand::json_type type;
  // The JSON text in one canonical form: strings with the fewest escapes,
  // numbers in their shortest form (1e2 is "100.0"); arrays and objects as
  // written.
  std::string json;
  // A string's text, or a number's JSON text; empty for other kinds.
  std::optional<std::string> text;
  // A number that is a whole number from 0 up, as an index.
  std::optional<std::size_t> index;
  // The value as ids compare it: equal for equal numbers however written
  // (1, 1.0 and 1e0 all give "1"), a string's canonical JSON text otherwise,
  // so that a number never equals a string.
  std::string key;
};

// Reads value whole for its text.
ScalarText readScalar(JsonValue& value);
// What readScalar gives for the JSON text of one value.
ScalarText readScalarText(std::string_view json);

// The JSON type as a message names it: "a string", "an array", ...
std::string describeType(simdjson::ondemand::json_type type);
// The JSON type of value, which stays unread, as a message names it.
std::string describeType(JsonValue& value);

// A finite number.
double readFiniteNumber(JsonValue& value);
// A finite number greater than 0.
double readPositiveNumber(JsonValue& value);
// A number from 0 to 1.
double readUnitNumber(JsonValue& value);
// An array of 2 or 3 finite numbers; z is 0 when absent.
Coord readPoint(JsonValue& value);
// [r, g, b] or [r, g, b, a] integer bytes, or "#rrggbb" / "#rrggbbaa".
Color readColor(JsonValue& value);
// [[x, y, z], ...] (2 or 3 numbers each) or the text form "((x,y,z), ...)".
CoordList readCoords(JsonValue& value);
// As readCoords, into coords, which is emptied first and keeps its capacity.
void readCoordsInto(JsonValue& value, CoordList& coords);

// Reads outlines as readCoords does, giving one that equals the last it read
// (the same bytes) the same copy: a run of equal outlines holds one, and
// reading one more of them allocates nothing.
class SharedOutlines {
public:
  SharedCoordList read(JsonValue& value);

private:
  CoordList scratch;
  SharedCoordList last;
};
// A string.
std::string readString(JsonValue& value);
// A positive number, or an array of 2 or 3 numbers whose first is positive.
double readLinkWidth(JsonValue& value);

// Calls read(element, i) for each element of the array value, i counted
// from 0; after the first AttributeError the other elements are only
// checked. Returns the element count and that first error, prefixed with
// "NOUN i: " when noun is given.
struct ElementsRead {
  std::size_t count = 0;
  std::optional<std::string> error;
};
template <typename Read>
ElementsRead readElements(JsonValue& array, const char* noun, Read read);

// The attributes of one kind (NodeAttributes, LinkAttributes) that members
// of an object set, each by its name and its reader.
template <typename Attributes>
struct AttributeReader {
  std::string_view name;
  void (*read)(JsonValue&, Attributes&);
};

// Reads the members of one object that are attributes, in any order; a
// member repeated counts by its last value. fault() then gives the error of
// the first bad attribute in the table's order, prefixed with its quoted
// name, as if they had been read in that order.
template <typename Attributes, std::size_t N>
class AttributeMembers {
public:
  explicit AttributeMembers(const std::array<AttributeReader<Attributes>, N>& table)
      : table(table) {}

  // Reads value into attributes when name is in the table; false, with the
  // value unread, otherwise.
  bool read(std::string_view name, JsonValue& value, Attributes& attributes);
  // Reads value for the table's attribute name with read(value) in place of
  // the table's reader, its fault kept as read keeps it. name must be in the
  // table.
  template <typename Read>
  void readWith(std::string_view name, JsonValue& value, Read read);
  std::optional<std::string> fault() const;

private:
  // Runs read(value) for the attribute at index k, keeping its fault.
  template <typename Read>
  void readAt(std::size_t k, JsonValue& value, Read read);

  const std::array<AttributeReader<Attributes>, N>& table;
  // The faults, by the attribute's index in the table: empty for a good
  // object, so that reading one costs no allocation.
  std::vector<std::pair<std::size_t, std::string>> errors;
};

// Reads one member named name: into attributes through members when it is
// one of theirs, and for its text when wantText; whatever it is not used for
// is checked and dropped. The text when wanted.
template <typename Attributes, std::size_t N>
std::optional<ScalarText> readMember(std::string_view name, JsonValue& value,
                                     AttributeMembers<Attributes, N>& members,
                                     Attributes& attributes, bool wantText);

// The node attributes, "viewLayout" to "viewFontSize", in the order their
// faults are reported.
const std::array<AttributeReader<NodeAttributes>, 11>& nodeAttributeTable();
// The link attributes "viewColor", "viewSize" and "viewLabel".
const std::array<AttributeReader<LinkAttributes>, 3>& linkAttributeTable();

// A node's label from a member named by --label-property: a string, or a
// number as its JSON text; nothing for null. Throws AttributeError naming
// the member for other kinds.
std::optional<std::string> labelOf(std::string_view name, const ScalarText& value);

// A node's or link's magnitude from a member named by --size-property or
// --width-property: a number from 0 up; nothing for null. Throws
// AttributeError naming the member and what the number is for ("size",
// "width") for other kinds and for a negative number.
std::optional<double> magnitudeOf(std::string_view name, const ScalarText& value,
                                  std::string_view purpose);

} // namespace qvl::render

#include "JsonAttributes.inl"

#endif
