// SPDX-License-Identifier: Apache-2.0
#include "InputText.h"

#include "PrintableText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qvl::render {

namespace {

// The size of one read from an input that is not a regular file.
constexpr std::size_t CHUNK = std::size_t(1) << 16;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Bytes from 0x21 to 0x7E are shown in quotes. Space, control bytes and everything from 0x7F up
// are named in hex, one digit for each half: 0xE2 gives "the byte 0xe2".
std::string byteText(unsigned char c) {
  static constexpr char HEX[] = "0123456789abcdef";
  if (c >= 0x21 && c < 0x7F)
    return std::string("\"") + char(c) + "\"";
  return std::string("the byte 0x") + HEX[c >> 4] + HEX[c & 0xF];
}

// read(2), retried on EINTR and, for a descriptor left non-blocking, once it
// is readable. Returns -1 with errno set on failure.
ssize_t readSome(int fd, char* into, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, into, count);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return -1;
    // Waits without a time limit. The result of poll is not looked at, because the next read
    // reports whatever state the descriptor is in.
    pollfd readable{fd, POLLIN, 0};
    ::poll(&readable, 1, -1);
  }
}

} // namespace

InputBuffer::InputBuffer(std::uint64_t maxBytes, bool checksStart, std::size_t expected)
    : maxBytes(maxBytes), checksStart(checksStart) {
  // One byte more than expected, so that an input of just that size leaves room for the read that
  // finds its end.
  reserve(std::size_t(std::min<std::uint64_t>(expected, maxBytes) + 1));
}

// capacity counts only the bytes that input may fill. The block itself is INPUT_PADDING longer,
// which is the space take() fills with zeros.
void InputBuffer::reserve(std::size_t wanted) {
  if (wanted <= capacity)
    return;
  char* grown = static_cast<char*>(std::realloc(gathered.bytes.get(), wanted + INPUT_PADDING));
  if (grown == nullptr)
    throw std::bad_alloc();
  (void)gathered.bytes.release();
  // On success realloc has already disposed of the old block, so its owner lets go of it without
  // freeing it. On failure the old block is still owned and intact.
  gathered.bytes.reset(grown);
  capacity = wanted;
}

// The pointer holds only until the next call, which may move the block. The caller writes at most
// available bytes there and then reports them through added().
char* InputBuffer::room(std::size_t wanted, std::size_t& available) {
  assert(gathered.size <= maxBytes && "no room is asked for once the limit is passed");
  // One byte past the limit, so that an input that passes it is seen to.
  const std::uint64_t allowed = maxBytes + 1 - gathered.size;
  // At least doubling keeps the copying linear in the input's length. With maxBytes 100 and a
  // wanted of 65536, capacity stops at 101: a 101st byte can arrive, and added() then refuses it.
  if (capacity - gathered.size < wanted && capacity < maxBytes + 1)
    reserve(std::size_t(std::min<std::uint64_t>(
        std::max<std::uint64_t>(std::uint64_t(capacity) * 2, gathered.size + wanted),
        maxBytes + 1)));
  available = std::size_t(std::min<std::uint64_t>({capacity - gathered.size, wanted, allowed}));
  return gathered.bytes.get() + gathered.size;
}

// Returns the text that follows the source's name in an error line, or an empty string while the
// input is acceptable.
std::string InputBuffer::added(std::size_t count) {
  assert(gathered.size + count <= capacity && "added bytes were written to room()");
  gathered.size += count;
  if (gathered.size > maxBytes)
    return ": cannot read: it holds more than --max-input's " + std::to_string(maxBytes) + " bytes";
  return checksStart && !started ? checkStart() : std::string();
}

namespace {

// Whether c, an input's first significant byte, can begin a document: "{"
// (JSON), or a DOT graph's keyword (graph, digraph, strict, of any case) or
// comment (/*, //, #).
bool canBeginDocument(char c) {
  return c == '{' || c == '/' || c == '#' ||
         std::string_view("gdsGDS").find(c) != std::string_view::npos;
}

} // namespace

// Resumes where the last call stopped: scanned, line and column carry over between chunks. An
// empty result means either that the start was accepted or that only white space has come so far;
// started tells the two apart.
std::string InputBuffer::checkStart() {
  const std::string_view text = gathered.text();
  if (scanned == 0) {
    // The first read may end inside the byte order mark, so a partial mark is left undecided until
    // more bytes come.
    if (text.size() < BYTE_ORDER_MARK.size() && BYTE_ORDER_MARK.starts_with(text))
      return {};
    if (text.starts_with(BYTE_ORDER_MARK)) {
      scanned = BYTE_ORDER_MARK.size();
      // Columns count bytes, so the mark takes up three of them.
      column += BYTE_ORDER_MARK.size();
    }
  }
  for (; scanned < text.size(); ++scanned) {
    const char c = text[scanned];
    if (canBeginDocument(c)) {
      started = true;
      return {};
    }
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++column;
    } else {
      // For a line that holds two spaces and then "[", the column given is 3.
      return ":" + std::to_string(line) + ":" + std::to_string(column) +
             ": not a graph or GeoJSON document: it begins with " +
             byteText(static_cast<unsigned char>(c)) + ", not \"{\" or a DOT graph";
    }
  }
  return {};
}

InputText InputBuffer::take() {
  // The zeros lie past size, within the extra space reserve() allocated. There is no block to pad
  // if nothing was ever reserved.
  if (gathered.bytes)
    std::memset(gathered.bytes.get() + gathered.size, 0, INPUT_PADDING);
  InputText text = std::move(gathered);
  gathered = InputText();
  // Must go back to zero with the block, or room() would hand out space that is no longer there.
  capacity = 0;
  return text;
}

std::string inputName(const std::string& path) {
  return path == STANDARD_INPUT ? std::string(STANDARD_INPUT_NAME) : path;
}

InputStream::Descriptor::~Descriptor() {
  if (owned)
    ::close(fd);
}

InputStream::InputStream(const std::string& path, std::uint64_t maxBytes)
    : sourceName(inputName(path)), maxBytes(maxBytes) {
  const bool standard = path == STANDARD_INPUT;
  input.fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input.fd < 0)
    fail(": cannot read: " + std::string(std::strerror(errno)));
  // Set only after a successful open. From here on the descriptor is closed even if a check below
  // throws, since input is by then a complete member; standard input stays open.
  input.owned = !standard;
  struct stat status {};
  if (::fstat(input.fd, &status) != 0)
    fail(": cannot read: " + std::string(std::strerror(errno)));
  // Opening a directory for reading succeeds, so it is refused here with the system's own wording.
  if (S_ISDIR(status.st_mode))
    fail(": cannot read: " + std::string(std::strerror(EISDIR)));
  regular = S_ISREG(status.st_mode);
  fileSize = regular ? std::uint64_t(status.st_size) : 0;
  // Refuses an oversized file before reading any of it. A file that grows later is caught by the
  // count in readFromDescriptor().
  if (regular && fileSize > maxBytes)
    fail(": cannot read: its " + std::to_string(fileSize) + " bytes are more than --max-input's " +
         std::to_string(maxBytes));
}

void InputStream::fail(const std::string& after) const {
  throw std::runtime_error(printableLine(sourceName + after));
}

std::size_t InputStream::readFromDescriptor(char* into, std::size_t count) {
  const ssize_t n = readSome(input.fd, into, count);
  if (n < 0)
    fail(": cannot read: " + std::string(std::strerror(errno)));
  // Counts everything taken from the descriptor, the head included, so the limit holds whichever
  // way the bytes are read.
  consumed += std::uint64_t(n);
  if (consumed > maxBytes)
    fail(": cannot read: it holds more than --max-input's " + std::to_string(maxBytes) + " bytes");
  return std::size_t(n);
}

// Reads ahead until 64 bytes from the first significant byte on are held, or CHUNK bytes in all,
// or the input ends. After ten spaces, for example, it stops once it has 74 bytes. The bytes are
// kept, and read() serves them again.
std::string_view InputStream::head() {
  constexpr std::size_t PAST_FIRST = 64;
  if (headRead)
    return headBytes;
  headRead = true;
  assert(consumed == 0 && "the head is read before anything else");
  while (headBytes.size() < CHUNK) {
    const std::size_t first = headBytes.find_first_not_of(std::string_view(" \t\r\n\xEF\xBB\xBF"));
    if (first != std::string::npos && headBytes.size() >= first + PAST_FIRST)
      break;
    const std::size_t had = headBytes.size();
    // Grown to give the read somewhere to write, then cut back to what arrived.
    headBytes.resize(CHUNK);
    const std::size_t n = readFromDescriptor(headBytes.data() + had, CHUNK - had);
    headBytes.resize(had + n);
    if (n == 0)
      break;
  }
  return headBytes;
}

// Serves the bytes head() kept before touching the descriptor, so looking at the head loses
// nothing. A call may return less than count while more follows; only 0 marks the end.
std::size_t InputStream::read(char* into, std::size_t count) {
  if (headServed < headBytes.size()) {
    const std::size_t n = std::min(count, headBytes.size() - headServed);
    std::memcpy(into, headBytes.data() + headServed, n);
    headServed += n;
    return n;
  }
  headRead = true; // what comes now is past any head
  return readFromDescriptor(into, count);
}

InputText InputStream::readAll() {
  assert(headServed == 0 && (consumed == 0 || headRead) &&
         "readAll takes the input from its first byte");
  // The start is checked only for pipes and the like, so that a stream which cannot be a document
  // is refused early instead of being gathered to its end.
  InputBuffer buffer(maxBytes, !regular, regular ? std::size_t(fileSize) : 0);
  // A regular file is read whole, with room for one byte more to see its
  // end (or that it grew); anything else a chunk at a time.
  std::size_t left = regular ? std::size_t(fileSize) : 0;
  for (;;) {
    std::size_t available = 0;
    // For a file of 1000 bytes the first request is for 1001. If it yields 1000, left drops to 0
    // and the next request, for one byte, returns 0 and ends the loop.
    char* into = buffer.room(regular ? left + 1 : CHUNK, available);
    const std::size_t count = read(into, available);
    if (count == 0)
      return buffer.take();
    // The minimum keeps left from wrapping below zero when the file has grown since its size was
    // taken.
    left -= std::min(left, count);
    if (const std::string refusal = buffer.added(count); !refusal.empty())
      fail(refusal);
  }
}

InputText readInput(const std::string& path, std::uint64_t maxBytes) {
  InputStream input(path, maxBytes);
  return input.readAll();
}

} // namespace qvl::render
