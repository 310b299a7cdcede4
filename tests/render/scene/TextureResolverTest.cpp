// SPDX-License-Identifier: Apache-2.0
// The render host's texture resolution on real files: every spelling of one
// file becomes one name, so the texture manager decodes it once, and no
// spelling, link or later swap leads a read out of the texture folder.
#include "TextureResolver.h"

#include "support/PngFiles.h"
#include "support/PngWriter.h"
#include "support/TemporaryFolder.h"

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>
#include <quorvel/TextureFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using qvl::PngError;
using qvl::PngImage;
using qvl::TextureFiles;
using qvl::render::TextureResolver;

TEST(TextureResolverTest, EverySpellingOfOneFileIsOneCanonicalPath) {
  TemporaryFolder folder;
  fs::create_directory(folder.path / "d");
  qvl::test::savePng(PngImage(2, 2), (folder.path / "x.png").string());
  fs::create_symlink("x.png", folder.path / "alias.png");
  fs::create_hard_link(folder.path / "x.png", folder.path / "d/hard.png");
  std::ostringstream warnings;
  TextureResolver resolver(folder.path.string(), "", "in.json", warnings);
  const std::string canonical = fs::canonical(folder.path / "x.png").string();
  for (const std::string spelling :
       {"x.png", "./x.png", ".//x.png", "d/../x.png", "alias.png", "d/hard.png", canonical.c_str()})
    EXPECT_EQ(resolver.resolve(spelling, "node 1"), canonical) << spelling;
  EXPECT_EQ(warnings.str(), "");
}

TEST(TextureResolverTest, OnlyTheHeaderIsRead) {
  // A valid header with the pixel data cut off: resolved (the texture manager
  // decodes it, and says so when that fails), where a damaged header is not.
  TemporaryFolder folder;
  qvl::test::savePng(qvl::PngImage(64, 64, 0xff0000ffu), (folder.path / "cut.png").string());
  std::ifstream in(folder.path / "cut.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(bytes.find("IDAT"), std::string::npos);
  fs::resize_file(folder.path / "cut.png", bytes.find("IDAT") + 8);
  std::ofstream(folder.path / "text.png") << "not a PNG image";
  std::ostringstream warnings;
  TextureResolver resolver(folder.path.string(), "", "in.json", warnings);
  EXPECT_NE(resolver.resolve("cut.png", "node 1"), "");
  EXPECT_EQ(resolver.resolve("text.png", "node 2"), "");
  EXPECT_EQ(resolver.resolve("text.png", "node 3"), "") << "reported once";
  const std::string text = warnings.str();
  EXPECT_EQ(text.find("qvl-render: warning: in.json: node 2: texture \"text.png\" cannot be read"),
            0u)
      << text;
  EXPECT_EQ(text.find("node 3"), std::string::npos) << text;
}

TEST(TextureResolverTest, TheTexturesOfARunHoldABoundedNumberOfPixelsInAll) {
  // Four files at the largest size a texture may have fill the budget
  // exactly, each however often it is named; past it, nothing more is read,
  // however small.
  TemporaryFolder folder;
  static_assert(4 * uint64_t(8192) * 8192 == qvl::render::kTexturePixelsInAll);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
    // The header and an empty stream of pixel data: enough for the header.
    qvl::test::PngWriter().header(8192, 8192, 8, 0).zeroRows(0, 1).end().save(folder.path / name);
  qvl::test::savePng(PngImage(1, 1), (folder.path / "small.png").string());
  std::ostringstream warnings;
  TextureResolver resolver(folder.path.string(), "", "in.json", warnings);
  for (const char* name : {"a.png", "b.png", "./a.png", "c.png", "d.png", ".//a.png"})
    EXPECT_NE(resolver.resolve(name, "node 1"), "") << name << ": " << warnings.str();
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(resolver.resolve("small.png", "node 2"), "");
  EXPECT_EQ(warnings.str(), "qvl-render: warning: in.json: node 2: texture \"small.png\" is not "
                            "read: its 1 x 1 pixels would take the textures past 268435456 pixels "
                            "in all; drawn without it\n");
}

// The texture folder doc/ holds images/blue.png and links of every kind;
// outside/ beside it holds a green image of the same name, which no spelling
// may reach.
class ConfinedTextureTest : public testing::Test {
protected:
  static constexpr uint32_t BLUE = 0xffc80000u; // packed: red in the lowest byte
  static constexpr uint32_t GREEN = 0xff00c800u;

  void SetUp() override {
    fs::create_directories(folder.path / "doc/images");
    fs::create_directory(folder.path / "outside");
    qvl::test::savePng(PngImage(2, 2, BLUE), (doc() / "images/blue.png").string());
    qvl::test::savePng(PngImage(2, 2, GREEN), (folder.path / "outside/blue.png").string());
    fs::create_directory_symlink("images", doc() / "in-link");
    fs::create_directory_symlink(fs::canonical(doc() / "images"), doc() / "absolute-in");
    fs::create_directory_symlink("../outside", doc() / "out-link");
    fs::create_directory_symlink(fs::canonical(folder.path / "outside"), doc() / "absolute-out");
    fs::create_directory_symlink("images/../..", doc() / "up-link");
    fs::create_symlink("loop", doc() / "loop");
  }
  fs::path doc() const { return folder.path / "doc"; }
  // The centre pixel of the texture called name, as its readers decode it.
  static uint32_t decoded(const std::string& name) {
    const PngImage image = TextureFiles::instance().load(name);
    uint32_t pixel = 0;
    std::memcpy(&pixel, image.at(1, 1), 4);
    return pixel;
  }

  TemporaryFolder folder;
  std::ostringstream warnings;
};

TEST_F(ConfinedTextureTest, LinksAreFollowedOnlyWhileTheyStayInside) {
  struct Case {
    std::string texture;
    std::string warning; // "" when the texture is the blue image
  };
  const std::string outside = "lies outside the texture folder";
  const Case cases[] = {
      {"images/blue.png", ""},
      {"in-link/blue.png", ""},
      {"absolute-in/blue.png", ""},
      {"in-link/../images/blue.png", ""},
      {"out-link/blue.png", outside},
      {"absolute-out/blue.png", outside},
      {"up-link/outside/blue.png", outside},
      {"in-link/../../outside/blue.png", outside},
      {"loop/blue.png", "cannot be read (Too many levels of symbolic links)"},
      {"images/blue.png/x.png", "cannot be read (Not a directory)"},
      {"images", "cannot be read (not a regular file)"},
      {"images/..", "cannot be read (Is a directory)"},
      {"images/none.png", "cannot be read (No such file or directory)"},
  };
  TextureResolver resolver(doc().string(), "", "in.json", warnings);
  for (const Case& c : cases) {
    warnings.str("");
    const std::string name = resolver.resolve(c.texture, "node 1");
    if (c.warning.empty()) {
      EXPECT_EQ(warnings.str(), "") << c.texture;
      ASSERT_NE(name, "") << c.texture;
      EXPECT_EQ(decoded(name), BLUE) << c.texture;
    } else {
      EXPECT_EQ(name, "") << c.texture;
      EXPECT_NE(warnings.str().find("texture \"" + c.texture + "\" " + c.warning),
                std::string::npos)
          << c.texture << ": " << warnings.str();
    }
  }
}

TEST_F(ConfinedTextureTest, TheFolderGivenAsRootAdmitsWhatLiesInIt) {
  TextureResolver resolver(doc().string(), folder.path.string(), "in.json", warnings);
  for (const std::string texture : {"out-link/blue.png", "../outside/blue.png"}) {
    const std::string name = resolver.resolve(texture, "node 1");
    ASSERT_NE(name, "") << texture << ": " << warnings.str();
    EXPECT_EQ(decoded(name), GREEN) << texture;
  }
}

TEST_F(ConfinedTextureTest, AFolderSwappedAfterTheCheckIsNotFollowed) {
  TextureResolver resolver(doc().string(), "", "in.json", warnings);
  const std::string name = resolver.resolve("images/blue.png", "node 1");
  ASSERT_NE(name, "") << warnings.str();
  // The checked folder becomes a link to outside/, which holds a file of the
  // same name: the readers refuse it rather than decode the green image.
  fs::rename(doc() / "images", doc() / "kept");
  for (const fs::path& link : {fs::path("../outside"), fs::canonical(folder.path / "outside")}) {
    fs::create_directory_symlink(link, doc() / "images");
    try {
      decoded(name);
      ADD_FAILURE() << "read through " << link;
    } catch (const PngError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot read PNG image " + name), std::string::npos)
          << e.what();
    }
    fs::remove(doc() / "images");
  }
  // Another file in its place is refused too; the file itself, put back, is read.
  fs::create_directory(doc() / "images");
  qvl::test::savePng(PngImage(2, 2, GREEN), (doc() / "images/blue.png").string());
  EXPECT_THROW(decoded(name), PngError);
  fs::remove_all(doc() / "images");
  fs::rename(doc() / "kept", doc() / "images");
  EXPECT_EQ(decoded(name), BLUE);
}

} // namespace
