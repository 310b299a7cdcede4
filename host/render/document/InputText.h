// SPDX-License-Identifier: Apache-2.0
// Reading the input document's bytes within bounds: a regular file's size is
// checked before any byte is read, and the file read into one buffer of that
// size; any other input (standard input, a FIFO, a device) is read in chunks,
// refused as soon as its first bytes cannot begin a document or once it
// passes the limit. The buffer is followed by INPUT_PADDING readable bytes,
// so that the JSON reader reads it in place and a valid file costs about its
// size in memory, once.
#ifndef QUORVEL_RENDER_INPUTTEXT_H
#define QUORVEL_RENDER_INPUTTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvl::render {

// The readable bytes after an InputText's text: simdjson's padding.
constexpr std::size_t INPUT_PADDING = 64;

// --max-input's default: 4 GiB, the largest document simdjson reads.
constexpr std::uint64_t DEFAULT_MAX_INPUT = std::uint64_t(4) << 30;

// The input name that means standard input, and the name messages give it.
constexpr std::string_view STANDARD_INPUT = "-";
constexpr std::string_view STANDARD_INPUT_NAME = "standard input";

// The bytes of one input, followed by INPUT_PADDING zero bytes.
class InputText {
public:
  InputText() = default;
  std::string_view text() const { return {bytes.get(), size}; }

private:
  friend class InputBuffer;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> bytes;
  std::size_t size = 0;
};

// Gathers an input's bytes as they arrive, at most maxBytes of them, and
// (with checksStart) tells, once it has seen the first byte that is not
// white space or a byte order mark, whether it can begin a document ('{', or
// the first byte of a DOT graph's keyword or comment).
// Grows by doubling, with realloc, so that a large buffer moves by
// remapping rather than by copying.
class InputBuffer {
public:
  // expected: how many bytes are coming when that is known (a regular
  // file's size), so that they land in one allocation.
  InputBuffer(std::uint64_t maxBytes, bool checksStart, std::size_t expected = 0);

  // Room for wanted more bytes (fewer only where the limit and one byte
  // past it end), to be filled and then passed to added. available: how
  // many. Called only while added() has refused nothing.
  char* room(std::size_t wanted, std::size_t& available);
  // Takes count bytes just written to room(). Returns the refusal, the
  // text that follows the input's name in its message (": cannot read: ..."
  // or ":LINE:COLUMN: ..."), or empty when the bytes so far can still be a
  // document within the limit.
  std::string added(std::size_t count);

  // The bytes gathered, padded.
  InputText take();

private:
  void reserve(std::size_t wanted);
  std::string checkStart();

  std::uint64_t maxBytes;
  bool checksStart;
  InputText gathered;
  std::size_t capacity = 0;         // bytes of gathered.bytes, padding excluded
  bool started = false;             // the first significant byte is seen and can begin one
  std::size_t scanned = 0;          // bytes looked at for the first significant one
  std::size_t line = 1, column = 1; // of byte scanned
};

// An input opened for reading, path "-" being standard input. head() shows
// its first bytes without consuming them, so that its format can be told;
// read() or readAll() then take its bytes from the first. Holds at most the
// head and what read() is given room for, so that a reader that streams
// costs only its own memory.
class InputStream {
public:
  // Opens path. Throws std::runtime_error with one printable line ("NAME:
  // cannot read: why") when it cannot be opened, is a folder, or is a
  // regular file of more than maxBytes bytes.
  InputStream(const std::string& path, std::uint64_t maxBytes);
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The name messages give the input ("standard input" for "-").
  const std::string& name() const { return sourceName; }
  // A regular file's size, else 0.
  std::uint64_t size() const { return fileSize; }

  // The first bytes: up to 64 KiB, and (unless the input is shorter) 64
  // past the first that is not white space or a byte order mark. Read once.
  std::string_view head();
  // Copies the next bytes, at most count, to into; 0 at the end. Throws as
  // the constructor does when reading fails or the input passes maxBytes.
  std::size_t read(char* into, std::size_t count);
  // All the input's bytes from the first, padded; with the checks readInput
  // makes. Call it before any read().
  InputText readAll();

private:
  [[noreturn]] void fail(const std::string& after) const;
  std::size_t readFromDescriptor(char* into, std::size_t count);

  std::string sourceName;
  std::uint64_t maxBytes;
  // Closes the descriptor it owns (not standard input's), also when the
  // constructor fails after opening it.
  struct Descriptor {
    int fd = -1;
    bool owned = false;
    ~Descriptor();
  };
  Descriptor input;
  bool regular = false;
  std::uint64_t fileSize = 0;
  std::uint64_t consumed = 0; // bytes taken from the descriptor
  bool headRead = false;
  std::string headBytes;
  std::size_t headServed = 0; // bytes of headBytes that read() has given
};

// Reads the whole input named path ("-": standard input). Throws
// std::runtime_error with one printable line naming the input ("NAME: cannot
// read: why") when it cannot be opened or read, is a folder, holds more than
// maxBytes bytes, or (not a regular file) begins with a byte no document
// begins with ("NAME:LINE:COLUMN: ...").
InputText readInput(const std::string& path, std::uint64_t maxBytes);

// The name messages give the input path: "standard input" for "-".
std::string inputName(const std::string& path);

} // namespace qvl::render

#endif
