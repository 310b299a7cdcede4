// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/PngImage.h>

#include "support/OffscreenFixture.h"
#include "support/Palette.h"
#include "support/PngFiles.h"
#include "support/TemporaryFolder.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::GlComplexPolygon;
using qvl::GlDrawBatch;

using namespace qvl::test::palette;

CoordList square(float left, float bottom, float side) {
  return {{left, bottom, 0},
          {left + side, bottom, 0},
          {left + side, bottom + side, 0},
          {left, bottom + side, 0}};
}

class GlDrawBatchTest : public qvl::test::OffscreenFixture {
protected:
  GlDrawBatch& batch = GlDrawBatch::current();

  // The framebuffer as it is, without flushing the batch.
  std::vector<uint8_t> framebufferNow() {
    std::vector<uint8_t> now(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, now.data());
    return now;
  }
};

TEST_F(GlDrawBatchTest, DrawsNothingUntilFlushed) {
  GlComplexPolygon polygon(square(-0.5f, -0.5f, 1), kRed, kBlue);
  polygon.draw(0, nullptr);
  EXPECT_FALSE(batch.empty());
  const std::vector<uint8_t> before = framebufferNow();
  EXPECT_EQ(std::count(before.begin(), before.end(), 0), std::ptrdiff_t(before.size()));
  batch.flush();
  EXPECT_TRUE(batch.empty());
  pixels = framebufferNow();
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawBatchTest, LaterNodesCoverEarlierOnesFillAndOutline) {
  // Node k's fill covers node k-1's outline where they overlap, through a
  // texture change that splits the batch into runs.
  TemporaryFolder folder;
  const std::string texture = (folder.path / "white.png").string();
  qvl::test::savePng(qvl::PngImage(4, 4, kWhite.packed()), texture);
  GlComplexPolygon first(square(-0.8f, -0.8f, 1), kRed, kBlue);
  first.setOutlineSize(5);
  GlComplexPolygon second(square(-0.4f, -0.4f, 1), kGreen, kBlue, 0, texture);
  second.setOutlineSize(0);
  GlComplexPolygon third(square(0, 0, 0.6f), kRed, kBlue);
  third.setOutlineSize(0);
  for (GlComplexPolygon* polygon : {&first, &second, &third})
    polygon->draw(0, nullptr);
  readBack();
  EXPECT_EQ(pixelAtWorld(0.2, -0.2), kGreen) << "first's outline under second's textured fill";
  EXPECT_EQ(pixelAtWorld(-0.2, -0.2), kGreen) << "first's fill under second's";
  EXPECT_EQ(pixelAtWorld(0.1, 0.1), kRed) << "second under third";
  EXPECT_EQ(pixelAtWorld(-0.6, 0.2), kBlue) << "first's outline where nothing covers it";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(GlDrawBatchTest, FlushLeavesTheStateAsFound) {
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ZERO);
  glMatrixMode(GL_PROJECTION);
  GlComplexPolygon polygon(square(-0.5f, -0.5f, 1), kRed, kBlue);
  glMatrixMode(GL_MODELVIEW);
  polygon.draw(0, nullptr);
  glMatrixMode(GL_PROJECTION);
  batch.flush();
  GLint mode = 0, source = 0, destination = 0, arrayBuffer = -1;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  EXPECT_EQ(mode, GL_PROJECTION);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_EQ(destination, GL_ZERO);
  EXPECT_EQ(arrayBuffer, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawBatchTest, SwitchingContextsDrawsIntoTheOneDrawnFor) {
  GlComplexPolygon polygon(square(-0.5f, -0.5f, 1), kRed, kBlue);
  polygon.draw(0, nullptr);
  qvl::GlOffscreenContext other(8, 8);
  EXPECT_TRUE(batch.empty()) << "flushed when the other context became current";
  EXPECT_EQ(other.readPixels()[3], 0) << "nothing in the other context";
  readBack();
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
}

TEST_F(GlDrawBatchTest, EndingItsContextForgetsWhatItHolds) {
  GlComplexPolygon polygon(square(-0.5f, -0.5f, 1), kRed, kBlue);
  polygon.draw(0, nullptr);
  context.reset();
  EXPECT_TRUE(batch.empty());
  batch.flush(); // no context: nothing to draw into, and no failure
}

// Lines of the render host's kind: open, square ends, any slope.
struct LineCase {
  const char* name;
  std::vector<float> points; // x, y, z triples, in pixels from the lower left corner
  float width;
  double ink;       // expected coverage summed over the framebuffer, in pixels
  double tolerance; // relative
};

// The coverage is exact along the pixel grid; across it, the fringe's
// linear fall-off sampled at pixel centres gains up to an eighth (at 45
// degrees through pixel centres).
constexpr double kAlong = 0.02, kAcross = 0.125;

class GlDrawBatchLineTest : public GlDrawBatchTest, public testing::WithParamInterface<LineCase> {};

TEST_P(GlDrawBatchLineTest, CoversItsLengthTimesItsWidth) {
  setWorld(0, kWidth, 0, kHeight);
  const LineCase& c = GetParam();
  batch.loadModelView();
  batch.addPolyline(c.points.data(), c.points.size() / 3, false, kBlue, c.width);
  readBack();
  double ink = 0;
  for (size_t i = 2; i < pixels.size(); i += 4)
    ink += pixels[i] / 255.0;
  EXPECT_NEAR(ink, c.ink, c.tolerance * c.ink + 1);
  EXPECT_EQ(countPixels(kBlue, 0) + countPixels(kClear, 0) < size_t(kWidth) * kHeight, c.ink > 0)
      << "the line's sides are blended";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GlDrawBatchLineTest,
    testing::ValuesIn(std::vector<LineCase>{
        {"Horizontal", {20, 100.3f, 0, 220, 100.3f, 0}, 1, 200, kAlong},
        {"Diagonal", {20, 20, 0, 220, 220, 0}, 1, 200 * M_SQRT2, kAcross},
        {"Shallow", {10, 50, 0, 240, 61, 0}, 1, 230.26, kAcross},
        {"Wide", {20, 100.3f, 0, 220, 100.3f, 0}, 6, 1200, kAlong},
        {"HalfPixel", {20, 100, 0, 220, 100, 0}, 0.5f, 100, kAlong},
        {"Bent", {20, 20.5f, 0, 120, 20.5f, 0, 120, 120, 0}, 1, 200, kAlong},
        {"RepeatsCountOnce", {20, 20, 0, 20, 20, 0, 220, 20, 0, 220, 20, 0}, 1, 200, kAlong},
        {"OnePoint", {20, 20, 0, 20, 20, 0}, 1, 0, kAlong},
        {"ZeroWidth", {20, 20, 0, 220, 20, 0}, 0, 0, kAlong},
        {"NotFinite", {20, 20, 0, INFINITY, 20, 0}, 1, 0, kAlong},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlDrawBatchTest, LineWidthIsInPixelsWhateverTheModelView) {
  setWorld(0, kWidth, 0, kHeight);
  glScalef(40, 0.25f, 1);
  batch.loadModelView();
  const float points[] = {0.5f, 400, 0, 5.5f, 400, 0};
  batch.addPolyline(points, 2, false, kBlue, 3);
  readBack();
  double ink = 0;
  for (size_t i = 2; i < pixels.size(); i += 4)
    ink += pixels[i] / 255.0;
  EXPECT_NEAR(ink, 200 * 3, 6);
}

// Convex outlines with a border come in one triangle a side; others are
// refused, to be drawn as triangles and a polyline.
struct ConvexCase {
  const char* name;
  CoordList points;
  size_t sides; // 0 when refused
};

class GlDrawBatchConvexTest : public GlDrawBatchTest,
                              public testing::WithParamInterface<ConvexCase> {};

TEST_P(GlDrawBatchConvexTest, TakesOnlyConvexOutlines) {
  const ConvexCase& c = GetParam();
  batch.loadModelView();
  EXPECT_EQ(batch.addConvexPolygon(&c.points[0][0], c.points.size(), kRed, kBlue, 1), c.sides > 0);
  EXPECT_EQ(batch.heldIndices().size(), 3 * c.sides) << "one triangle a side";
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, GlDrawBatchConvexTest,
    testing::ValuesIn(std::vector<ConvexCase>{
        {"Square", square(-0.5f, -0.5f, 1), 4},
        {"ClockwiseTriangle", {{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}}, 3},
        {"RepeatedPoint", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, 3},
        {"Concave", {{0, 0, 0}, {0.5f, 0, 0}, {0.1f, 0.1f, 0}, {0, 0.5f, 0}}, 0},
        {"StraightCorner", {{0, 0, 0}, {0.25f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, 0},
        // Every corner turns left, but the sides go round twice.
        {"Pentagram",
         {{0, 0.9f, 0},
          {0.53f, -0.73f, 0},
          {-0.86f, 0.28f, 0},
          {0.86f, 0.28f, 0},
          {-0.53f, -0.73f, 0}},
         0},
        {"Flat", {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}, 0},
        {"NotFinite", {{0, 0, 0}, {0.5f, 0, 0}, {0, INFINITY, 0}}, 0},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlDrawBatchTest, ConvexOutlineIsFilledAndBorderedInOne) {
  // A square of 128 pixels a side, its border 3 pixels wide: the same
  // picture as fill triangles under a polyline.
  batch.loadModelView();
  const CoordList side = square(-0.5f, -0.5f, 1);
  ASSERT_TRUE(batch.addConvexPolygon(&side[0][0], 4, kRed, kBlue, 3));
  readBack();
  const std::vector<uint8_t> inOne = pixels;
  clear();
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  batch.addTriangles(&side[0][0], 4, indices, 6, kRed);
  batch.addPolyline(&side[0][0], 4, true, kBlue, 3);
  readBack();
  EXPECT_EQ(pixelAtWorld(0, 0), kRed);
  EXPECT_EQ(pixelAtWorld(-0.5, 0), kBlue);
  // Colours only: blending alpha with the fixture's function darkens the
  // alpha where a partly covering border lies over the fill, which the
  // polygon drawn in one does not.
  int largest = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (i % 4 != 3)
      largest = std::max(largest, std::abs(int(pixels[i]) - int(inOne[i])));
  EXPECT_LE(largest, 2);
}

TEST_F(GlDrawBatchTest, HoldsEveryVertexUntilFullThenFlushes) {
  setWorld(0, kWidth, 0, kHeight);
  batch.loadModelView();
  const float triangle[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
  size_t appended = 0;
  while (appended + 3 <= GlDrawBatch::CAPACITY) {
    batch.addTriangles(triangle, 3, nullptr, 0, kRed);
    appended += 3;
  }
  EXPECT_EQ(batch.heldVertices().size(), appended);
  batch.addTriangles(triangle, 3, nullptr, 0, kRed);
  EXPECT_EQ(batch.heldVertices().size(), 3u) << "the full batch was drawn first";
  EXPECT_EQ(framebufferNow()[0], 255) << "the corner pixel is red";
}

} // namespace
