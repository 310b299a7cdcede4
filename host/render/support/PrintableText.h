// SPDX-License-Identifier: Apache-2.0
// Text made safe for a terminal: every message that quotes a name from the
// input or the command line (a node id, a path, an attribute name) passes
// through printableLine, so that no byte of it can move the cursor, change
// colours or end the line.
#ifndef QUORVEL_RENDER_PRINTABLETEXT_H
#define QUORVEL_RENDER_PRINTABLETEXT_H

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace qvl::render {

// The text as one printable line: control characters (C0, DEL) and bytes that
// are not well-formed UTF-8 written \xNN, everything else as it is. A line
// that is already printable comes back unchanged, so applying it twice is
// applying it once.
std::string printableLine(std::string_view text);

// A stream buffer that hands what is written through it to target line by
// line, each line through printableLine, so that no message written to a
// stream that uses it (std::cerr in qvl-render, and so the framework's
// warning() and error()) reaches the terminal raw, whoever wrote it. A line
// is held until its '\n'; the destructor hands over a last line without
// one. Writes from several threads are serialised, a write at a time.
class PrintableLineBuffer final : public std::streambuf {
public:
  explicit PrintableLineBuffer(std::streambuf* target) : target(target) {}
  PrintableLineBuffer(const PrintableLineBuffer&) = delete;
  PrintableLineBuffer& operator=(const PrintableLineBuffer&) = delete;
  ~PrintableLineBuffer() override;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

private:
  // Takes the bytes, handing over each line they end. Holds mutex.
  void take(std::string_view bytes);

  std::streambuf* target;
  std::mutex mutex;
  std::string line; // the bytes since the last '\n'
};

} // namespace qvl::render

#endif
