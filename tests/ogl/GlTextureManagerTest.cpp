// SPDX-License-Identifier: Apache-2.0
// The texture cache used by several threads at once, each with its own
// offscreen context (Mesa): every context gets its own texture of the real
// image, an image that cannot be read is reported once, and nothing races
// (the ThreadSanitizer gate runs this test).
#include "support/PngFiles.h"
#include "support/TemporaryFolder.h"

#include <quorvel/Diagnostics.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/PngImage.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GlTextureManagerTest, ThreadsLoadIntoTheirOwnContextsAtOnce) {
  TemporaryFolder folder;
  constexpr unsigned int kSide = 16;
  const std::vector<uint32_t> colours = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0};
  std::vector<std::string> names;
  for (size_t i = 0; i + 1 < colours.size(); ++i) {
    names.push_back((folder.path / ("image" + std::to_string(i) + ".png")).string());
    qvl::test::savePng(qvl::PngImage(kSide, kSide, colours[i]), names.back());
  }
  names.push_back((folder.path / "missing.png").string());
  std::ostringstream warnings;
  qvl::setWarningStream(&warnings);

  constexpr int kThreads = 4;
  // Per thread, the centre texel of each name's texture (0 for none).
  std::vector<std::vector<uint32_t>> seen(kThreads, std::vector<uint32_t>(names.size()));
  std::latch ready(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      qvl::GlOffscreenContext context(4, 4);
      qvl::GlTextureManager& manager = qvl::GlTextureManager::instance();
      ready.arrive_and_wait();
      // Each thread asks in its own order, so that loads of one name and of
      // different names overlap.
      for (size_t k = 0; k < names.size(); ++k) {
        const size_t i = (k + size_t(t)) % names.size();
        const unsigned int texture = manager.getTexture(names[i]);
        if (texture != 0) {
          std::vector<uint32_t> texels(kSide * kSide);
          glBindTexture(GL_TEXTURE_2D, texture);
          glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
          seen[size_t(t)][i] = texels[kSide / 2 * kSide + kSide / 2];
        }
        EXPECT_EQ(manager.getTexture(names[i]), texture) << "kept for the context";
      }
      EXPECT_EQ(manager.size(), names.size());
      manager.releaseCurrentContext();
      EXPECT_EQ(manager.size(), 0u);
    });
  for (std::thread& thread : threads)
    thread.join();
  qvl::setWarningStream(nullptr);

  for (const std::vector<uint32_t>& texels : seen)
    EXPECT_EQ(texels, colours);
  const std::string text = warnings.str();
  const size_t first = text.find("missing.png");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("missing.png", first + 1), std::string::npos) << "reported once: " << text;
}

} // namespace
