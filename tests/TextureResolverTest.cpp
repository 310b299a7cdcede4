// SPDX-License-Identifier: Apache-2.0
// The render host's texture resolution on real files: every spelling of one
// file becomes one canonical path, so the texture manager decodes it once.
#include "TextureResolver.h"

#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using qvl::render::TextureResolver;

TEST(TextureResolverTest, EverySpellingOfOneFileIsOneCanonicalPath) {
  TemporaryFolder folder;
  fs::create_directory(folder.path / "d");
  qvl::PngImage(2, 2).save((folder.path / "x.png").string());
  fs::create_symlink("x.png", folder.path / "alias.png");
  std::ostringstream warnings;
  TextureResolver resolver(folder.path.string(), "", "in.json", warnings);
  const std::string canonical = fs::canonical(folder.path / "x.png").string();
  for (const std::string spelling :
       {"x.png", "./x.png", ".//x.png", "d/../x.png", "alias.png", canonical.c_str()})
    EXPECT_EQ(resolver.resolve(spelling, "node 1"), canonical) << spelling;
  EXPECT_EQ(warnings.str(), "");
}

TEST(TextureResolverTest, OnlyTheHeaderIsRead) {
  // A valid header with the pixel data cut off: resolved (the texture manager
  // decodes it, and says so when that fails), where a damaged header is not.
  TemporaryFolder folder;
  qvl::PngImage(64, 64, 0xff0000ffu).save((folder.path / "cut.png").string());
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
  EXPECT_EQ(text.find("qvl-render: warning: in.json: node 2: texture \"text.png\" cannot be read"), 0u)
      << text;
  EXPECT_EQ(text.find("node 3"), std::string::npos) << text;
}

} // namespace
