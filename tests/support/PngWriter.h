// SPDX-License-Identifier: Apache-2.0
// A PNG file written chunk by chunk, so that a test's file may claim any size
// in its header, hold any chunks and be of any length.
#ifndef QUORVEL_TESTS_PNGWRITER_H
#define QUORVEL_TESTS_PNGWRITER_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvl::test {

class PngWriter {
public:
  PngWriter() { bytes.assign(kSignature, kSignature + 8); }

  // IHDR: width, height, bit depth, colour type (0 grey, 6 RGBA).
  PngWriter& header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    std::string data = big(width) + big(height);
    data += char(depth);
    data += char(colourType);
    data += std::string(3, '\0'); // deflate, adaptive filters, no interlace
    return chunk("IHDR", data);
  }
  // IDAT holding rows zero bytes each (a filter byte and the pixels),
  // compressed in one zlib stream, fed a row at a time.
  PngWriter& zeroRows(uint32_t rows, size_t rowBytes) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
      throw std::runtime_error("deflateInit failed");
    std::vector<unsigned char> row(rowBytes, 0), out(1 << 16);
    std::string compressed;
    for (uint32_t r = 0; r <= rows; ++r) {
      stream.next_in = row.data();
      stream.avail_in = r < rows ? uInt(row.size()) : 0;
      const int flush = r < rows ? Z_NO_FLUSH : Z_FINISH;
      do {
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        compressed.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
      } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return chunk("IDAT", compressed);
  }
  PngWriter& raw(const char* type, const std::string& data) { return chunk(type, data); }
  PngWriter& end() { return chunk("IEND", ""); }
  const std::string& file() const { return bytes; }
  void save(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }

private:
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  static std::string big(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }
  PngWriter& chunk(const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    const auto crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    bytes += big(uint32_t(data.size())) + body + big(crc);
    return *this;
  }
  std::string bytes;
};

} // namespace qvl::test

#endif
