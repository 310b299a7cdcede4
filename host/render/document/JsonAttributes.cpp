// SPDX-License-Identifier: Apache-2.0
#include "JsonAttributes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

namespace qvl::render {

namespace {

using simdjson::ondemand::json_type;
using Nlohmann = nlohmann::json;

// Wider than JSON's own white space by \v and \f; it serves both the outline text form and the
// trimming of raw JSON in readScalar.
constexpr std::string_view WHITESPACE = " \t\n\v\f\r";

// A double that a float can hold without becoming infinite.
bool fitsFloat(double v) {
  // The range is tested as a double, before any cast, because converting a double beyond float's
  // range to float is undefined behaviour. 1e39 is finite here and still refused.
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

// The shortest text that reads back as v.
std::string shortestText(double v) {
  // The longest shortest form of a double takes 24 characters, such as -2.2250738585072014e-308,
  // so the call cannot run out of room and ec needs no check. to_chars writes no terminating NUL,
  // hence the length taken from end.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, end);
}

// A number at the start of text, as the stream operator reads it: a value too
// small for a double rounds to zero or the nearest subnormal, which
// from_chars refuses. Advances text past it; false when there is none or it
// overflows.
bool takeNumber(std::string_view& text, double& v) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  // from_chars skips no white space, so callers do that first. It also accepts the words "inf" and
  // "nan"; TextCursor::number refuses those through fitsFloat.
  auto [end, ec] = std::from_chars(first, last, v);
  // On this error v is left unset, but end still marks where the number stops, so exactly that
  // text is copied for strtod, which needs a terminating NUL.
  if (ec == std::errc::result_out_of_range) {
    // strtod reads the same grammar in the C locale and rounds underflow.
    v = std::strtod(std::string(first, end).c_str(), nullptr);
    // 1e-400 comes back as 0 and is accepted; 1e400 comes back infinite and keeps its error.
    ec = std::isfinite(v) ? std::errc() : ec;
  }
  if (ec != std::errc())
    return false;
  // Reached only on success, so a refused number leaves text as it was.
  text.remove_prefix(static_cast<std::size_t>(end - first));
  return true;
}

// A text cursor for the outline's text form.
class TextCursor {
public:
  explicit TextCursor(std::string_view text) : rest(text) {}

  void skipSpace() {
    const std::size_t first = rest.find_first_not_of(WHITESPACE);
    // npos means that only white space is left. It must be turned into the remaining size, since
    // remove_prefix may not go past the end.
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
  }
  // Skips white space and consumes c if it is next. On false the other character stays in place,
  // so the caller can try another alternative.
  bool take(char c) {
    skipSpace();
    if (rest.empty() || rest.front() != c)
      return false;
    rest.remove_prefix(1);
    return true;
  }
  bool peek(char c) {
    skipSpace();
    return !rest.empty() && rest.front() == c;
  }
  bool number(float& out) {
    skipSpace();
    double v = 0;
    // Parsing works on a copy, so that a number that is missing or too large for a float is not
    // consumed.
    std::string_view after = rest;
    if (!takeNumber(after, v) || !fitsFloat(v))
      return false;
    rest = after;
    out = static_cast<float>(v);
    return true;
  }
  bool atEnd() {
    skipSpace();
    return rest.empty();
  }

private:
  std::string_view rest;
};

// "(x,y)" or "(x,y,z)".
bool readTextPoint(TextCursor& cursor, Coord& point) {
  float x = 0, y = 0, z = 0;
  if (!cursor.take('(') || !cursor.number(x) || !cursor.take(',') || !cursor.number(y))
    return false;
  // The third number is optional, but a comma commits to it: "(1,2)" gives z = 0, while "(1,2,)"
  // fails.
  if (cursor.take(',') && !cursor.number(z))
    return false;
  // Set before the closing parenthesis is checked, so the caller may use point only when the
  // result is true.
  point = Coord(x, y, z);
  return cursor.take(')');
}

// The value of a hexadecimal digit in either case, or -1 for any other character, which
// parseColorText tests for.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Keeps error messages short when they quote the input: up to 40 bytes are quoted whole, and
// longer text is cut there and marked with dots.
std::string shortened(const std::string& text) {
  constexpr std::size_t LIMIT = 40;
  return text.size() <= LIMIT ? text : text.substr(0, LIMIT) + "...";
}

} // namespace

std::string describeType(json_type type) {
  switch (type) {
  case json_type::null:
    return "null";
  case json_type::object:
    return "an object";
  case json_type::array:
    return "an array";
  case json_type::string:
    return "a string";
  case json_type::boolean:
    return "a boolean";
  default:
    return "a number";
  }
}

namespace {

// Reads a scalar whole.
void skipScalar(JsonValue& value, json_type type) {
  // On-Demand parses a scalar only when it is asked for, and type() judges by the first character
  // alone. Converting the value and discarding the result is therefore what checks it; each
  // conversion throws simdjson_error on malformed text.
  switch (type) {
  case json_type::number:
    static_cast<void>(static_cast<double>(value.get_double()));
    break;
  case json_type::string:
    static_cast<void>(static_cast<std::string_view>(value.get_string()));
    break;
  case json_type::boolean:
    static_cast<void>(static_cast<bool>(value.get_bool()));
    break;
  default:
    // A token may start like null without being it, so a false answer is an error here too.
    if (!static_cast<bool>(value.is_null()))
      throw simdjson::simdjson_error(simdjson::INCORRECT_TYPE);
  }
}

// A number read whole: its value, its JSON text as the canonical form writes
// it, and the index it names.
struct Number {
  double value;
  // Empty unless the number was written as an integer within 64 bits, until canonical() fills it.
  // readColorByte and wholeDigits rely on that emptiness to recognise other numbers.
  std::string json;
  std::optional<std::size_t> index;
};

Number readNumber(JsonValue& value) {
  simdjson::ondemand::number number;
  if (value.get_number().get(number) != simdjson::SUCCESS) // beyond 64 bits: a double
    return Number{value.get_double(), {}, {}};
  switch (number.get_number_type()) {
  case simdjson::ondemand::number_type::signed_integer: {
    // A negative integer keeps its digits but names no index.
    const std::int64_t v = number.get_int64();
    return Number{double(v), std::to_string(v),
                  v >= 0 ? std::optional<std::size_t>(std::size_t(v)) : std::nullopt};
  }
  case simdjson::ondemand::number_type::unsigned_integer: {
    // simdjson uses this kind for integers from 2^63 up, which int64 cannot hold.
    const std::uint64_t v = number.get_uint64();
    return Number{double(v), std::to_string(v), std::size_t(v)};
  }
  default:
    return Number{number.get_double(), {}, {}};
  }
}

// The digits of a number that is whole and within 64 bits, whichever way it
// is written; nothing otherwise.
std::optional<std::string> wholeDigits(const Number& number) {
  if (!number.json.empty())
    return number.json;
  // Both bounds are powers of two and so exact as doubles. -2^63 is included and 2^64 is not,
  // which keeps the casts below within int64 and uint64.
  constexpr double TWO_TO_63 = 9223372036854775808.0;
  const double v = number.value;
  if (v != std::trunc(v) || v < -TWO_TO_63 || v >= 2 * TWO_TO_63)
    return std::nullopt;
  // 1e2 gives "100" and -3.0 gives "-3"; -0.0 is not below 0, so it gives "0", the same as 0.
  return v < 0 ? std::to_string(std::int64_t(v)) : std::to_string(std::uint64_t(v));
}

// The canonical JSON text of a number: integers as their digits, other
// numbers in their shortest form with a fraction or an exponent.
std::string canonical(Number& number) {
  // Stores the text in number as a side effect, after which wholeDigits can no longer tell that it
  // was not written as an integer.
  if (number.json.empty())
    number.json = Nlohmann(number.value).dump();
  return number.json;
}

unsigned char readColorByte(JsonValue& value, std::size_t) {
  const json_type type = value.type();
  // readScalar both consumes the wrong value whole and supplies its JSON text for the message.
  if (type != json_type::number)
    throw AttributeError("colour byte " + shortened(readScalar(value).json) + " is not an integer");
  Number number = readNumber(value);
  // Judged by how the number is written: 255.0 and 1e2 are refused although their values are
  // whole.
  if (number.json.empty())
    throw AttributeError("colour byte " + shortened(canonical(number)) + " is not an integer");
  if (number.value < 0 || number.value > 255)
    throw AttributeError("colour byte " + number.json + " is outside 0 to 255");
  return static_cast<unsigned char>(number.value);
}

// An array or object being walked by skipValue: its iterator, its end, and
// whether a child was taken from it. The iterator moves past a child once the
// child has been read whole.
template <typename Iterator>
struct Level {
  Iterator at;
  Iterator end;
  bool taken = false;

  // Whether there is a next child.
  bool advance() {
    // The first call only compares with the end, so an empty array or object yields no child;
    // later calls first step past the child just read.
    if (taken)
      ++at;
    taken = true;
    return at != end;
  }
};
using ArrayLevel = Level<simdjson::ondemand::array_iterator>;
using ObjectLevel = Level<simdjson::ondemand::object_iterator>;

} // namespace

std::string_view memberName(simdjson::ondemand::field& field) {
  // The input holds the name's bytes, checked as UTF-8 and for control
  // characters before reading began, up to its closing quote.
  const char* const raw = field.key().raw();
  const char* end = raw;
  // Stopping at a backslash as well means that a quote reached first is the closing one, not an
  // escaped quote inside the name.
  while (*end != '"' && *end != '\\')
    ++end;
  if (*end == '"')
    return std::string_view(raw, static_cast<std::size_t>(end - raw));
  return field.unescaped_key();
}

// Walks the value depth first with an explicit stack, one Level for each array or object still
// open. Scalars are checked as they are met and add no level: [1,[2]] needs two levels at its
// deepest.
void skipValue(JsonValue& value) {
  std::vector<std::variant<ArrayLevel, ObjectLevel>> levels;
  const auto enter = [&levels](JsonValue& child) {
    const json_type type = child.type();
    if (type == json_type::array) {
      simdjson::ondemand::array array = child.get_array();
      levels.emplace_back(ArrayLevel{array.begin(), array.end()});
    } else if (type == json_type::object) {
      simdjson::ondemand::object object = child.get_object();
      levels.emplace_back(ObjectLevel{object.begin(), object.end()});
    } else {
      skipScalar(child, type);
    }
  };
  enter(value);
  while (!levels.empty()) {
    if (auto* array = std::get_if<ArrayLevel>(&levels.back())) {
      // When a level is used up, its parent becomes the last one again, and the parent's next
      // advance() moves past the finished child.
      if (!array->advance()) {
        levels.pop_back();
        continue;
      }
      JsonValue child = *array->at;
      // This may grow levels and move its elements, so array must not be used afterwards. The same
      // holds for object below.
      enter(child);
      continue;
    }
    auto& object = std::get<ObjectLevel>(levels.back());
    if (!object.advance()) {
      levels.pop_back();
      continue;
    }
    simdjson::ondemand::field field = *object.at;
    // Called for its check alone: a name with a bad escape throws here.
    memberName(field);
    enter(field.value());
  }
}

ScalarText readScalar(JsonValue& value) {
  const json_type type = value.type();
  ScalarText scalar{type, {}, {}, {}, {}};
  switch (type) {
  case json_type::string: {
    // Copied because the view points into simdjson's string buffer, while the result must stand by
    // itself.
    std::string text(static_cast<std::string_view>(value.get_string()));
    scalar.json = Nlohmann(text).dump();
    scalar.text = std::move(text);
    break;
  }
  case json_type::number: {
    Number number = readNumber(value);
    if (!number.json.empty()) { // an integer: its digits are all its forms
      scalar.index = number.index;
      scalar.key = number.json;
      scalar.text = number.json;
      scalar.json = std::move(number.json);
      break;
    }
    // This must come before canonical(), which fills number.json; wholeDigits would then return
    // "100.0" for 1e2 instead of "100".
    const std::optional<std::string> digits = wholeDigits(number);
    scalar.json = canonical(number);
    scalar.text = scalar.json;
    // For 1e2, json and text are "100.0", key is "100" and index is 100. For 2.5 the key is "2.5"
    // and there is no index; -1.0 has the key "-1" and no index.
    scalar.key = digits.value_or(scalar.json);
    if (digits && number.value >= 0)
      scalar.index = std::size_t(std::stoull(*digits));
    break;
  }
  case json_type::boolean:
    scalar.json = static_cast<bool>(value.get_bool()) ? "true" : "false";
    break;
  case json_type::null:
    skipScalar(value, type);
    scalar.json = "null";
    break;
  default: {
    // The start has to be noted before skipValue moves the reader past the value.
    const char* const start = value.raw_json_token().data();
    skipValue(value);
    // After skipValue the current location is the next token, so the slice may end in white space,
    // which is trimmed: "[1, 2] ," gives "[1, 2]".
    std::string_view written(start,
                             static_cast<std::size_t>(value.current_location().value() - start));
    written.remove_suffix(written.size() - (written.find_last_not_of(WHITESPACE) + 1));
    scalar.json = written;
  }
  }
  // Numbers have set their key by now. The rest use their JSON text, in which a string keeps its
  // quotes, so "1" and 1 stay apart.
  if (scalar.key.empty())
    scalar.key = scalar.json;
  return scalar;
}

ScalarText readScalarText(std::string_view json) {
  simdjson::ondemand::parser parser;
  // The brackets make the value an array element, because readScalar takes a JsonValue and not a
  // whole document. The result owns its strings, so it outlives this parser and text.
  const simdjson::padded_string text("[" + std::string(json) + "]");
  simdjson::ondemand::document document = parser.iterate(text);
  for (auto element : document.get_array())
    return readScalar(element.value());
  // Reached when the array has no element, that is, when json is blank.
  throw simdjson::simdjson_error(simdjson::TAPE_ERROR);
}

std::string describeType(JsonValue& value) {
  return describeType(value.type());
}

double readFiniteNumber(JsonValue& value) {
  double v = 0;
  const simdjson::error_code error = value.get_double().get(v);
  if (error == simdjson::INCORRECT_TYPE) {
    // The kind is taken before skipValue, which consumes the value.
    const std::string kind = describeType(value);
    skipValue(value);
    throw AttributeError("expected a number, got " + kind);
  }
  // Other errors mean malformed JSON and are passed on as simdjson's own, not as a fault of this
  // attribute.
  if (error != simdjson::SUCCESS)
    throw simdjson::simdjson_error(error);
  if (!fitsFloat(v))
    throw AttributeError(Nlohmann(v).dump() + " is not a finite number in single precision");
  return v;
}

double readPositiveNumber(JsonValue& value) {
  const double v = readFiniteNumber(value);
  if (!(v > 0))
    throw AttributeError(shortestText(v) + " is not a positive number");
  return v;
}

double readUnitNumber(JsonValue& value) {
  const double v = readFiniteNumber(value);
  if (!(v >= 0 && v <= 1))
    throw AttributeError(shortestText(v) + " is outside 0 to 1");
  return v;
}

Coord readPoint(JsonValue& value) {
  const json_type type = value.type();
  if (type != json_type::array) {
    // The value is read to its end before the throw, so the caller can carry on with the next
    // member. The type was saved above for the message.
    skipValue(value);
    throw AttributeError("expected an array of 2 or 3 numbers, got " + describeType(type));
  }
  Coord point;
  const ElementsRead read = readElements(value, "component", [&point](JsonValue& c, std::size_t i) {
    // Elements past the third are checked and counted but not stored, which keeps the index within
    // the point.
    if (i < 3)
      point[static_cast<unsigned int>(i)] = static_cast<float>(readFiniteNumber(c));
    else
      skipValue(c);
  });
  // A wrong count is reported ahead of a bad element: ["a"] is called an array of 1, not a
  // component that is not a number.
  if (read.count < 2 || read.count > 3)
    throw AttributeError("expected an array of 2 or 3 numbers, got an array of " +
                         std::to_string(read.count));
  if (read.error)
    throw AttributeError(*read.error);
  return point;
}

Color readColor(JsonValue& value) {
  const json_type type = value.type();
  if (type == json_type::string) {
    const std::string text = readString(value);
    if (auto color = parseColorText(text))
      return *color;
    throw AttributeError("colour text \"" + shortened(text) +
                         "\" is not \"#rrggbb\" or \"#rrggbbaa\"");
  }
  if (type != json_type::array) {
    skipValue(value);
    throw AttributeError("expected [r, g, b, a] bytes or \"#rrggbb\" / \"#rrggbbaa\", got " +
                         describeType(type));
  }
  // Alpha starts at 255, so [r, g, b] gives an opaque colour.
  unsigned char bytes[4] = {0, 0, 0, 255};
  // No noun is passed, as readColorByte's messages already say "colour byte".
  const ElementsRead read = readElements(value, nullptr, [&bytes](JsonValue& b, std::size_t i) {
    if (i < 4)
      bytes[i] = readColorByte(b, i);
    else
      skipValue(b);
  });
  if (read.count < 3 || read.count > 4)
    throw AttributeError(
        "expected [r, g, b, a] bytes or \"#rrggbb\" / \"#rrggbbaa\", got an array of " +
        std::to_string(read.count));
  if (read.error)
    throw AttributeError(*read.error);
  return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
}

CoordList readCoords(JsonValue& value) {
  CoordList coords;
  readCoordsInto(value, coords);
  return coords;
}

// When this throws, coords may hold the points read before the fault, so its contents count only
// on a normal return.
void readCoordsInto(JsonValue& value, CoordList& coords) {
  coords.clear();
  const json_type type = value.type();
  if (type == json_type::string) {
    const std::string text = readString(value);
    if (auto parsed = parseCoordsText(text)) {
      // Copied in rather than moved, so that coords keeps its own buffer for the next outline.
      coords.assign(parsed->begin(), parsed->end());
      return;
    }
    throw AttributeError("outline text \"" + shortened(text) +
                         "\" does not parse as \"((x,y,z), ...)\" with finite numbers");
  }
  if (type != json_type::array) {
    skipValue(value);
    throw AttributeError("expected an array of points or the text \"((x,y,z), ...)\", got " +
                         describeType(type));
  }
  const ElementsRead read = readElements(
      value, "point", [&coords](JsonValue& p, std::size_t) { coords.push_back(readPoint(p)); });
  // Prefixes nest: a string as the first number of the third point gives "point 2: component 0:
  // expected a number, got a string".
  if (read.error)
    throw AttributeError(*read.error);
}

SharedCoordList SharedOutlines::read(JsonValue& value) {
  // If this throws, last is untouched and later outlines can still share it.
  readCoordsInto(value, scratch);
  // Sizes are compared first, so memcmp stays within both lists, and empty lists skip it because
  // their data() may be null. Comparing bytes sets 0.0 and -0.0 apart, which costs a second copy
  // but does not change the result.
  const bool same = last && last->size() == scratch.size() &&
                    (scratch.empty() || std::memcmp(last->data(), scratch.data(),
                                                    scratch.size() * sizeof(Coord)) == 0);
  if (!same)
    last = SharedCoordList(scratch);
  return last;
}

std::string readString(JsonValue& value) {
  const json_type type = value.type();
  if (type != json_type::string) {
    skipValue(value);
    throw AttributeError("expected a string, got " + describeType(type));
  }
  // The copy frees the caller from the lifetime of simdjson's string buffer.
  return std::string(static_cast<std::string_view>(value.get_string()));
}

double readLinkWidth(JsonValue& value) {
  if (value.type() != json_type::array)
    return readPositiveNumber(value);
  // The whole array is validated as a point, but its first number alone must be positive. It
  // passes through float on the way: 0.1 stays 0.1, while [0.1, 1] gives about 0.10000000149.
  const Coord size = readPoint(value);
  if (!(size[0] > 0))
    throw AttributeError("component 0: " + shortestText(size[0]) + " is not a positive number");
  return size[0];
}

// Built on first use and kept until the program ends, so AttributeMembers can hold a reference to
// it. An added attribute needs the array size raised here and in the header, and its position
// decides whose fault is reported first.
const std::array<AttributeReader<NodeAttributes>, 11>& nodeAttributeTable() {
  static const std::array<AttributeReader<NodeAttributes>, 11> TABLE = {{
      {"viewLayout", [](JsonValue& v, NodeAttributes& a) { a.layout = readPoint(v); }},
      {"viewSize", [](JsonValue& v, NodeAttributes& a) { a.size = readPoint(v); }},
      {"viewRotation", [](JsonValue& v, NodeAttributes& a) { a.rotation = readFiniteNumber(v); }},
      {"viewColor", [](JsonValue& v, NodeAttributes& a) { a.color = readColor(v); }},
      {"viewBorderColor", [](JsonValue& v, NodeAttributes& a) { a.borderColor = readColor(v); }},
      {"viewBorderWidth",
       [](JsonValue& v, NodeAttributes& a) { a.borderWidth = readFiniteNumber(v); }},
      {"viewTexture", [](JsonValue& v, NodeAttributes& a) { a.texture = readString(v); }},
      {"viewCoords", [](JsonValue& v, NodeAttributes& a) { a.coords = readCoords(v); }},
      {"viewLabel", [](JsonValue& v, NodeAttributes& a) { a.label = readString(v); }},
      {"viewLabelColor", [](JsonValue& v, NodeAttributes& a) { a.labelColor = readColor(v); }},
      {"viewFontSize", [](JsonValue& v, NodeAttributes& a) { a.fontSize = readPositiveNumber(v); }},
  }};
  return TABLE;
}

// "viewSize" sets a link's width here, through readLinkWidth, where the node table reads the same
// name as a point.
const std::array<AttributeReader<LinkAttributes>, 3>& linkAttributeTable() {
  static const std::array<AttributeReader<LinkAttributes>, 3> TABLE = {{
      {"viewColor", [](JsonValue& v, LinkAttributes& a) { a.color = readColor(v); }},
      {"viewSize", [](JsonValue& v, LinkAttributes& a) { a.width = readLinkWidth(v); }},
      {"viewLabel", [](JsonValue& v, LinkAttributes& a) { a.label = readString(v); }},
  }};
  return TABLE;
}

std::optional<std::string> labelOf(std::string_view name, const ScalarText& value) {
  if (value.type == json_type::null)
    return std::nullopt;
  // readScalar sets text for strings and numbers alone, so its absence marks a boolean, an array
  // or an object. An empty string does have text and gives an empty label.
  if (!value.text)
    throw AttributeError("\"" + std::string(name) +
                         "\": expected a string or a number for the label, got " +
                         describeType(value.type));
  return value.text;
}

std::optional<double> magnitudeOf(std::string_view name, const ScalarText& value,
                                  std::string_view purpose) {
  if (value.type == json_type::null)
    return std::nullopt;
  const std::string quoted = "\"" + std::string(name) + "\": ";
  // This check must precede the use of value.text below, which is certain to be set for a number
  // but not for other kinds.
  if (value.type != json_type::number)
    throw AttributeError(quoted + "expected a number for the " + std::string(purpose) + ", got " +
                         describeType(value.type));
  const double number = std::strtod(value.text->c_str(), nullptr);
  if (!(number >= 0) || !std::isfinite(number))
    throw AttributeError(quoted + "expected a number from 0 up for the " + std::string(purpose) +
                         ", got " + value.json);
  return number;
}

std::optional<CoordList> parseCoordsText(std::string_view text) {
  TextCursor cursor(text);
  CoordList coords;
  if (!cursor.take('('))
    return std::nullopt;
  // "()" is a valid outline with no points. Once there is a point, each comma must be followed by
  // another, so "((0,0),)" is refused.
  if (!cursor.peek(')')) {
    do {
      Coord point;
      if (!readTextPoint(cursor, point))
        return std::nullopt;
      coords.push_back(point);
    } while (cursor.take(','));
  }
  // Only white space may follow the closing parenthesis.
  if (!cursor.take(')') || !cursor.atEnd())
    return std::nullopt;
  return coords;
}

std::optional<Color> parseColorText(std::string_view text) {
  // The length test comes first: it rules out empty text before front() is called, and leaves 6 or
  // 8 digits, so that text[i + 1] below stays in range.
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#')
    return std::nullopt;
  unsigned char bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 1; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // i runs over 1, 3, 5 and perhaps 7, so i / 2 gives 0 to 3. "#ff8000" becomes 255, 128, 0 and
    // keeps the alpha of 255.
    bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
  }
  return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
}

} // namespace qvl::render
