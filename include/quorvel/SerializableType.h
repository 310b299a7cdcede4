// SPDX-License-Identifier: Apache-2.0
// Value-type traits: the stateless classes that tell a property template how
// to write, read, show and parse the values of one kind.
//
// qvl::TypeInterface<T> is the base of every traits class; qvl::SerializableType<T>
// gives plain values their stream forms; qvl::SerializableVectorType gives a list
// of elements its text form "(e0, e1, ...)" and its binary form (a little-endian
// unsigned 32-bit count followed by the raw elements).
//
// Invariants: the traits hold no data and keep nothing between calls. toString
// of a list gives exactly the bytes that write gives on a default-constructed
// output string stream, and fromString accepts exactly what read accepts on a
// fresh input string stream with the delimiters "(", ",", ")".
#ifndef QUORVEL_SERIALIZABLETYPE_H
#define QUORVEL_SERIALIZABLETYPE_H

#include "Export.h"
#include "TextCursor.h"

#include <bit>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qvl {

static_assert(std::endian::native == std::endian::little,
              "the binary forms are the in-memory images on a little-endian machine");

// Base of every value-type traits class: a kind with a binary form (its raw
// bytes) and no text form.
template <typename T>
class QVL_CORE_API TypeInterface {
public:
  using RealType = T;

  // The value a new property starts with: a value-initialised T.
  static RealType defaultValue() { return RealType(); }
  // No text form: writes nothing, and read and fromString always fail.
  static void write(std::ostream&, const RealType&) {}
  static bool read(std::istream&, RealType&) { return false; }
  static std::string toString(const RealType&) { return std::string(); }
  static bool fromString(RealType&, const std::string&) { return false; }
  // The sizeof(T) bytes of v, for trivially copyable kinds.
  static void writeb(std::ostream& os, const RealType& v);
  // Reads sizeof(T) bytes; false, with v untouched, when the stream cannot deliver them.
  static bool readb(std::istream& is, RealType& v);
  // Bytes of the binary form of one value, 0 when each value carries its own size.
  static unsigned int valueSize() { return sizeof(RealType); }
};

// Traits of a plain value written and read with the stream operators << and >>.
template <typename T>
class QVL_CORE_API SerializableType : public TypeInterface<T> {
public:
  using RealType = T;

  // os << v, with the stream's settings.
  static void write(std::ostream& os, const RealType& v);
  // is >> v; true when the extraction succeeded.
  static bool read(std::istream& is, RealType& v);
  // write on a default-constructed output string stream.
  static std::string toString(const RealType& v);
  // read on an input string stream over s; v is untouched on failure.
  static bool fromString(RealType& v, const std::string& s);
};

// Traits of a list of ELT_TYPE whose elements ELT_READER writes and reads.
// With openParen 1 the text of every element begins with "(".
//
// ELT_READER provides static write(std::ostream&, const ELT_TYPE&) and
// read(std::istream&, ELT_TYPE&); when it also provides
// appendString(std::string&, const ELT_TYPE&) (the bytes write gives on a
// default stream) and parse(const char*& first, const char* last, ELT_TYPE&)
// (what read does on a fresh stream over [first, last), advancing first past
// the element on success), toString and fromString use them and build no stream.
template <typename ELT_TYPE, typename ELT_READER, int openParen>
class QVL_CORE_API SerializableVectorType : public TypeInterface<std::vector<ELT_TYPE>> {
public:
  using RealType = std::vector<ELT_TYPE>;

  // Parses one list into v: openChar, elements separated by sepChar, closeChar.
  // A zero openChar or closeChar means the list has none. On failure v keeps
  // the elements read before it and the stream stays where reading stopped;
  // on success nothing after closeChar is read.
  static bool readVector(std::istream& is, RealType& v, char openChar = '(', char sepChar = ',',
                         char closeChar = ')');
  // Writes "(", the elements separated by ", ", then ")", with the stream's settings.
  static void writeVector(std::ostream& os, const RealType& v);

  // writeVector.
  static void write(std::ostream& os, const RealType& v);
  // readVector.
  static bool read(std::istream& is, RealType& v, char openChar = '(', char sepChar = ',',
                   char closeChar = ')');
  // Binary form: the element count as a little-endian unsigned 32-bit number,
  // then the elements' bytes, in one write each.
  static void writeb(std::ostream& os, const RealType& v);
  // Reads the binary form into v; false when the stream cannot deliver the count
  // or every element (v is untouched when the count fails, unspecified after
  // that). Never allocates much more than the stream has delivered, so a damaged
  // count cannot exhaust memory; a stream that holds the whole list is read in one read.
  static bool readb(std::istream& is, RealType& v);
  // 0: each list carries its own count.
  static unsigned int valueSize() { return 0; }
  // readVector with "(", ",", ")" on a fresh input string stream over s.
  static bool fromString(RealType& v, const std::string& s);
  // The text writeVector gives on a default-constructed output string stream.
  static std::string toString(const RealType& v);

  // readVector on a fresh input string stream over text, without building the
  // stream when ELT_READER can parse characters directly.
  static bool parseVector(std::string_view text, RealType& v, char openChar = '(',
                          char sepChar = ',', char closeChar = ')');

private:
  template <typename Cursor>
  static bool readWith(Cursor& in, RealType& v, char openChar, char sepChar, char closeChar);
};

} // namespace qvl

#include "cxx/SerializableType.cxx"

#endif
