// SPDX-License-Identifier: Apache-2.0
#include "PdfFile.h"

#include "Utf8.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace qvl::render {

namespace {

constexpr std::size_t COMPRESSED_BUFFER = std::size_t(1) << 16;

} // namespace

std::string PdfFile::reference(int number) {
  return std::to_string(number) + " 0 R";
}

void PdfFile::appendUtf16Hex(std::string& out, std::string_view text) {
  const auto unit = [&out](unsigned int u) {
    std::array<char, 8> digits;
    std::snprintf(digits.data(), digits.size(), "%04X", u);
    out += digits.data();
  };
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decodeUtf8(text, i);
    // A malformed byte has length 0; stepping over one byte keeps the loop moving and resumes at
    // the next.
    const char32_t c = character.length == 0 ? 0xFFFD : character.code;
    i += character.length == 0 ? 1 : character.length;
    if (c < 0x10000) {
      unit(c);
    } else {
      // Beyond U+FFFF a character takes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
      // give D83D and lower ten bits DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
}

std::string PdfFile::textString(std::string_view text) {
  std::string out = "<FEFF";
  appendUtf16Hex(out, text);
  out.push_back('>');
  return out;
}

detail::Deflater::Deflater(int level) {
  if (deflateInit(&stream, level) != Z_OK)
    throw std::runtime_error("cannot start zlib's deflater");
}

detail::Deflater::~Deflater() {
  deflateEnd(&stream);
}

PdfFile::PdfFile(OutputSink& sink, int level)
    : sink(sink), deflater(level), compressed(COMPRESSED_BUFFER) {
  // The comment's bytes above 127 tell transfer programs the file is binary.
  put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
}

int PdfFile::reserve() {
  // Offset 0 marks a number not yet written. No object can truly start there, as the constructor
  // writes the header first.
  offsets.push_back(0);
  return int(offsets.size() - 1);
}

void PdfFile::put(std::string_view bytes) {
  sink.write(bytes.data(), bytes.size());
  offset += bytes.size();
}

void PdfFile::start(int number) {
  // An object begun here would land in the open stream's data. A caller must end the stream first,
  // as PdfWriter does before it writes an image.
  if (streamLength != 0)
    throw std::logic_error("PdfFile: an object starts inside a stream");
  offsets.at(std::size_t(number)) = offset;
  put(std::to_string(number) + " 0 obj\n");
}

void PdfFile::object(int number, std::string_view body) {
  start(number);
  put(body);
  put("\nendobj\n");
}

void PdfFile::beginStream(int number, std::string_view entries) {
  start(number);
  // The length is not known until the data is deflated, so the dictionary refers to an object that
  // endStream() writes. A nonzero streamLength also marks the stream as open, and comes after
  // start(), which would refuse otherwise.
  streamLength = reserve();
  put("<<");
  put(entries);
  put(" /Filter /FlateDecode /Length " + reference(streamLength) + " >>\nstream\n");
  streamStart = offset;
}

void PdfFile::write(std::string_view data) {
  write(data.data(), data.size());
}

void PdfFile::write(const void* data, std::size_t size) {
  if (streamLength == 0)
    throw std::logic_error("PdfFile: stream data outside a stream");
  // zlib takes at most 4 GiB at a time.
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, 1u << 30);
    zlib.next_in = const_cast<unsigned char*>(bytes);
    zlib.avail_in = unsigned(piece);
    deflateInto(Z_NO_FLUSH);
    bytes += piece;
    size -= piece;
  }
}

void PdfFile::deflateInto(int flush) {
  int status = Z_OK;
  // A full output buffer may mean that zlib holds more, so deflate runs again until it leaves
  // room. Finishing goes on until zlib reports the stream's end. Without a flush, zlib may keep
  // input back, so a write need not reach the sink at once.
  do {
    zlib.next_out = compressed.data();
    zlib.avail_out = unsigned(compressed.size());
    status = deflate(&zlib, flush);
    if (status == Z_STREAM_ERROR)
      throw std::runtime_error("zlib's deflater failed");
    put({reinterpret_cast<const char*>(compressed.data()), compressed.size() - zlib.avail_out});
  } while (zlib.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void PdfFile::endStream() {
  zlib.avail_in = 0;
  deflateInto(Z_FINISH);
  // Readies the same deflater for the next stream without allocating it anew.
  deflateReset(&zlib);
  // Taken before the closing keyword is put, so that only the deflated bytes count.
  const std::uint64_t length = offset - streamStart;
  put("\nendstream\nendobj\n");
  const int lengthObject = streamLength;
  // Cleared before the length object is written, because start() throws while a stream is open.
  streamLength = 0;
  object(lengthObject, std::to_string(length));
}

void PdfFile::finish(int root, int info) {
  const std::uint64_t table = offset;
  std::string text = "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  std::array<char, 32> entry;
  // The table's offsets have ten digits.
  if (table > 9'999'999'999u)
    throw std::runtime_error("a PDF file cannot be larger than 10^10 bytes");
  // A stream left open is caught here too: its length object still has offset 0. Each entry must
  // be exactly 20 bytes, which the space before the line end makes up.
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    if (offsets[n] == 0)
      throw std::logic_error("PdfFile: object " + std::to_string(n) + " was never written");
    std::snprintf(entry.data(), entry.size(), "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets[n]));
    text += entry.data();
  }
  text += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root " + reference(root) +
          " /Info " + reference(info) + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  put(text);
}

} // namespace qvl::render
