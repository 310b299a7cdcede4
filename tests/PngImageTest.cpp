/*
 * Sends small RGBA images through PNG files and provokes load and save errors, with the files kept
 * in a folder that the fixture makes before a test and deletes after it. Tests build full paths
 * with path() and turn an expected PngError into its text with failure(), so one expression checks
 * both that the error came and what it says. One input is written with libpng directly, so loading
 * is also checked on a file that save() did not produce.
 */
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using qvl::PngError;
using qvl::PngImage;

// A fresh folder per test, removed afterwards.
class PngImageTest : public testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name together keep tests run in parallel processes from
    // sharing a folder and deleting each other's files.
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
  // 3 x 2 pixels hold 24 bytes. The cast wraps, as at i = 7, where 264 becomes 8; 37 is odd, so no
  // two of the 24 values coincide.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = uint8_t(i * 37 + 5); // every channel differs, alpha included
  image.save(path("a.png"));
  const PngImage loaded = PngImage::load(path("a.png"));
  EXPECT_EQ(loaded.width, 3u);
  EXPECT_EQ(loaded.height, 2u);
  EXPECT_EQ(loaded.pixels, image.pixels);
}

TEST_F(PngImageTest, FillAndPixelAccessUseTopDownRows) {
  PngImage image(2, 2, 0x80402010u);
  EXPECT_EQ(std::vector<uint8_t>(image.at(1, 1), image.at(1, 1) + 4),
            (std::vector<uint8_t>{0x10, 0x20, 0x40, 0x80}));
  image.at(1, 0)[0] = 7;
  // Pixel (1, 0) starts at byte (0 * 2 + 1) * 4 = 4; with the rows stored bottom-up it would start
  // at 12.
  EXPECT_EQ(image.pixels[4], 7) << "row 0 is the first row stored";
}

TEST_F(PngImageTest, OtherColourTypesLoadAsRgba) {
  // An 8-bit grey image with no alpha, written with libpng directly.
  png_image grey;
  // libpng's simplified API needs the whole struct zeroed, its opaque pointer included, before the
  // version is set.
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
  EXPECT_EQ(loaded.pixels[4], loaded.pixels[5]);
  EXPECT_EQ(loaded.pixels[5], loaded.pixels[6]);
  EXPECT_GT(loaded.pixels[4], loaded.pixels[0]);
}

TEST_F(PngImageTest, LoadFailuresNameTheFile) {
  std::ofstream(path("text.png")) << "not a PNG image at all";
  PngImage good(4, 4, 0xff0000ffu);
  good.save(path("good.png"));
  const auto size = std::filesystem::file_size(path("good.png"));
  std::filesystem::copy_file(path("good.png"), path("truncated.png"));
  // Half the file still holds the PNG signature, so this load gets further than that of text.png
  // before it fails.
  std::filesystem::resize_file(path("truncated.png"), size / 2);
  for (const char* name : {"missing.png", "text.png", "truncated.png"}) {
    const std::string message = failure([&] { PngImage::load(path(name)); });
    EXPECT_NE(message.find(path(name)), std::string::npos) << name << ": " << message;
  }
}

TEST_F(PngImageTest, SaveFailuresAreReported) {
  EXPECT_NE(failure([&] { PngImage().save(path("empty.png")); }).find("empty"), std::string::npos);
  PngImage inconsistent(2, 2);
  // 2 x 2 pixels need 16 bytes; with 15 the buffer no longer matches the width and height.
  inconsistent.pixels.pop_back();
  EXPECT_NE(failure([&] { inconsistent.save(path("bad.png")); }), "");
  const std::string unwritable = (folder / "no-such-folder" / "x.png").string();
  EXPECT_NE(failure([&] { PngImage(1, 1).save(unwritable); }).find(unwritable), std::string::npos);
}

} // namespace
