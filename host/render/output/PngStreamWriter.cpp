// SPDX-License-Identifier: Apache-2.0
#include "PngStreamWriter.h"

#include "Cores.h"
#include "WorkerPool.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvl::render {

void unpremultiplyRow(std::uint8_t* rgba, std::size_t pixels) {
  for (std::uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
    const unsigned int alpha = p[3];
    if (alpha == 0 || alpha == 255)
      continue;
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
  }
}

namespace detail {

constexpr std::size_t BYTES_PER_PIXEL = 4;

enum Filter : std::uint8_t { NONE, SUB, UP, AVERAGE, PAETH };

std::uint8_t paethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc)
    return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Writes row filtered with filter into out (row's size), prior being the
// row above (zeros above the first).
void applyFilter(Filter filter, const std::uint8_t* row, const std::uint8_t* prior,
                 std::size_t size, std::uint8_t* out) {
  constexpr std::size_t bpp = BYTES_PER_PIXEL;
  switch (filter) {
  case NONE:
    std::memcpy(out, row, size);
    return;
  case SUB:
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
    return;
  case UP:
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
    return;
  case AVERAGE:
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<std::uint8_t>(row[i] - ((i >= bpp ? row[i - bpp] : 0) + prior[i]) / 2);
    return;
  case PAETH:
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<std::uint8_t>(
          row[i] - (i >= bpp ? paethPredictor(row[i - bpp], prior[i], prior[i - bpp])
                             : paethPredictor(0, prior[i], 0)));
    return;
  }
}

// libpng's choice: the filter whose output, read as signed bytes, has the
// least sum of magnitudes.
std::uint64_t filterCost(const std::uint8_t* filtered, std::size_t size) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; ++i)
    sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

void putBigEndian(std::uint32_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// One chunk whose data is the concatenation of pieces.
void writeChunk(OutputSink& sink, const char (&type)[5],
                std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> pieces) {
  std::size_t length = 0;
  for (const auto& piece : pieces)
    length += piece.second;
  std::array<std::uint8_t, 8> head;
  putBigEndian(static_cast<std::uint32_t>(length), head.data());
  std::memcpy(head.data() + 4, type, 4);
  uLong crc = crc32(crc32(0, nullptr, 0), head.data() + 4, 4);
  sink.write(head.data(), head.size());
  for (const auto& [data, size] : pieces) {
    crc = crc32(crc, data, static_cast<uInt>(size));
    sink.write(data, size);
  }
  std::array<std::uint8_t, 4> tail;
  putBigEndian(static_cast<std::uint32_t>(crc), tail.data());
  sink.write(tail.data(), tail.size());
}

// The two bytes that open a zlib stream of 32 KiB window at this level.
std::array<std::uint8_t, 2> zlibHeader(Compression compression) {
  const std::uint8_t cmf = 0x78;
  std::uint8_t flg = compression == Compression::Fast ? 0x00 : 0xC0;
  flg = static_cast<std::uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  return {cmf, flg};
}

// Deflated bytes, in room made for the most they can take and left
// uninitialised: only the part written is ever touched.
struct Deflated {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void makeRoom(std::size_t room) {
    if (room > capacity) {
      bytes = std::make_unique_for_overwrite<std::uint8_t[]>(room);
      capacity = room;
    }
    size = 0;
  }
};

// Rows of the image, consecutive, with the row above them, each after a
// byte for its filter: as PNG stores them when unfiltered.
struct Strip {
  std::vector<std::uint8_t> raw; // (rows + 1) filter bytes and rows; row 0 is the row above
  std::uint32_t rows = 0;
  bool last = false;                  // ends the image: its deflate finishes the stream
  std::vector<std::uint8_t> filtered; // the rows filtered, for Compression::Small
  Deflated deflated;
  uLong adler = 0;
  std::exception_ptr error;
};

class StripEncoder {
public:
  StripEncoder(OutputSink& sink, std::uint32_t width, std::uint32_t height, Compression compression,
               AlphaForm alpha, unsigned threads)
      : sink(sink), width(width), height(height), compression(compression), alpha(alpha),
        rowBytes(std::size_t(width) * BYTES_PER_PIXEL), stride(rowBytes + 1),
        rowsPerStrip(static_cast<std::uint32_t>(
            std::clamp<std::size_t>(PngStreamWriter::STRIP_BYTES / stride, 1, height))) {
    const std::size_t stripCount = (std::size_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    const unsigned used =
        static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), stripCount));
    strips.resize(used);
    for (Strip& strip : strips)
      strip.raw.reserve((std::size_t(rowsPerStrip) + 1) * stride);
    // Zeros above the image, as the decoder assumes.
    strips.front().raw.assign(stride, 0);
    if (used > 1)
      pool = std::make_unique<WorkerPool>(used - 1);
    writeHeader();
  }

  // Copies rows in; encodes and writes the strips they complete, at once
  // when rows ends.
  void take(const std::uint8_t* rgba, std::uint32_t rows) {
    if (rows > height - received)
      throw std::logic_error("PngStreamWriter: more rows than the image has");
    for (std::uint32_t r = 0; r < rows; ++r) {
      Strip& strip = strips[filling];
      strip.raw.resize((std::size_t(strip.rows) + 2) * stride);
      std::uint8_t* row = &strip.raw[(std::size_t(strip.rows) + 1) * stride];
      row[0] = NONE;
      std::memcpy(row + 1, rgba + r * rowBytes, rowBytes);
      ++strip.rows;
      ++received;
      if (strip.rows == rowsPerStrip || received == height)
        closeStrip();
    }
    if (filling > 0)
      writeClosed();
  }

  void finish() {
    if (received != height)
      throw std::logic_error("PngStreamWriter: the image has rows not yet written");
    writeChunk(sink, "IEND", {});
  }

private:
  void writeHeader() {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    sink.write(signature, sizeof signature);
    std::array<std::uint8_t, 13> header{};
    putBigEndian(width, header.data());
    putBigEndian(height, header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA; compression, filter method and interlace stay 0
    writeChunk(sink, "IHDR", {{header.data(), header.size()}});
  }

  // The strip's piece of the zlib stream as one IDAT chunk: the stream's
  // header before the first, the whole data's adler32 after the last.
  void writeStrip(const Strip& strip) {
    const std::array<std::uint8_t, 2> opening = zlibHeader(compression);
    const std::size_t openingSize = streamStarted ? 0 : opening.size();
    streamStarted = true;
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.rows * stride));
    std::array<std::uint8_t, 4> closing;
    putBigEndian(static_cast<std::uint32_t>(adler), closing.data());
    writeChunk(sink, "IDAT",
               {{opening.data(), openingSize},
                {strip.deflated.bytes.get(), strip.deflated.size},
                {closing.data(), strip.last ? closing.size() : 0}});
  }

  // Starts the next strip with the closed one's last row as its row above.
  void closeStrip() {
    Strip& closed = strips[filling];
    closed.last = received == height;
    ++filling;
    if (filling == strips.size())
      writeClosed();
    if (closed.last)
      return;
    Strip& next = strips[filling];
    next.raw.resize(stride);
    std::memcpy(next.raw.data(), &closed.raw[std::size_t(closed.rows) * stride], stride);
    next.rows = 0;
  }

  // Encodes the closed strips, on the workers, and writes them in order;
  // the strip being filled, if any, becomes the first.
  void writeClosed() {
    const std::function<void(std::size_t)> task = [this](std::size_t i) {
      try {
        encode(strips[i]);
      } catch (...) {
        strips[i].error = std::current_exception();
      }
    };
    if (pool)
      pool->run(filling, task);
    else
      task(0);
    for (std::size_t i = 0; i < filling; ++i)
      if (strips[i].error)
        std::rethrow_exception(strips[i].error);
    for (std::size_t i = 0; i < filling; ++i)
      writeStrip(strips[i]);
    if (filling < strips.size())
      std::swap(strips.front(), strips[filling]);
    filling = 0;
  }

  void encode(Strip& strip) const {
    // The row above too when the filters read it: the strip before holds it
    // unpremultiplied.
    if (alpha == AlphaForm::Premultiplied)
      for (std::uint32_t r = compression == Compression::Fast ? 1 : 0; r <= strip.rows; ++r)
        unpremultiplyRow(&strip.raw[r * stride + 1], width);
    const std::uint8_t* stored = &strip.raw[stride];
    const std::size_t size = strip.rows * stride;
    if (compression == Compression::Fast) {
      deflateRows(stored, size, 1, strip.last, strip.deflated);
    } else {
      // Row filters pay on smooth shading and photographs, and cost on flat
      // colours with anti-aliased edges: a quick trial decides per strip.
      filterRows(strip, strip.filtered);
      deflateRows(stored, size, 1, true, strip.deflated);
      const std::size_t plainSize = strip.deflated.size;
      deflateRows(strip.filtered.data(), size, 1, true, strip.deflated);
      if (strip.deflated.size >= plainSize)
        strip.filtered.assign(stored, stored + size);
      stored = strip.filtered.data();
      deflateRows(stored, size, 9, strip.last, strip.deflated);
    }
    strip.adler = adler32(adler32(0, nullptr, 0), stored, static_cast<uInt>(size));
  }

  // The strip's rows each with the filter libpng would choose, after its
  // filter byte.
  void filterRows(const Strip& strip, std::vector<std::uint8_t>& out) const {
    out.resize(strip.rows * stride);
    std::vector<std::uint8_t> trial(rowBytes);
    for (std::uint32_t r = 0; r < strip.rows; ++r) {
      const std::uint8_t* prior = &strip.raw[std::size_t(r) * stride + 1];
      const std::uint8_t* row = prior + stride;
      std::uint8_t* filtered = &out[r * stride];
      std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
      for (const Filter filter : {NONE, SUB, UP, AVERAGE, PAETH}) {
        applyFilter(filter, row, prior, rowBytes, trial.data());
        if (const std::uint64_t cost = filterCost(trial.data(), rowBytes); cost < best) {
          best = cost;
          filtered[0] = filter;
          std::memcpy(filtered + 1, trial.data(), rowBytes);
        }
      }
    }
  }

  // Raw deflate of size bytes at in, at level, into out. A piece that does
  // not end the image ends on a byte boundary with the stream unfinished, so
  // that the next strip's blocks follow it.
  static void deflateRows(const std::uint8_t* in, std::size_t size, int level, bool last,
                          Deflated& out) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    out.makeRoom(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.bytes.get();
    stream.avail_out = static_cast<uInt>(out.capacity);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool whole = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out > 0;
    out.size = stream.total_out;
    deflateEnd(&stream);
    if (!whole || stream.avail_in != 0)
      throw std::runtime_error("PngStreamWriter: deflate failed");
  }

  OutputSink& sink;
  const std::uint32_t width, height;
  const Compression compression;
  const AlphaForm alpha;
  const std::size_t rowBytes;
  const std::size_t stride; // a stored row: its filter byte and its pixels
  const std::uint32_t rowsPerStrip;
  std::uint32_t received = 0;
  std::vector<Strip> strips; // encoded together, at most one per thread
  std::size_t filling = 0;   // the strip rows go to
  std::unique_ptr<WorkerPool> pool;
  uLong adler = adler32(0, nullptr, 0); // of the strips written so far
  bool streamStarted = false;
};

} // namespace detail

PngStreamWriter::PngStreamWriter(OutputSink& sink, std::uint32_t width, std::uint32_t height,
                                 Compression compression, AlphaForm alpha, unsigned threads) {
  if (width == 0 || height == 0 || width > MAX_WIDTH || height > MAX_HEIGHT)
    throw std::invalid_argument("PngStreamWriter: the image must be 1 to " +
                                std::to_string(MAX_WIDTH) + " pixels wide and 1 to " +
                                std::to_string(MAX_HEIGHT) + " high");
  encoder = std::make_unique<detail::StripEncoder>(sink, width, height, compression, alpha,
                                                   threads == 0 ? availableCores() : threads);
}

PngStreamWriter::~PngStreamWriter() = default;

void PngStreamWriter::writeRows(const std::uint8_t* rgba, std::uint32_t rows) {
  encoder->take(rgba, rows);
}

void PngStreamWriter::finish() {
  encoder->finish();
}

} // namespace qvl::render
