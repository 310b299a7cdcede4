// SPDX-License-Identifier: Apache-2.0
// A GoogleTest fixture that draws for real with no display: an offscreen
// OpenGL context (Mesa, software rendering here) of kWidth by kHeight pixels,
// an orthographic projection onto it, and helpers that count and read the
// pixels drawn.
//
// Each test gets a fresh context, cleared to transparent black, with the
// world square [-1, 1] x [-1, 1] covering the framebuffer and the model-view
// matrix the identity.
#ifndef QUORVEL_TESTS_OFFSCREENFIXTURE_H
#define QUORVEL_TESTS_OFFSCREENFIXTURE_H

#include <quorvel/Color.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlOffscreenContext.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qvl::test {

class OffscreenFixture : public testing::Test {
protected:
  static constexpr unsigned int kWidth = 256;
  static constexpr unsigned int kHeight = 256;

  void SetUp() override {
    context = std::make_unique<GlOffscreenContext>(kWidth, kHeight);
    setWorld(-1, 1, -1, 1);
    clear();
  }

  void TearDown() override { context.reset(); }

  // Maps the world rectangle [left, right] x [bottom, top] onto the whole
  // framebuffer and resets the model-view matrix to the identity.
  void setWorld(double left, double right, double bottom, double top) {
    worldLeft = left;
    worldRight = right;
    worldBottom = bottom;
    worldTop = top;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Draws what the batch holds, then clears the framebuffer.
  void clear(Color background = Color(0, 0, 0, 0)) {
    GlDrawBatch::current().flush();
    glClearColor(background.getR() / 255.f, background.getG() / 255.f, background.getB() / 255.f,
                 background.getA() / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Reads the framebuffer back, the batch flushed first; the counting helpers
  // below use this copy.
  const std::vector<uint8_t>& readBack() {
    pixels = context->readPixels();
    return pixels;
  }

  // Pixels of the last read-back whose every channel is within tolerance of
  // color's.
  size_t countPixels(Color color, int tolerance = 0) const {
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
      count += matches(&pixels[i], color, tolerance) ? 1 : 0;
    return count;
  }

  // Pixels of the last read-back that differ from background in any channel.
  size_t countPixelsNot(Color background) const {
    return pixels.size() / 4 - countPixels(background);
  }

  // The pixel of the last read-back at column x and row y, rows counted from
  // the bottom.
  Color pixelAt(unsigned int x, unsigned int y) const {
    const uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
    return Color(p[0], p[1], p[2], p[3]);
  }

  // The pixel of the last read-back under the world point (x, y).
  Color pixelAtWorld(double x, double y) const {
    const auto column = unsigned((x - worldLeft) / (worldRight - worldLeft) * kWidth);
    const auto row = unsigned((y - worldBottom) / (worldTop - worldBottom) * kHeight);
    return pixelAt(std::min(column, kWidth - 1), std::min(row, kHeight - 1));
  }

  // The world area of one pixel, to turn areas into pixel counts.
  double pixelArea() const {
    return (worldRight - worldLeft) / kWidth * (worldTop - worldBottom) / kHeight;
  }

  static bool matches(const uint8_t* p, Color color, int tolerance) {
    for (unsigned int i = 0; i < 4; ++i)
      if (std::abs(int(p[i]) - int(color[i])) > tolerance)
        return false;
    return true;
  }

  std::unique_ptr<GlOffscreenContext> context;
  std::vector<uint8_t> pixels;
  double worldLeft = -1, worldRight = 1, worldBottom = -1, worldTop = 1;
};

} // namespace qvl::test

#endif
