// SPDX-License-Identifier: Apache-2.0
// PngStreamWriter judged by libpng's reader: images of odd sizes and of many
// strips, handed over in bands of every height, decode to exactly the pixels
// given, whatever the number of threads, in both compressions.
#include "PngStreamWriter.h"

#include "support/AllocationTracker.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qvl::render::AlphaForm;
using qvl::render::Compression;
using qvl::render::OutputSink;
using qvl::render::PngStreamWriter;
using qvl::render::unpremultiplyRow;

struct MemorySink : OutputSink {
  void write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels; // RGBA rows from the top
  std::string error;                // libpng's complaint, if any
};

Decoded decodeWithLibpng(const std::string& file) {
  Decoded result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    result.error = image.message;
    return result;
  }
  image.format = PNG_FORMAT_RGBA;
  result.width = image.width;
  result.height = image.height;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr))
    result.error = image.message;
  png_image_free(&image);
  return result;
}

// Pixels that give every filter work: smooth gradients, noise, flat runs and
// translucent ones.
std::vector<std::uint8_t> testPicture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
  std::mt19937 random(width * 7919u + height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      switch ((x / 13 + y / 7) % 3) {
      case 0:
        p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y), p[3] = 255;
        break;
      case 1:
        for (int c = 0; c < 4; ++c)
          p[c] = std::uint8_t(random());
        break;
      default:
        p[0] = 200, p[1] = 30, p[2] = 60, p[3] = std::uint8_t(y % 2 ? 128 : 255);
      }
    }
  return pixels;
}

std::string encode(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                   std::uint32_t height, Compression compression, unsigned threads,
                   std::uint32_t band, AlphaForm alpha = AlphaForm::Straight) {
  MemorySink sink;
  PngStreamWriter png(sink, width, height, compression, alpha, threads);
  for (std::uint32_t y = 0; y < height; y += band)
    png.writeRows(&pixels[std::size_t(y) * width * 4], std::min(band, height - y));
  png.finish();
  return sink.bytes;
}

struct ImageCase {
  const char* name;
  std::uint32_t width, height;
  std::uint32_t band; // rows handed over at once
};

// A strip holds PngStreamWriter::STRIP_BYTES / (4 * width + 1) rows, at
// least one: 262 at width 1000, 13 at width 20000, 1 at width 300000.
const ImageCase kImages[] = {
    {"OnePixel", 1, 1, 1},
    {"OddSidesRowByRow", 3, 5, 1},
    {"OneRow", 517, 1, 1},
    {"OneColumn", 1, 999, 64},
    {"ManyStripsInOddBands", 1000, 700, 7},
    {"ManyStripsAtOnce", 1000, 700, 700},
    {"BandsAlignedWithStrips", 1000, 1048, 262},
    {"WideRows", 20000, 100, 33},
    {"RowsLargerThanAStrip", 300000, 4, 3},
};

class PngStreamWriterImageTest : public testing::TestWithParam<std::tuple<ImageCase, Compression>> {
};

TEST_P(PngStreamWriterImageTest, DecodesToThePixelsGivenWithAnyNumberOfThreads) {
  const auto& [image, compression] = GetParam();
  const std::vector<std::uint8_t> pixels = testPicture(image.width, image.height);
  const std::string serial = encode(pixels, image.width, image.height, compression, 1, image.band);
  const Decoded decoded = decodeWithLibpng(serial);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.width, image.width);
  EXPECT_EQ(decoded.height, image.height);
  EXPECT_TRUE(decoded.pixels == pixels) << "the pixels differ";
  const std::string parallel =
      encode(pixels, image.width, image.height, compression, 5, image.band);
  EXPECT_TRUE(parallel == serial) << "the strips and their order do not depend on the threads";
}

INSTANTIATE_TEST_SUITE_P(Images, PngStreamWriterImageTest,
                         testing::Combine(testing::ValuesIn(kImages),
                                          testing::Values(Compression::Fast, Compression::Small)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Compression::Fast ? "Fast" : "Small");
                         });

// Every chunk's CRC, the zlib stream's header and its adler32, read as an
// independent reader would (libpng above checks them as well, but reports
// a bad adler32 only as a warning in some builds).
TEST(PngStreamWriterTest, ChunksAndZlibStreamAreWellFormed) {
  const std::vector<std::uint8_t> pixels = testPicture(1000, 700);
  const std::string file = encode(pixels, 1000, 700, Compression::Fast, 4, 50);
  ASSERT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  std::string types, stream;
  for (std::size_t at = 8; at < file.size();) {
    ASSERT_LE(at + 12, file.size());
    const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(file[i])); };
    const std::uint32_t length =
        byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const auto* typeAndData = reinterpret_cast<const Bytef*>(file.data() + at + 4);
    const std::size_t end = at + 8 + length;
    ASSERT_LE(end + 4, file.size());
    EXPECT_EQ(crc32(0, typeAndData, length + 4),
              byte(end) << 24 | byte(end + 1) << 16 | byte(end + 2) << 8 | byte(end + 3));
    const std::string type = file.substr(at + 4, 4);
    types += type + " ";
    if (type == "IDAT")
      stream += file.substr(at + 8, length);
    at = end + 4;
  }
  EXPECT_EQ(types.substr(0, 10), "IHDR IDAT ");
  EXPECT_EQ(types.substr(types.size() - 5), "IEND ");
  std::vector<std::uint8_t> inflated(700 * 4001);
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       stream.size()),
            Z_OK)
      << "uncompress checks the header and the adler32";
  EXPECT_EQ(size, inflated.size());
}

TEST(PngStreamWriterTest, SmallFiltersAndCompressesHarderThanFast) {
  // A smooth gradient: unfiltered it hardly repeats, filtered it is nearly flat.
  std::vector<std::uint8_t> pixels(500 * 500 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = std::uint8_t(i % 4 == 3 ? 255 : (i / 4 % 500) * 3 / 7 + (i / 2000) / 3);
  const std::string fast = encode(pixels, 500, 500, Compression::Fast, 1, 500);
  const std::string small = encode(pixels, 500, 500, Compression::Small, 1, 500);
  EXPECT_LT(small.size() * 4, fast.size()) << small.size() << " against " << fast.size();
}

TEST(PngStreamWriterTest, UnpremultiplyRowRoundsToNearestAndClamps) {
  std::vector<std::uint8_t> row = {
      128, 64, 0,  128, // half covered: doubled, 64 -> 128
      10,  20, 30, 255, // opaque: unchanged
      0,   0,  0,  0,   // transparent: unchanged
      9,   9,  9,  0,   // transparent with colour: unchanged
      200, 1,  0,  100, // a colour above its alpha: clamped
      1,   2,  3,  3,   // (1 * 255 + 1) / 3 = 85
  };
  unpremultiplyRow(row.data(), row.size() / 4);
  EXPECT_EQ(row, (std::vector<std::uint8_t>{255, 128, 0, 128, 10,  20, 30, 255, 0,  0,   0,   0,
                                            9,   9,   9, 0,   255, 3,  0,  100, 85, 170, 255, 3}));
}

// Premultiplied rows are divided once each, also the row above a strip that
// the filters of the next strip look at.
TEST(PngStreamWriterTest, PremultipliedRowsAreStoredStraightAcrossStrips) {
  const std::uint32_t width = 1000, height = 700;
  std::vector<std::uint8_t> premultiplied = testPicture(width, height);
  for (std::size_t i = 0; i < premultiplied.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      premultiplied[i + c] = std::uint8_t(premultiplied[i + c] * premultiplied[i + 3] / 255);
  std::vector<std::uint8_t> straight = premultiplied;
  unpremultiplyRow(straight.data(), straight.size() / 4);
  for (const Compression compression : {Compression::Fast, Compression::Small}) {
    const Decoded decoded = decodeWithLibpng(
        encode(premultiplied, width, height, compression, 3, 11, AlphaForm::Premultiplied));
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.pixels == straight);
  }
}

// A tall picture handed over in bands: the writer holds a few strips per
// thread, never the picture (here 80 MB of pixels).
TEST(PngStreamWriterTest, MemoryIsBoundedByTheStripsNotThePicture) {
  const std::uint32_t width = 1000, height = 20000, band = 100;
  const std::vector<std::uint8_t> rows = testPicture(width, band);
  const unsigned threads = 3;
  struct CountingSink : OutputSink {
    void write(const void*, std::size_t size) override { bytes += size; }
    std::size_t bytes = 0;
  } sink;
  const qvl::test::PeakMemoryScope scope;
  {
    PngStreamWriter png(sink, width, height, Compression::Fast, AlphaForm::Straight, threads);
    for (std::uint32_t y = 0; y < height; y += band)
      png.writeRows(rows.data(), band);
    png.finish();
  }
  EXPECT_GT(sink.bytes, 0u);
  // Each strip: its rows, their filtered copy and room for their deflate.
  EXPECT_LT(scope.peakBytes(), threads * 4 * PngStreamWriter::STRIP_BYTES)
      << "against " << std::size_t(width) * height * 4 << " bytes of pixels";
}

TEST(PngStreamWriterTest, MisuseIsRefused) {
  MemorySink sink;
  EXPECT_THROW(PngStreamWriter(sink, 0, 5, Compression::Fast), std::invalid_argument);
  EXPECT_THROW(PngStreamWriter(sink, 5, 0, Compression::Fast), std::invalid_argument);
  EXPECT_THROW(PngStreamWriter(sink, PngStreamWriter::MAX_WIDTH + 1, 1, Compression::Fast),
               std::invalid_argument);
  const std::vector<std::uint8_t> rows(4 * 3 * 4);
  PngStreamWriter png(sink, 4, 3, Compression::Fast);
  png.writeRows(rows.data(), 2);
  EXPECT_THROW(png.finish(), std::logic_error) << "a row is missing";
  EXPECT_THROW(png.writeRows(rows.data(), 2), std::logic_error) << "one row too many";
  png.writeRows(rows.data(), 1);
  png.finish();
  EXPECT_EQ(decodeWithLibpng(sink.bytes).error, "");
}

TEST(PngStreamWriterTest, ASinkThatFailsStopsTheWriter) {
  struct FailingSink : OutputSink {
    void write(const void*, std::size_t) override {
      if (++writes == 10)
        throw std::runtime_error("cannot write out.png: No space left on device");
    }
    int writes = 0;
  } sink;
  const std::vector<std::uint8_t> pixels = testPicture(1000, 700);
  PngStreamWriter png(sink, 1000, 700, Compression::Fast, AlphaForm::Straight, 2);
  EXPECT_THROW(png.writeRows(pixels.data(), 700), std::runtime_error);
}

} // namespace
