// SPDX-License-Identifier: Apache-2.0
// qvl::detail::StreamCursor and qvl::detail::CharCursor: the one view of text
// input that every text reader walks, the list grammar (SerializableType.h)
// and the element grammars of coordinates, colours, flags and quoted texts
// (PropertyTypes.h) alike, over a stream or over characters in memory.
//
// Each offers two levels. Tokens: extract() takes the next character that is
// not whitespace as formatted extraction of a char does, and putback() gives
// it back. Characters: peek() and bump() look at and pass the next character
// as it stands, and token() takes the longest run of characters that may
// belong to a number. A cursor borrows its input and must not outlive it.
#ifndef QUORVEL_TEXTCURSOR_H
#define QUORVEL_TEXTCURSOR_H

#include <cassert>
#include <istream>
#include <string>
#include <string_view>

namespace qvl::detail {

// True for the six characters space, tab, line feed, vertical tab, form feed
// and carriage return; never for bytes 0x80 to 0xFF, whatever the locale.
constexpr bool isTextWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What peek() gives at the end of the input.
constexpr int END_OF_INPUT = -1;

// Characters that may belong to a number: digits, letters (exponents, inf,
// nan), the decimal point and signs. A token is the longest run of them.
constexpr bool isNumberChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-';
}

// A cursor over an input stream. extract() is formatted extraction (a sentry,
// whitespace skipped when the stream's skipws flag is set, eofbit and failbit
// at the end); the character level reads the stream's buffer directly and
// only records whether it met the end (reachedEnd()).
class StreamCursor {
public:
  explicit StreamCursor(std::istream& is) : stream(is) {}

  bool extract(char& c) {
    std::istream::sentry ready(stream, true);
    if (!ready)
      return false;
    std::streambuf* buffer = stream.rdbuf();
    Traits::int_type next = buffer->sgetc();
    if (stream.flags() & std::ios_base::skipws)
      while (!Traits::eq_int_type(next, Traits::eof()) &&
             isTextWhitespace(Traits::to_char_type(next)))
        next = buffer->snextc();
    if (Traits::eq_int_type(next, Traits::eof())) {
      stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return false;
    }
    c = Traits::to_char_type(next);
    buffer->sbumpc();
    return true;
  }
  void putback(char c) { stream.putback(c); }
  // Reads one element with READER's stream reader.
  template <typename READER, typename ELT>
  bool readElement(ELT& element) {
    return READER::read(stream, element);
  }

  int peek() {
    const auto c = stream.rdbuf()->sgetc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      endSeen = true;
      return END_OF_INPUT;
    }
    return static_cast<unsigned char>(Traits::to_char_type(c));
  }
  void bump() { stream.rdbuf()->sbumpc(); }
  // The token, gathered in a small local array (in a string only when it is
  // unusually long); valid until the next call.
  std::string_view token() {
    std::size_t length = 0;
    spill.clear();
    for (int c = peek(); c != END_OF_INPUT && isNumberChar(c); c = peek()) {
      if (length < sizeof(local)) {
        local[length++] = static_cast<char>(c);
      } else {
        if (spill.empty())
          spill.assign(local, length);
        spill.push_back(static_cast<char>(c));
      }
      bump();
    }
    return spill.empty() ? std::string_view(local, length) : std::string_view(spill);
  }
  bool reachedEnd() const { return endSeen; }

private:
  using Traits = std::istream::traits_type;
  std::istream& stream;
  bool endSeen = false;
  char local[64];
  std::string spill;
};

// A cursor over the characters [first, last), behaving exactly as a fresh
// input string stream over them would: once an extraction fails, every later
// one fails and putting back does nothing.
class CharCursor {
public:
  CharCursor(const char* first, const char* last) : position(first), end(last) {}

  bool extract(char& c) {
    if (failed)
      return false;
    while (position != end && isTextWhitespace(*position))
      ++position;
    if (position == end) {
      failed = true;
      return false;
    }
    c = *position++;
    return true;
  }
  void putback(char c) {
    if (failed)
      return;
    assert(position[-1] == c && "only the character just extracted is put back");
    (void)c;
    --position;
  }
  // Reads one element with READER's character parser.
  template <typename READER, typename ELT>
  bool readElement(ELT& element) {
    return READER::parse(position, end, element);
  }

  int peek() const {
    return position != end ? static_cast<unsigned char>(*position) : END_OF_INPUT;
  }
  void bump() { ++position; }
  std::string_view token() {
    const char* start = position;
    while (position != end && isNumberChar(static_cast<unsigned char>(*position)))
      ++position;
    return std::string_view(start, static_cast<std::size_t>(position - start));
  }
  // The characters left, for readers that scan them in place.
  const char* where() const { return position; }
  const char* limit() const { return end; }
  void moveTo(const char* next) { position = next; }

private:
  const char* position;
  const char* end;
  bool failed = false;
};

} // namespace qvl::detail

#endif
