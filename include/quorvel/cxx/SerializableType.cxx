// SPDX-License-Identifier: Apache-2.0
// Template bodies of the value-type traits; included by SerializableType.h only.

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstring>
#include <limits>
#include <sstream>
#include <type_traits>

namespace qvl {

namespace detail {

// ELT_READER can append the default-stream text of an element to a string.
template <typename READER, typename ELT>
concept AppendsString = requires(std::string& text, const ELT& element) {
  READER::appendString(text, element);
};

// ELT_READER can parse an element straight from characters.
template <typename READER, typename ELT>
concept ParsesChars = requires(const char*& first, const char* last, ELT& element) {
  { READER::parse(first, last, element) } -> std::convertible_to<bool>;
};

// Reads a length-prefixed value into out, a std::vector or std::basic_string
// of trivially copyable elements: the count as a little-endian unsigned
// 32-bit number, then the elements' bytes. False when the stream cannot
// deliver the count (out untouched) or every element (out then holds what
// arrived). A damaged count can announce 2^32 - 1 elements, so out grows only
// as far as the stream has delivered, or says it holds, plus one step: each
// step at most doubles what has arrived, so the memory taken stays within
// twice the data read plus the first step. A stream that holds the whole
// value is read in one read.
template <typename SEQUENCE>
bool readCounted(std::istream& is, SEQUENCE& out) {
  using Element = typename SEQUENCE::value_type;
  static_assert(std::is_trivially_copyable_v<Element>, "the binary form is the elements' bytes");
  uint32_t count = 0;
  if (!is.read(reinterpret_cast<char*>(&count), sizeof(count)))
    return false;
  constexpr std::size_t firstStep = 4096;
  const std::size_t total = count;
  const std::streamsize available = is.rdbuf()->in_avail();
  const std::size_t availableElements =
      available > 0 ? static_cast<std::size_t>(available) / sizeof(Element) : 0;
  std::size_t have = 0;
  std::size_t next = std::min(total, std::max(firstStep, availableElements));
  out.resize(next);
  while (have < total) {
    const auto bytes = static_cast<std::streamsize>((next - have) * sizeof(Element));
    if (!is.read(reinterpret_cast<char*>(out.data() + have), bytes))
      return false;
    have = next;
    next = std::min(total, 2 * have);
    out.resize(next);
  }
  return true;
}

} // namespace detail

template <typename T>
void TypeInterface<T>::writeb(std::ostream& os, const RealType& v) {
  static_assert(std::is_trivially_copyable_v<RealType>, "the binary form is the value's bytes");
  os.write(reinterpret_cast<const char*>(&v), sizeof(RealType));
}

template <typename T>
bool TypeInterface<T>::readb(std::istream& is, RealType& v) {
  static_assert(std::is_trivially_copyable_v<RealType>, "the binary form is the value's bytes");
  alignas(RealType) char bytes[sizeof(RealType)];
  if (!is.read(bytes, sizeof(RealType)))
    return false;
  std::memcpy(static_cast<void*>(&v), bytes, sizeof(RealType));
  return true;
}

template <typename T>
void SerializableType<T>::write(std::ostream& os, const RealType& v) {
  os << v;
}

template <typename T>
bool SerializableType<T>::read(std::istream& is, RealType& v) {
  return static_cast<bool>(is >> v);
}

template <typename T>
std::string SerializableType<T>::toString(const RealType& v) {
  std::ostringstream os;
  write(os, v);
  return os.str();
}

template <typename T>
bool SerializableType<T>::fromString(RealType& v, const std::string& s) {
  std::istringstream is(s);
  RealType value = v;
  if (!read(is, value))
    return false;
  v = value;
  return true;
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
template <typename Cursor>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::readWith(Cursor& in, RealType& v,
                                                                       char openChar, char sepChar,
                                                                       char closeChar) {
  v.clear();
  ELT_TYPE scratch{};
  char c = ' ';
  bool extracted = false;
  while ((extracted = in.extract(c)) && detail::isTextWhitespace(c)) {
  }
  // After a failed extraction c still holds the space it started with or the
  // last whitespace extracted, and that is what openChar is compared with.
  if (openChar != 0) {
    if (c != openChar)
      return false;
  } else if (extracted) {
    in.putback(c);
  }

  bool elementRead = false;
  bool separatorPending = false;
  while (true) {
    if (!in.extract(c))
      return !separatorPending && closeChar == 0;
    if (detail::isTextWhitespace(c))
      continue;
    // A zero closeChar means no closing character, so a NUL byte never closes.
    if (closeChar != 0 && c == closeChar)
      return openChar != 0 && !separatorPending;
    if (c == sepChar) {
      if (!elementRead || separatorPending)
        return false;
      separatorPending = true;
      continue;
    }
    if (elementRead && !separatorPending)
      return false;
    if (openParen && c != '(')
      return false;
    in.putback(c);
    if (!in.template readElement<ELT_READER>(scratch))
      return false;
    v.push_back(scratch);
    elementRead = true;
    separatorPending = false;
  }
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::readVector(std::istream& is,
                                                                         RealType& v, char openChar,
                                                                         char sepChar,
                                                                         char closeChar) {
  detail::StreamCursor in(is);
  return readWith(in, v, openChar, sepChar, closeChar);
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
void SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::writeVector(std::ostream& os,
                                                                          const RealType& v) {
  os.put('(');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0)
      os.write(", ", 2);
    ELT_READER::write(os, v[i]);
  }
  os.put(')');
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
void SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::write(std::ostream& os,
                                                                    const RealType& v) {
  writeVector(os, v);
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::read(std::istream& is, RealType& v,
                                                                   char openChar, char sepChar,
                                                                   char closeChar) {
  return readVector(is, v, openChar, sepChar, closeChar);
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
void SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::writeb(std::ostream& os,
                                                                     const RealType& v) {
  static_assert(std::is_trivially_copyable_v<ELT_TYPE>, "the binary form is the elements' bytes");
  assert(v.size() <= std::numeric_limits<uint32_t>::max() &&
         "the binary form counts at most 2^32 - 1 elements");
  const uint32_t count = static_cast<uint32_t>(v.size());
  os.write(reinterpret_cast<const char*>(&count), sizeof(count));
  os.write(reinterpret_cast<const char*>(v.data()),
           static_cast<std::streamsize>(count) * static_cast<std::streamsize>(sizeof(ELT_TYPE)));
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::readb(std::istream& is, RealType& v) {
  return detail::readCounted(is, v);
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::parseVector(
    std::string_view text, RealType& v, char openChar, char sepChar, char closeChar) {
  if constexpr (detail::ParsesChars<ELT_READER, ELT_TYPE>) {
    detail::CharCursor in(text.data(), text.data() + text.size());
    return readWith(in, v, openChar, sepChar, closeChar);
  } else {
    std::istringstream is{std::string(text)};
    return readVector(is, v, openChar, sepChar, closeChar);
  }
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
bool SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::fromString(RealType& v,
                                                                         const std::string& s) {
  return parseVector(s, v, '(', ',', ')');
}

template <typename ELT_TYPE, typename ELT_READER, int openParen>
std::string SerializableVectorType<ELT_TYPE, ELT_READER, openParen>::toString(const RealType& v) {
  if constexpr (detail::AppendsString<ELT_READER, ELT_TYPE>) {
    std::string text;
    // Room for short components; longer texts grow the string once or twice.
    text.reserve(2 + v.size() * 24);
    text.push_back('(');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        text.append(", ");
      ELT_READER::appendString(text, v[i]);
    }
    text.push_back(')');
    return text;
  } else {
    std::ostringstream os;
    write(os, v);
    return os.str();
  }
}

} // namespace qvl
