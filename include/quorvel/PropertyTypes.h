// SPDX-License-Identifier: Apache-2.0
// The value-type traits of the host's properties: how a coordinate, a list of
// coordinates, a number, a colour, a text, a size, an integer and a flag are
// written, read, shown and parsed.
//
// Text forms, each written with the stream's current settings by write and with
// a default stream's settings (general notation, 6 significant digits, classic
// locale) by toString:
//   coordinate, size  "(x,y,z)"            list of coordinates  "((x,y,z), (x,y,z))"
//   colour            "(r,g,b,a)"          number, integer      as the stream writes it
//   flag              "true" or "false"    text                 see StringType
// Readers accept what the writers produce, with any of the six whitespace
// characters around numbers and punctuation; a failed parse leaves the value
// as it was (lists: see SerializableVectorType).
#ifndef QUORVEL_PROPERTYTYPES_H
#define QUORVEL_PROPERTYTYPES_H

#include "Color.h"
#include "Coord.h"
#include "Export.h"
#include "SerializableType.h"

#include <string>

namespace qvl {

// Traits of qvl::Coord. Binary form: the 12 bytes of x, y, z.
class QVL_CORE_API PointType : public TypeInterface<Coord> {
public:
  using RealType = Coord;

  // (0, 0, 0).
  static RealType defaultValue() { return RealType(); }
  // "(x,y,z)", each component widened to double and written with the stream's settings.
  static void write(std::ostream& os, const RealType& v);
  // Reads "(x,y,z)" through its closing ")"; leading whitespace is skipped.
  // Components are decimal or exponent notation, optionally signed, or inf,
  // infinity and nan; a value beyond the float range fails, one too small for
  // it rounds to the nearest subnormal or to zero, as >> does. On failure v is
  // untouched and the stream's failbit is set.
  static bool read(std::istream& is, RealType& v);
  // write on a default stream, built without one.
  static std::string toString(const RealType& v);
  // read on a fresh stream over s; text after the closing ")" is ignored.
  static bool fromString(RealType& v, const std::string& s);

  // Appends toString(v) to text.
  static void appendString(std::string& text, const RealType& v);
  // read over the characters [first, last); on success first is just past the ")".
  static bool parse(const char*& first, const char* last, RealType& v);
};

// Traits of a list of coordinates: "(" then "(x,y,z)" texts separated by ", " then ")".
using LineType = SerializableVectorType<Coord, PointType, 1>;

// Traits of a double, written and read by the stream operators.
class QVL_CORE_API DoubleType : public SerializableType<double> {
public:
  using RealType = double;
};

// Traits of an int, written and read by the stream operators.
class QVL_CORE_API IntegerType : public SerializableType<int> {
public:
  using RealType = int;
};

// Traits of a flag, whose text is "true" or "false".
class QVL_CORE_API BooleanType : public TypeInterface<bool> {
public:
  using RealType = bool;

  static void write(std::ostream& os, const RealType& v);
  // Skips leading whitespace, then reads "true" or "false".
  static bool read(std::istream& is, RealType& v);
  static std::string toString(const RealType& v);
  static bool fromString(RealType& v, const std::string& s);
};

// Traits of qvl::Color, whose text is "(r,g,b,a)" with decimal bytes 0 to 255.
class QVL_CORE_API ColorType : public TypeInterface<Color> {
public:
  using RealType = Color;

  // Opaque black.
  static RealType defaultValue() { return RealType(); }
  static void write(std::ostream& os, const RealType& v);
  // Reads "(r,g,b,a)" through its ")"; each component an integer 0 to 255. On
  // failure v is untouched and the stream's failbit is set.
  static bool read(std::istream& is, RealType& v);
  static std::string toString(const RealType& v);
  static bool fromString(RealType& v, const std::string& s);
};

// Traits of a text. toString and fromString are the identity: a string
// property's text value is the text itself, and every text parses. write and
// read use a quoted form that can sit inside a longer text (a list, a file):
// the text between double quotes, with '"' and '\' written as \" and \\; read
// skips leading whitespace and fails on a missing quote or another escape.
// Binary form: the length as a little-endian unsigned 32-bit number, then the bytes.
class QVL_CORE_API StringType : public TypeInterface<std::string> {
public:
  using RealType = std::string;

  static void write(std::ostream& os, const RealType& v);
  static bool read(std::istream& is, RealType& v);
  static std::string toString(const RealType& v) { return v; }
  static bool fromString(RealType& v, const std::string& s);
  static void writeb(std::ostream& os, const RealType& v);
  // false, with v untouched, when the stream cannot deliver the length or every byte.
  static bool readb(std::istream& is, RealType& v);
  // 0: each text carries its own length.
  static unsigned int valueSize() { return 0; }
};

// Traits of a node size: three floats, width, height and depth, with the text
// form of a coordinate. A new size is (1, 1, 1), the unit cube.
class QVL_CORE_API SizeType : public PointType {
public:
  using RealType = Coord;

  static RealType defaultValue() { return RealType(1, 1, 1); }
};

} // namespace qvl

#endif
