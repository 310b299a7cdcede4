// SPDX-License-Identifier: Apache-2.0
// The binary list reader (and the text's binary reader) on arbitrary bytes,
// through a string stream and through a stream buffer that hands out a few
// bytes at a time and never says how many remain.
//
// Checks: a read succeeds exactly when the stream holds the announced count's
// bytes; what it read writes back as the very bytes it consumed; lists that
// follow one another are read one after the other.
#include "FuzzCheck.h"
#include "support/TrickleBuffer.h"

#include "quorvel/PropertyTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using qvl::CoordList;
using qvl::LineType;

uint32_t countAt(const std::string& bytes, std::size_t offset) {
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + offset, sizeof(count));
  return count;
}

// Reads lists until one fails, checking each against the bytes.
void readLists(std::istream& is, const std::string& bytes) {
  std::size_t offset = 0;
  while (true) {
    CoordList v;
    const bool complete = bytes.size() - offset >= 4 &&
                          bytes.size() - offset - 4 >= 12 * std::size_t(countAt(bytes, offset));
    const bool read = LineType::readb(is, v);
    QVL_FUZZ_CHECK(read == complete);
    if (!read)
      return;
    std::ostringstream os;
    LineType::writeb(os, v);
    QVL_FUZZ_CHECK(os.str() == bytes.substr(offset, os.str().size()));
    offset += os.str().size();
  }
}

void readText(std::istream& is, const std::string& bytes) {
  std::string v;
  const bool complete = bytes.size() >= 4 && bytes.size() - 4 >= countAt(bytes, 0);
  QVL_FUZZ_CHECK(qvl::StringType::readb(is, v) == complete);
  if (complete)
    QVL_FUZZ_CHECK(v == bytes.substr(4, v.size()) && v.size() == countAt(bytes, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream whole(bytes);
  readLists(whole, bytes);

  const std::size_t piece = 1 + (size > 0 ? data[size - 1] % 64 : 0);
  TrickleBuffer trickle(bytes, piece);
  std::istream trickled(&trickle);
  readLists(trickled, bytes);

  std::istringstream text(bytes);
  readText(text, bytes);
  return 0;
}
