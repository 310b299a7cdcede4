// SPDX-License-Identifier: Apache-2.0
#include "quorvel/PropertyTypes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace qvl {

namespace {

using detail::CharCursor;
using detail::END_OF_INPUT;
using detail::isNumberChar;
using detail::StreamCursor;

template <typename Cursor>
void skipWhitespace(Cursor& in) {
  for (int c = in.peek(); c != END_OF_INPUT && detail::isTextWhitespace(static_cast<char>(c));
       c = in.peek())
    in.bump();
}

template <typename Cursor>
bool expect(Cursor& in, char wanted) {
  skipWhitespace(in);
  if (in.peek() != static_cast<unsigned char>(wanted))
    return false;
  in.bump();
  return true;
}

// A leading '+' is accepted as the stream operators accept it; from_chars does not.
bool dropPlusSign(const char*& first, const char* last) {
  if (*first != '+')
    return true;
  ++first;
  return first != last && *first != '+' && *first != '-';
}

// Whether the decimal number [first, last) (without its sign) is below 1 in
// magnitude, from where its first significant digit stands and its exponent,
// both saturated so that no text overflows them.
bool isBelowOne(const char* first, const char* last) {
  constexpr long long SATURATED = 1'000'000;
  long long magnitude = 0; // The power of ten just above the first significant digit.
  bool significant = false;
  bool afterPoint = false;
  for (; first != last && *first != 'e' && *first != 'E'; ++first) {
    if (*first == '.') {
      afterPoint = true;
    } else if (*first != '0' || significant) {
      significant = true;
      if (!afterPoint && magnitude < SATURATED)
        ++magnitude;
    } else if (afterPoint && magnitude > -SATURATED) {
      --magnitude;
    }
  }
  long long exponent = 0;
  if (first != last) {
    ++first;
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '-' || *first == '+'))
      ++first;
    for (; first != last; ++first)
      exponent = std::min(SATURATED, exponent * 10 + (*first - '0'));
    if (negative)
      exponent = -exponent;
  }
  return magnitude + exponent <= 0;
}

// The whole token as a float. Values beyond the float range fail; values too
// small for it round to the nearest subnormal or to zero, as the stream
// operators do.
bool parseFloat(std::string_view token, float& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first == last || !dropPlusSign(first, last))
    return false;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc())
    return end == last;
  // from_chars finds a value out of range when it is beyond the largest float
  // or when it rounds to zero; the stream operators give that zero.
  const bool negative = *first == '-';
  if (error != std::errc::result_out_of_range || end != last || !isBelowOne(first + negative, last))
    return false;
  value = negative ? -0.0f : 0.0f;
  return true;
}

// What parseFloat(in.token(), value) gives, without gathering the token first:
// from_chars finds the number's end itself, and the number must end where the
// run of number characters does (a nan payload in parentheses is no number).
bool readFloatInPlace(CharCursor& in, float& value) {
  const char* first = in.where();
  const char* const last = in.limit();
  if (first == last || !dropPlusSign(first, last))
    return false;
  float parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (error != std::errc() && error != std::errc::result_out_of_range)
    return false;
  if ((end != last && isNumberChar(static_cast<unsigned char>(*end))) || end[-1] == ')')
    return false;
  if (error != std::errc() &&
      !parseFloat(std::string_view(first, std::size_t(end - first)), parsed))
    return false;
  value = parsed;
  in.moveTo(end);
  return true;
}

bool readFloat(CharCursor& in, float& value) {
  return readFloatInPlace(in, value);
}
bool readFloat(StreamCursor& in, float& value) {
  return parseFloat(in.token(), value);
}

bool parseByte(std::string_view token, unsigned char& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first == last || !dropPlusSign(first, last))
    return false;
  int number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || number < 0 || number > 255)
    return false;
  value = static_cast<unsigned char>(number);
  return true;
}

template <typename Cursor>
bool readByte(Cursor& in, unsigned char& value) {
  return parseByte(in.token(), value);
}

// "(c0,c1,...)" with SIZE components, each read by readComponent.
template <unsigned int SIZE, typename Cursor, typename Tuple, typename Read>
bool readTuple(Cursor& in, Tuple& tuple, Read readComponent) {
  if (!expect(in, '('))
    return false;
  for (unsigned int k = 0; k < SIZE; ++k) {
    if (k > 0 && !expect(in, ','))
      return false;
    skipWhitespace(in);
    if (!readComponent(in, tuple[k]))
      return false;
  }
  return expect(in, ')');
}

template <typename Cursor>
bool readPoint(Cursor& in, Coord& v) {
  Coord point;
  if (!readTuple<3>(in, point,
                    [](Cursor& from, float& component) { return readFloat(from, component); }))
    return false;
  v = point;
  return true;
}

template <typename Cursor>
bool readColor(Cursor& in, Color& v) {
  Color color;
  if (!readTuple<4>(in, color, readByte<Cursor>))
    return false;
  v = color;
  return true;
}

template <typename Cursor>
bool readBoolean(Cursor& in, bool& v) {
  skipWhitespace(in);
  const std::string_view word = in.token();
  if (word != "true" && word != "false")
    return false;
  v = word == "true";
  return true;
}

template <typename Cursor>
bool readQuoted(Cursor& in, std::string& v) {
  if (!expect(in, '"'))
    return false;
  std::string text;
  while (true) {
    int c = in.peek();
    if (c == END_OF_INPUT)
      return false;
    in.bump();
    if (c == '"')
      break;
    if (c == '\\') {
      c = in.peek();
      if (c != '"' && c != '\\')
        return false;
      in.bump();
    }
    text.push_back(static_cast<char>(c));
  }
  v = std::move(text);
  return true;
}

// Runs read(source, value) over the stream's buffer; on failure sets failbit,
// and eofbit when the input ran out.
template <typename Value, typename Read>
bool readFromStream(std::istream& is, Value& v, Read read) {
  std::istream::sentry ready(is, true);
  if (!ready)
    return false;
  StreamCursor in(is);
  if (read(in, v))
    return true;
  is.setstate(in.reachedEnd() ? std::ios_base::eofbit | std::ios_base::failbit
                              : std::ios_base::failbit);
  return false;
}

template <typename Value, typename Read>
bool readFromString(const std::string& s, Value& v, Read read) {
  CharCursor in(s.data(), s.data() + s.size());
  return read(in, v);
}

} // namespace

void PointType::write(std::ostream& os, const RealType& v) {
  os.put('(');
  os << static_cast<double>(v[0]);
  os.put(',');
  os << static_cast<double>(v[1]);
  os.put(',');
  os << static_cast<double>(v[2]);
  os.put(')');
}

bool PointType::read(std::istream& is, RealType& v) {
  return readFromStream(is, v, [](StreamCursor& in, Coord& c) { return readPoint(in, c); });
}

std::string PointType::toString(const RealType& v) {
  std::string text;
  appendString(text, v);
  return text;
}

bool PointType::fromString(RealType& v, const std::string& s) {
  return readFromString(s, v, [](CharCursor& in, Coord& c) { return readPoint(in, c); });
}

void PointType::appendString(std::string& text, const RealType& v) {
  // The longest component, "-1.23457e-308", takes 13 characters.
  char buffer[4 + 3 * 16];
  char* const last = buffer + sizeof(buffer);
  char* out = buffer;
  *out++ = '(';
  for (unsigned int k = 0; k < 3; ++k) {
    if (k > 0)
      *out++ = ',';
    // General notation with precision 6 is what a default stream writes for a double.
    out = std::to_chars(out, last, static_cast<double>(v[k]), std::chars_format::general, 6).ptr;
  }
  *out++ = ')';
  text.append(buffer, out);
}

bool PointType::parse(const char*& first, const char* last, RealType& v) {
  CharCursor in(first, last);
  if (!readPoint(in, v))
    return false;
  first = in.where();
  return true;
}

void BooleanType::write(std::ostream& os, const RealType& v) {
  os << (v ? "true" : "false");
}

bool BooleanType::read(std::istream& is, RealType& v) {
  return readFromStream(is, v, [](StreamCursor& in, bool& b) { return readBoolean(in, b); });
}

std::string BooleanType::toString(const RealType& v) {
  return v ? "true" : "false";
}

bool BooleanType::fromString(RealType& v, const std::string& s) {
  return readFromString(s, v, [](CharCursor& in, bool& b) { return readBoolean(in, b); });
}

void ColorType::write(std::ostream& os, const RealType& v) {
  os << v;
}

bool ColorType::read(std::istream& is, RealType& v) {
  return readFromStream(is, v, [](StreamCursor& in, Color& c) { return readColor(in, c); });
}

std::string ColorType::toString(const RealType& v) {
  std::string text = "(";
  for (unsigned int k = 0; k < 4; ++k) {
    if (k > 0)
      text.push_back(',');
    text += std::to_string(static_cast<int>(v[k]));
  }
  text.push_back(')');
  return text;
}

bool ColorType::fromString(RealType& v, const std::string& s) {
  return readFromString(s, v, [](CharCursor& in, Color& c) { return readColor(in, c); });
}

void StringType::write(std::ostream& os, const RealType& v) {
  os.put('"');
  for (char c : v) {
    if (c == '"' || c == '\\')
      os.put('\\');
    os.put(c);
  }
  os.put('"');
}

bool StringType::read(std::istream& is, RealType& v) {
  return readFromStream(is, v, [](StreamCursor& in, std::string& s) { return readQuoted(in, s); });
}

bool StringType::fromString(RealType& v, const std::string& s) {
  v = s;
  return true;
}

void StringType::writeb(std::ostream& os, const RealType& v) {
  const auto length = static_cast<uint32_t>(v.size());
  os.write(reinterpret_cast<const char*>(&length), sizeof(length));
  os.write(v.data(), static_cast<std::streamsize>(length));
}

bool StringType::readb(std::istream& is, RealType& v) {
  std::string text;
  if (!detail::readCounted(is, text))
    return false;
  v = std::move(text);
  return true;
}

} // namespace qvl
