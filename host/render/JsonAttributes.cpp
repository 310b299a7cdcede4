/*
 * Checks JSON members and turns them into node and link attributes, with a bad value reported as
 * an AttributeError. The attribute entry points hand each member to a reader through
 * readAttribute, and readers build on one another: an outline is read as points, a point as finite
 * numbers. Messages grow on the way out, each level putting its own place in front of the text
 * from below. Outline and colour strings go to two parsers that answer with an empty optional
 * instead of throwing, and the reader that called them words the error.
 */
#include "JsonAttributes.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qvl::render {

namespace {

// Skipped between the tokens of the outline text, so "( ( 1 , 2 ) )" reads like "((1,2))".
constexpr std::string_view WHITESPACE = " \t\n\v\f\r";

// A double that a float can hold without becoming infinite.
bool fitsFloat(double v) {
  // The finite test also turns NaN away. 1e39 is a finite double but lies above the largest float,
  // about 3.4e38, so a later cast to float could not hold it.
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

// A text cursor for the outline's text form.
class TextCursor {
public:
  // Views the text without copying it, so the text must outlive the cursor.
  explicit TextCursor(std::string_view text) : rest(text) {}

  void skipSpace() {
    const std::size_t first = rest.find_first_not_of(WHITESPACE);
    // npos means that only spaces are left, and then the whole rest is dropped.
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
  }
  // Consumes c when it comes next after spaces. On a mismatch the character stays, so the caller
  // can try another one.
  bool take(char c) {
    skipSpace();
    if (rest.empty() || rest.front() != c)
      return false;
    rest.remove_prefix(1);
    return true;
  }
  // The same test as take, but c stays in the text; parseCoordsText uses it to tell "()" from a
  // list with points.
  bool peek(char c) {
    skipSpace();
    return !rest.empty() && rest.front() == c;
  }
  bool number(float& out) {
    skipSpace();
    double v = 0;
    // from_chars skips no spaces itself and stops at the first character outside the number, so
    // "1.5,2" leaves ",2". It also accepts "inf" and "nan", which fitsFloat then refuses.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || !fitsFloat(v))
      return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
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
  // The third number is optional: without a comma z stays 0, but a comma with no number after it
  // fails.
  if (cursor.take(',') && !cursor.number(z))
    return false;
  // Set before the closing bracket is checked, so point counts only when the result is true.
  point = Coord(x, y, z);
  return cursor.take(')');
}

// Gives 0 to 15 for a digit of either case and -1 for other characters; 'b' gives 'b' - 'a' + 10 =
// 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Keeps a long input from filling the message. The limit counts bytes: 41 bytes become the first
// 40 and "...".
std::string shortened(const std::string& text) {
  constexpr std::size_t LIMIT = 40;
  return text.size() <= LIMIT ? text : text.substr(0, LIMIT) + "...";
}

// Takes integers only: 255.0 is held as a floating-point number and is refused.
unsigned char readColorByte(const Json& value) {
  if (!value.is_number_integer())
    throw AttributeError("colour byte " + shortened(value.dump()) + " is not an integer");
  // Unsigned numbers beyond the signed range are read as such, never wrapped.
  const bool inRange = value.is_number_unsigned()
                           ? value.get<unsigned long long>() <= 255
                           : value.get<long long>() >= 0 && value.get<long long>() <= 255;
  if (!inRange)
    throw AttributeError("colour byte " + value.dump() + " is outside 0 to 255");
  return static_cast<unsigned char>(value.get<long long>());
}

// An absent member leaves out as it was, while a null one counts as present and goes to reader. T
// is deduced from both out and reader, so pairing a field with a reader of another type does not
// compile.
template <typename T>
void readAttribute(const Json& object, const char* name, std::optional<T>& out,
                   T (*reader)(const Json&)) {
  const auto found = object.find(name);
  if (found == object.end())
    return;
  try {
    out = reader(*found);
  } catch (const AttributeError& e) {
    // The name goes in front last, as in "viewCoords": point 2: component 0: expected a number,
    // got a string.
    throw AttributeError("\"" + std::string(name) + "\": " + e.what());
  }
}

// A positive number, or an array of 2 or 3 numbers whose first is positive.
double readLinkWidth(const Json& value) {
  if (!value.is_array())
    return readPositiveNumber(value);
  // readPoint checks each component, so a bad second or third one fails too, though only the first
  // is used.
  const Coord size = readPoint(value);
  // Tested after the narrowing to float: 1e-60 has become 0 by then and is refused.
  if (!(size[0] > 0))
    throw AttributeError("component 0: " + value[0].dump() + " is not a positive number");
  return size[0];
}

std::string readString(const Json& value) {
  if (!value.is_string())
    throw AttributeError("expected a string, got " + describeType(value));
  return value.get<std::string>();
}

} // namespace

std::string describeType(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::object:
    return "an object";
  case Json::value_t::array:
    return "an array";
  case Json::value_t::string:
    return "a string";
  case Json::value_t::boolean:
    return "a boolean";
  case Json::value_t::binary:
    return "binary data";
  case Json::value_t::discarded:
    return "nothing";
  // The signed, unsigned and floating-point types end up here.
  default:
    return "a number";
  }
}

double readFiniteNumber(const Json& value) {
  if (!value.is_number())
    throw AttributeError("expected a number, got " + describeType(value));
  const double v = value.get<double>();
  if (!fitsFloat(v))
    throw AttributeError(value.dump() + " is not a finite number in single precision");
  return v;
}

double readPositiveNumber(const Json& value) {
  const double v = readFiniteNumber(value);
  if (!(v > 0))
    throw AttributeError(value.dump() + " is not a positive number");
  return v;
}

double readUnitNumber(const Json& value) {
  const double v = readFiniteNumber(value);
  if (!(v >= 0 && v <= 1))
    throw AttributeError(value.dump() + " is outside 0 to 1");
  return v;
}

std::optional<std::string> scalarText(const Json& value) {
  if (value.is_string())
    return value.get<std::string>();
  if (value.is_number())
    return value.dump();
  return std::nullopt;
}

Coord readPoint(const Json& value) {
  if (!value.is_array() || value.size() < 2 || value.size() > 3)
    throw AttributeError(
        "expected an array of 2 or 3 numbers, got " +
        (value.is_array() ? "an array of " + std::to_string(value.size()) : describeType(value)));
  // The loop writes only the components that are present; with two numbers, z keeps the value
  // Coord starts with.
  Coord point;
  for (std::size_t i = 0; i < value.size(); ++i) {
    try {
      point[static_cast<unsigned int>(i)] = static_cast<float>(readFiniteNumber(value[i]));
    } catch (const AttributeError& e) {
      throw AttributeError("component " + std::to_string(i) + ": " + e.what());
    }
  }
  return point;
}

Color readColor(const Json& value) {
  if (value.is_string()) {
    if (auto color = parseColorText(value.get<std::string>()))
      return *color;
    throw AttributeError("colour text \"" + shortened(value.get<std::string>()) +
                         "\" is not \"#rrggbb\" or \"#rrggbbaa\"");
  }
  if (!value.is_array() || value.size() < 3 || value.size() > 4)
    throw AttributeError(
        "expected [r, g, b, a] bytes or \"#rrggbb\" / \"#rrggbbaa\", got " +
        (value.is_array() ? "an array of " + std::to_string(value.size()) : describeType(value)));
  // Three bytes leave the alpha to Color's constructor, while parseColorText fills in 255 itself.
  Color color(readColorByte(value[0]), readColorByte(value[1]), readColorByte(value[2]));
  if (value.size() == 4)
    color.setA(readColorByte(value[3]));
  return color;
}

// A string goes to parseCoordsText, an array to readPoint item by item. An empty array gives an
// empty list, as the text "()" does.
CoordList readCoords(const Json& value) {
  if (value.is_string()) {
    if (auto coords = parseCoordsText(value.get<std::string>()))
      return std::move(*coords);
    throw AttributeError("outline text \"" + shortened(value.get<std::string>()) +
                         "\" does not parse as \"((x,y,z), ...)\" with finite numbers");
  }
  if (!value.is_array())
    throw AttributeError("expected an array of points or the text \"((x,y,z), ...)\", got " +
                         describeType(value));
  CoordList coords;
  coords.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    try {
      coords.push_back(readPoint(value[i]));
    } catch (const AttributeError& e) {
      throw AttributeError("point " + std::to_string(i) + ": " + e.what());
    }
  }
  return coords;
}

// Stops at the first bad attribute in this order. Those read before it stay set, so a caller that
// catches the error holds a partly filled attributes.
void readNodeAttributes(const Json& object, NodeAttributes& attributes) {
  readAttribute(object, "viewLayout", attributes.layout, readPoint);
  readAttribute(object, "viewSize", attributes.size, readPoint);
  readAttribute(object, "viewRotation", attributes.rotation, readFiniteNumber);
  readAttribute(object, "viewColor", attributes.color, readColor);
  readAttribute(object, "viewBorderColor", attributes.borderColor, readColor);
  readAttribute(object, "viewBorderWidth", attributes.borderWidth, readFiniteNumber);
  readAttribute(object, "viewTexture", attributes.texture, readString);
  readAttribute(object, "viewCoords", attributes.coords, readCoords);
  readAttribute(object, "viewLabel", attributes.label, readString);
  readAttribute(object, "viewLabelColor", attributes.labelColor, readColor);
  readAttribute(object, "viewFontSize", attributes.fontSize, readPositiveNumber);
}

void readLinkAttributes(const Json& object, LinkAttributes& attributes) {
  readAttribute(object, "viewColor", attributes.color, readColor);
  readAttribute(object, "viewSize", attributes.width, readLinkWidth);
}

// A label found here replaces one already in node, so calling this after readNodeAttributes lets
// the chosen property win over "viewLabel". An empty property name switches its lookup off.
void readOptionProperties(const Json& object, const DocumentOptions& options, NodeRecord& node) {
  if (!options.labelProperty.empty())
    if (const auto found = object.find(options.labelProperty);
        found != object.end() && !found->is_null()) {
      std::optional<std::string> text = scalarText(*found);
      if (!text)
        throw AttributeError("\"" + options.labelProperty +
                             "\": expected a string or a number for the label, got " +
                             describeType(*found));
      node.attributes.label = std::move(text);
    }
  // The JSON text keeps types apart: the string "1" gives a category with its quotes, the number 1
  // one without. A null member gives the category null.
  if (!options.colorProperty.empty())
    if (const auto found = object.find(options.colorProperty); found != object.end())
      node.category = found->dump();
}

// A comma must be followed by another point, so "((1,2),)" fails, and so does text after the last
// bracket.
std::optional<CoordList> parseCoordsText(std::string_view text) {
  TextCursor cursor(text);
  CoordList coords;
  if (!cursor.take('('))
    return std::nullopt;
  if (!cursor.peek(')')) {
    do {
      Coord point;
      if (!readTextPoint(cursor, point))
        return std::nullopt;
      coords.push_back(point);
    } while (cursor.take(','));
  }
  if (!cursor.take(')') || !cursor.atEnd())
    return std::nullopt;
  return coords;
}

std::optional<Color> parseColorText(std::string_view text) {
  // These two lengths leave an even number of digits after the '#', so text[i + 1] below stays
  // inside the text.
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#')
    return std::nullopt;
  unsigned char bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 1; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // i runs over 1, 3, 5 and 7, giving index 0 to 3. In "#ff8000" the digits at 3 are 8 and 0, so
    // bytes[1] = 8 * 16 + 0 = 128.
    bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
  }
  return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
}

} // namespace qvl::render
