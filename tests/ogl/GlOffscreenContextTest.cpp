// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlOffscreenContext.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using qvl::GlContextError;
using qvl::GlOffscreenContext;

// Fills the lower half of the framebuffer (in OpenGL's bottom-up order) with
// an opaque colour, over a cleared background.
void drawLowerHalf(GLubyte red, GLubyte green, GLubyte blue) {
  // Zero alpha in the background lets a test tell untouched pixels from drawn ones, whose alpha is
  // 255 because glColor3ub sets full opacity.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // With both matrices at identity, coordinates run from -1 to 1 across the framebuffer, so the
  // rectangle from y = -1 to 0 is the lower half at any size.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(red, green, blue);
  glRectf(-1, -1, 1, 0);
}

std::vector<uint8_t> pixel(const std::vector<uint8_t>& pixels, unsigned int width, unsigned int x,
                           unsigned int y) {
  // Four bytes a pixel, rows counted from the bottom. In a 40 by 30 framebuffer, pixel (39, 29)
  // starts at (29 * 40 + 39) * 4 = 4796, the last four of 4800 bytes. The caller keeps x and y in
  // range; nothing here checks them.
  const auto* p = &pixels[(size_t(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(GlOffscreenContextTest, DrawsAndReadsBackBottomUp) {
  GlOffscreenContext context(40, 30);
  EXPECT_EQ(context.width(), 40u);
  EXPECT_EQ(context.height(), 30u);
  EXPECT_EQ(context.samples(), 0);
  EXPECT_FALSE(context.renderer().empty());
  drawLowerHalf(10, 20, 30);
  const std::vector<uint8_t> pixels = context.readPixels();
  ASSERT_EQ(pixels.size(), 40u * 30 * 4);
  EXPECT_EQ(pixel(pixels, 40, 0, 0), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(pixels, 40, 39, 29), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlOffscreenContextTest, ImageRowsRunTopDown) {
  GlOffscreenContext context(8, 8);
  drawLowerHalf(255, 0, 0);
  const qvl::PngImage image = context.readImage();
  ASSERT_EQ(image.width, 8u);
  // Row 7 of the image is row 0 of readPixels(), so a missing flip would swap the results of these
  // two checks.
  EXPECT_EQ(image.at(0, 7)[0], 255) << "bottom row";
  EXPECT_EQ(image.at(0, 0)[3], 0) << "top row";
}

TEST(GlOffscreenContextTest, IsCompatibilityProfile) {
  GlOffscreenContext context(4, 4);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // The calls below back this up: a core profile answers glPushMatrix with an error, which
  // glGetError would report.
  EXPECT_EQ(mask & GL_CONTEXT_CORE_PROFILE_BIT, 0);
  // Fixed-function calls are accepted.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(1, 2, 3);
  glPopMatrix();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlOffscreenContextTest, ContextsLiveSideBySide) {
  // Held by pointer so that it can be ended while the second context is still alive.
  auto first = std::make_unique<GlOffscreenContext>(16, 16);
  GlOffscreenContext second(16, 16);
  // Goes into the second context, which became current when it was constructed. The two contexts
  // get different colours so that a mix-up shows.
  drawLowerHalf(0, 255, 0);
  first->makeCurrent();
  drawLowerHalf(0, 0, 255);
  // Each keeps its own framebuffer; ending one leaves the other working.
  EXPECT_EQ(pixel(second.readPixels(), 16, 0, 0)[1], 255);
  EXPECT_EQ(pixel(first->readPixels(), 16, 0, 0)[2], 255);
  first.reset();
  // Drawing needs a current context, so the survivor is selected explicitly after the other has
  // ended.
  second.makeCurrent();
  drawLowerHalf(255, 0, 0);
  EXPECT_EQ(pixel(second.readPixels(), 16, 0, 0)[0], 255);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlOffscreenContextTest, MultisamplingSmoothsEdges) {
  GlOffscreenContext context(64, 64, 4);
  // The driver may choose a sample count other than the 4 asked for, but with a single sample no
  // pixel would be partly covered.
  ASSERT_GT(context.samples(), 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3ub(255, 255, 255);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  // The side from here to (-1, 1) crosses all 64 columns, so asking for more than 32 blended
  // pixels leaves ample room for differences between drivers. Red alone is counted, as white on
  // black gives equal channels.
  glVertex2f(1, -0.9f);
  glVertex2f(-1, 1);
  glEnd();
  const std::vector<uint8_t> pixels = context.readPixels();
  size_t partial = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    partial += pixels[i] > 0 && pixels[i] < 255 ? 1 : 0;
  EXPECT_GT(partial, 32u) << "the slanted edge has pixels between the two colours";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct BadSize {
  const char* name;
  unsigned int width;
  unsigned int height;
};

class GlOffscreenContextSizeTest : public testing::TestWithParam<BadSize> {};

TEST_P(GlOffscreenContextSizeTest, IsRefusedWithAMessage) {
  const BadSize& size = GetParam();
  // Caught by hand rather than with EXPECT_THROW so that the message can be checked for the size,
  // such as "0x10" for ZeroWidth.
  try {
    GlOffscreenContext context(size.width, size.height);
    FAIL() << "a context was made";
  } catch (const GlContextError& e) {
    const std::string expected = "offscreen framebuffer of " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height);
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlOffscreenContextSizeTest,
                         testing::Values(BadSize{"ZeroWidth", 0, 10}, BadSize{"ZeroHeight", 10, 0},
                                         BadSize{"TooWide", 1u << 20, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no EGL driver to be found, construction says which step failed. The
// death-test child starts afresh, so EGL reads the variable there first.
TEST(GlOffscreenContextDeathTest, NoDriverGivesAClearError) {
  // This style runs the test program again for the child, whereas a plain fork would inherit any
  // EGL library that earlier tests had loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The variable is set in the child only, so other tests keep their driver. Exit code 3 marks the
  // expected exception and 0 a context that was made after all; the pattern is matched against the
  // child's stderr.
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1);
        try {
          GlOffscreenContext context(4, 4);
        } catch (const GlContextError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::exit(3);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(3), "cannot make an offscreen OpenGL context: egl[A-Za-z]+");
}

} // namespace
