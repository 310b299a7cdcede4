// SPDX-License-Identifier: Apache-2.0
// The coordinate-list text reader on arbitrary input. The first three bytes
// choose the opening, separating and closing characters, the rest is the text.
//
// Checks: the stream reader and the reader over characters agree on the result
// and on the list (so does fromString with the default delimiters); a stream
// without skipws gives the same unless the opening character is whitespace;
// every accepted list writes a text that toString and the stream writer agree
// on, that reads back to as many coordinates, and that is written again
// unchanged.
#include "FuzzCheck.h"

#include "quorvel/PropertyTypes.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using qvl::CoordList;
using qvl::LineType;

// Most bytes pick a likely delimiter; bytes from 0x80 on stand for themselves.
char delimiter(uint8_t byte) {
  static constexpr char likely[16] = {'(',  ',', ')', '[', ';', ']',  '\0', ' ',
                                      '\t', '{', '|', '}', '<', '\n', '/',  '>'};
  return byte < 0x80 ? likely[byte % 16] : static_cast<char>(byte);
}

bool sameBits(const CoordList& a, const CoordList& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(qvl::Coord)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  const char openChar = delimiter(data[0]);
  const char sepChar = delimiter(data[1]);
  const char closeChar = delimiter(data[2]);
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::istringstream is(text);
  CoordList fromStream;
  const bool parsed = LineType::readVector(is, fromStream, openChar, sepChar, closeChar);

  CoordList fromChars;
  QVL_FUZZ_CHECK(parsed == LineType::parseVector(text, fromChars, openChar, sepChar, closeChar));
  QVL_FUZZ_CHECK(sameBits(fromStream, fromChars));

  if (openChar == '(' && sepChar == ',' && closeChar == ')') {
    CoordList fromString;
    QVL_FUZZ_CHECK(parsed == LineType::fromString(fromString, text));
    QVL_FUZZ_CHECK(sameBits(fromStream, fromString));
  }

  std::istringstream noSkip(text);
  noSkip >> std::noskipws;
  CoordList fromNoSkip;
  const bool parsedNoSkip = LineType::readVector(noSkip, fromNoSkip, openChar, sepChar, closeChar);
  if (!qvl::detail::isTextWhitespace(openChar)) {
    QVL_FUZZ_CHECK(parsed == parsedNoSkip);
    QVL_FUZZ_CHECK(sameBits(fromStream, fromNoSkip));
  }

  if (!parsed)
    return 0;
  const std::string written = LineType::toString(fromStream);
  std::ostringstream os;
  LineType::write(os, fromStream);
  QVL_FUZZ_CHECK(os.str() == written);
  CoordList again;
  QVL_FUZZ_CHECK(LineType::fromString(again, written));
  QVL_FUZZ_CHECK(again.size() == fromStream.size());
  QVL_FUZZ_CHECK(LineType::toString(again) == written);
  return 0;
}
