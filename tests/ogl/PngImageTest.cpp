// SPDX-License-Identifier: Apache-2.0
#include <quorvel/PngImage.h>

#include "support/AllocationTracker.h"
#include "support/PngFiles.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvl::PngError;
using qvl::PngImage;
using qvl::test::PngWriter;

// A fresh folder per test, removed afterwards.
class PngImageTest : public testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name make up the folder name, so test processes running at
    // once on one machine don't write into each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("qvl-png-test-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string path(const char* name) const { return (folder / name).string(); }

  // The message of the PngError that f throws, or "" when it throws none.
  template <typename F>
  static std::string failure(F f) {
    // Only PngError is caught: another exception type escapes and fails the test. Callers that
    // search the message for a text also fail when f throws nothing, since "" doesn't contain it.
    try {
      f();
    } catch (const PngError& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path folder;
};

TEST_F(PngImageTest, SavedImageLoadsBackUnchanged) {
  PngImage image(3, 2);
  // 37 is odd, so the 24 bytes (3 x 2 pixels of 4) stay distinct after wrapping at 256: i = 7
  // gives 264, stored as 8. A swapped channel, pixel or row therefore shows.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = uint8_t(i * 37 + 5); // every channel differs, alpha included
  qvl::test::savePng(image, path("a.png"));
  const PngImage loaded = PngImage::load(path("a.png"));
  EXPECT_EQ(loaded.width, 3u);
  EXPECT_EQ(loaded.height, 2u);
  EXPECT_EQ(loaded.pixels, image.pixels);
}

TEST_F(PngImageTest, FillAndPixelAccessUseTopDownRows) {
  PngImage image(2, 2, 0x80402010u);
  // The colour's lowest byte is stored first: 0x80402010 gives red 0x10, green 0x20, blue 0x40,
  // alpha 0x80.
  EXPECT_EQ(std::vector<uint8_t>(image.at(1, 1), image.at(1, 1) + 4),
            (std::vector<uint8_t>{0x10, 0x20, 0x40, 0x80}));
  // x comes first, then y: (1, 0) starts at byte (0 * 2 + 1) * 4 = 4. Swapped arguments would land
  // on byte 8, rows stored bottom-up on byte 12.
  image.at(1, 0)[0] = 7;
  EXPECT_EQ(image.pixels[4], 7) << "row 0 is the first row stored";
}

TEST_F(PngImageTest, OtherColourTypesLoadAsRgba) {
  // An 8-bit grey image with no alpha, written with libpng directly.
  png_image grey;
  // libpng's simplified API needs the struct zeroed and its version set before use.
  std::memset(&grey, 0, sizeof grey);
  grey.version = PNG_IMAGE_VERSION;
  grey.width = 2;
  grey.height = 1;
  grey.format = PNG_FORMAT_GRAY;
  const uint8_t levels[2] = {0, 200};
  ASSERT_NE(png_image_write_to_file(&grey, path("grey.png").c_str(), 0, levels, 0, nullptr), 0);
  const PngImage loaded = PngImage::load(path("grey.png"));
  ASSERT_EQ(loaded.pixels.size(), 8u);
  EXPECT_EQ(loaded.pixels[3], 255) << "opaque";
  // Grey must spread equally over red, green and blue. Only the order of the two levels is
  // checked, not their exact values.
  EXPECT_EQ(loaded.pixels[4], loaded.pixels[5]);
  EXPECT_EQ(loaded.pixels[5], loaded.pixels[6]);
  EXPECT_GT(loaded.pixels[4], loaded.pixels[0]);
}

TEST_F(PngImageTest, LoadFailuresNameTheFile) {
  std::ofstream(path("text.png")) << "not a PNG image at all";
  PngImage good(4, 4, 0xff0000ffu);
  qvl::test::savePng(good, path("good.png"));
  const auto size = std::filesystem::file_size(path("good.png"));
  std::filesystem::copy_file(path("good.png"), path("truncated.png"));
  // The half that is left still begins with the PNG signature, so this file fails later in reading
  // than text.png does.
  std::filesystem::resize_file(path("truncated.png"), size / 2);
  for (const char* name : {"missing.png", "text.png", "truncated.png"}) {
    const std::string message = failure([&] { PngImage::load(path(name)); });
    EXPECT_NE(message.find(path(name)), std::string::npos) << name << ": " << message;
  }
}

// The process's peak resident set, in bytes.
size_t peakResident() {
  // ru_maxrss is in kilobytes on Linux and is a high-water mark: it never falls, so a difference
  // of two readings shows only growth past the earlier peak.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss) * 1024;
}

TEST_F(PngImageTest, SizesPastTheLimitsAreRefusedBeforeAnyPixelIsHeld) {
  struct Case {
    uint32_t width, height;
    qvl::PngLimits limits;
    bool read;
  };
  // Limits are a longest side, then a pixel count, both inclusive: 64 x 64 is 4096 pixels, read at
  // a limit of 4096 and refused at 4095.
  const Case cases[] = {
      {64, 64, {64, 4096}, true},
      {65, 1, {64, 4096}, false},  // too wide
      {1, 65, {64, 4096}, false},  // too high
      {64, 64, {64, 4095}, false}, // too many pixels
      {16384, 1, qvl::kTextureLimits, true},
      {16385, 1, qvl::kTextureLimits, false},
  };
  for (const Case& c : cases) {
    // An 8-bit grey row takes one filter byte and a byte per pixel, hence width + 1. The pixel
    // data is complete, so a refusal can come only from the limits.
    const std::string file =
        PngWriter().header(c.width, c.height, 8, 0).zeroRows(c.height, c.width + 1).end().file();
    // The checks inside run only if decode returns; a refusal skips them and leaves its message.
    const std::string message = failure([&] {
      const PngImage image = PngImage::decode(file.data(), file.size(), "image", c.limits);
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.pixels.size(), size_t(c.width) * c.height * 4);
    });
    if (c.read)
      EXPECT_EQ(message, "") << c.width << "x" << c.height;
    else
      EXPECT_NE(message.find("image is " + std::to_string(c.width) + " x " +
                             std::to_string(c.height) + " pixels, more than"),
                std::string::npos)
          << message;
  }
}

TEST_F(PngImageTest, DecompressionBombsAreRefusedWithBoundedMemory) {
  // 69 bytes claiming 32768 x 32767 RGBA pixels (4 GiB decoded), and a
  // 1-bit image of 8193 x 8193 (67 megapixels, past the 64 of the budget)
  // that decodes for real, about 8 KB on disk.
  // Its IDAT: one zero byte, stored (12 bytes of zlib stream).
  unsigned char zero = 0, idat[32];
  // In: the room in idat; out: the bytes written. Level 0 stores the byte uncompressed: 2 of zlib
  // header, 5 of block header, 1 of data, 4 of checksum.
  uLongf idatSize = sizeof idat;
  ASSERT_EQ(compress2(idat, &idatSize, &zero, 1, 0), Z_OK);
  PngWriter tiny;
  // Both sides are within 65535, so it is the pixel count that must refuse this one. The file is 8
  // bytes of signature, 25 of IHDR, 24 of IDAT and 12 of IEND.
  tiny.header(32768, 32767, 8, 6)
      .raw("IDAT", std::string(reinterpret_cast<char*>(idat), idatSize))
      .end();
  tiny.save(path("tiny-bomb.png"));
  ASSERT_EQ(tiny.file().size(), 69u);
  PngWriter large;
  // At 1 bit a pixel a row is 1 + 8200 / 8 = 1026 bytes. 8193 is the first square side past the
  // budget, as 8192 * 8192 is exactly 67108864.
  large.header(8193, 8193, 1, 0).zeroRows(8193, 1 + (8193 + 7) / 8).end();
  large.save(path("bomb.png"));
  ASSERT_LT(large.file().size(), 100000u);
  const size_t residentBefore = peakResident();
  for (const char* name : {"tiny-bomb.png", "bomb.png"}) {
    // A new scope for each file, so that one file's peak doesn't count towards the next.
    qvl::test::PeakMemoryScope scope;
    const std::string message = failure([&] { PngImage::load(path(name)); });
    EXPECT_NE(message.find("pixels, more than the 65535 pixels a side and 67108864 pixels in all"),
              std::string::npos)
        << name << ": " << message;
    // 64 KiB is far below the 8.4 MB of bomb.png's rows, even still packed at 1 bit.
    EXPECT_LT(scope.peakBytes(), size_t(1) << 16) << name;
    // The header alone is enough to refuse the file, with the same words as a full load.
    EXPECT_EQ(failure([&] { PngImage::readHeader(path(name)); }), message) << name;
  }
  EXPECT_LT(peakResident() - residentBefore, size_t(16) << 20);
}

TEST_F(PngImageTest, OnlyRegularFilesAreRead) {
  qvl::test::savePng(PngImage(2, 2), path("real.png"));
  // The link leads to a readable PNG, so a refusal is about the link itself, not its target.
  std::filesystem::create_symlink(path("real.png"), path("link.png"));
  ASSERT_EQ(::mkfifo(path("fifo.png").c_str(), 0600), 0);
  // A FIFO with no writer would block a plain open for ever.
  const std::pair<std::string, std::string> cases[] = {
      {path("fifo.png"), "not a regular file"},
      {folder.string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {path("link.png"), "Too many levels of symbolic links"},
  };
  for (const auto& [name, reason] : cases) {
    EXPECT_NE(failure([&] { PngImage::load(name); }).find(reason), std::string::npos) << name;
    EXPECT_NE(failure([&] { PngImage::readHeader(name); }).find(reason), std::string::npos) << name;
  }
  EXPECT_EQ(PngImage::readHeader(path("real.png")).width, 2u);
}

TEST_F(PngImageTest, AnOpenDescriptorIsReadOnlyWhenARegularFileAndIsClosedEitherWay) {
  qvl::test::savePng(PngImage(3, 2), path("real.png"));
  const auto opened = [&](const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    return fd;
  };
  // Valid only straight after the call under test: the next open may reuse the number and make a
  // closed descriptor look open.
  const auto closed = [](int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; };
  int fd = opened(path("real.png"));
  EXPECT_EQ(PngImage::load(fd, "real").width, 3u);
  EXPECT_TRUE(closed(fd));
  fd = opened(path("real.png"));
  EXPECT_EQ(PngImage::readHeader(fd, "real").height, 2u);
  EXPECT_TRUE(closed(fd));
  // The reading end of a pipe whose writer stays silent: refused, not read.
  int ends[2];
  // The writing end stays open during the load, so a read would wait for data instead of meeting
  // the end of the file.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  EXPECT_NE(failure([&] { PngImage::load(ends[0], "pipe"); }).find("pipe: not a regular file"),
            std::string::npos);
  // A refused descriptor is closed too, so the test closes only the writing end itself.
  EXPECT_TRUE(closed(ends[0]));
  ::close(ends[1]);
}

} // namespace
