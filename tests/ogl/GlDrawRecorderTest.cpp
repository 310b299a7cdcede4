// SPDX-License-Identifier: Apache-2.0
// qvl::GlDrawRecorder: what the complex-polygon entity hands a recorder in
// place of drawing, on a real offscreen context.
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawRecorder.h>

#include "support/OffscreenFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::GlComplexPolygon;
using qvl::GlDrawRecorder;
using qvl::GlPolygonRecord;

// Keeps a copy of every record.
struct Recorded {
  // Holds its own points, so a record can still be compared after the polygon that was drawn has
  // been destroyed, as the temporaries in the tests below are.
  std::vector<Coord> points;
  Color fill, outline;
  double outlineSize;
  std::string texture;
  std::array<float, 16> modelView, projection;
};

class KeepingRecorder final : public GlDrawRecorder {
public:
  void recordPolygon(const GlPolygonRecord& r) override {
    // The values must follow the member order of Recorded, since it is filled by position.
    // Swapping the two colours would still compile.
    records.push_back({r.points, r.fillColor, r.outlineColor, r.outlineSize, r.textureName,
                       r.modelView, r.projection});
  }
  std::vector<Recorded> records;
};

const std::vector<Coord> kSquare = {
    {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
const Color kClear(0, 0, 0, 0);

class GlDrawRecorderTest : public qvl::test::OffscreenFixture {};

TEST_F(GlDrawRecorderTest, RecordsInsteadOfDrawing) {
  // The matrices expected below follow from these two calls, which must come before draw() so that
  // they are in force when the record is made.
  setWorld(-2, 2, -1, 1);
  glTranslatef(0.25f, -0.5f, 0);
  GlComplexPolygon polygon(kSquare, Color(10, 20, 30, 40), Color(50, 60, 70), 0, "stone.png");
  polygon.setOutlineSize(3.5);
  KeepingRecorder recorder;
  {
    const GlDrawRecorder::Scope recording(&recorder);
    EXPECT_EQ(GlDrawRecorder::current(), &recorder);
    polygon.draw(10, nullptr);
  }
  EXPECT_EQ(GlDrawRecorder::current(), nullptr);
  ASSERT_EQ(recorder.records.size(), 1u);
  const Recorded& r = recorder.records[0];
  EXPECT_EQ(r.points, kSquare);
  EXPECT_EQ(r.fill, Color(10, 20, 30, 40));
  EXPECT_EQ(r.outline, Color(50, 60, 70));
  EXPECT_EQ(r.outlineSize, 3.5);
  EXPECT_EQ(r.texture, "stone.png");
  // Matrices are in OpenGL's column-major order, so the translation sits in elements 12 to 14.
  // Exact comparison works because 0.25 and -0.5 have exact float values.
  const std::array<float, 16> translation = {1, 0, 0, 0, 0,     1,     0, 0,
                                             0, 0, 1, 0, 0.25f, -0.5f, 0, 1};
  EXPECT_EQ(r.modelView, translation);
  // glOrtho(-2, 2, -1, 1, -1, 1): x halved, y kept, z negated.
  EXPECT_FLOAT_EQ(r.projection[0], 0.5f);
  // From 2 / (top - bottom) = 2 / (1 - -1) = 1; element 0 is likewise 2 / (2 - -2) = 0.5.
  EXPECT_FLOAT_EQ(r.projection[5], 1);
  EXPECT_FLOAT_EQ(r.projection[10], -1);
  EXPECT_FLOAT_EQ(r.projection[15], 1);
  readBack();
  EXPECT_EQ(countPixelsNot(kClear), 0u) << "nothing is drawn while recording";

  // The same polygon now has to reach the framebuffer and leave the record count at one.
  polygon.draw(10, nullptr);
  readBack();
  EXPECT_GT(countPixelsNot(kClear), 0u) << "drawn again once the recorder is gone";
  EXPECT_EQ(recorder.records.size(), 1u);
}

// What the entity would not draw is not recorded either.
TEST_F(GlDrawRecorderTest, RecordsOnlyWhatWouldBeDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // No points, too few points, a point that is not finite, and last the one outline that can be
  // drawn.
  const std::vector<std::vector<Coord>> outlines = {{},
                                                    {{0, 0, 0}, {1, 0, 0}},
                                                    {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}},
                                                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
  KeepingRecorder recorder;
  const GlDrawRecorder::Scope recording(&recorder);
  for (const std::vector<Coord>& outline : outlines)
    GlComplexPolygon(outline, Color(1, 2, 3), Color(4, 5, 6)).draw(1, nullptr);
  ASSERT_EQ(recorder.records.size(), 1u);
  // The count alone would not tell which outline got through; comparing the points shows it was
  // the last.
  EXPECT_EQ(recorder.records[0].points, outlines.back());
}

TEST_F(GlDrawRecorderTest, ScopesNestAndStayOnTheirThread) {
  KeepingRecorder outer, inner;
  const GlDrawRecorder::Scope outerScope(&outer);
  {
    const GlDrawRecorder::Scope innerScope(&inner);
    GlComplexPolygon(kSquare, Color(), Color()).draw(1, nullptr);
    // Starts out non-null, so the null checked below can only come from the thread. The join makes
    // the write visible before it is read.
    GlDrawRecorder* elsewhere = &inner;
    std::thread([&] { elsewhere = GlDrawRecorder::current(); }).join();
    EXPECT_EQ(elsewhere, nullptr) << "another thread has no recorder";
  }
  // Drawn after the inner scope has ended. One record in each recorder shows that the nested draw
  // went to the inner one alone and this one to the outer.
  GlComplexPolygon(kSquare, Color(), Color()).draw(1, nullptr);
  EXPECT_EQ(inner.records.size(), 1u);
  EXPECT_EQ(outer.records.size(), 1u) << "the outer recorder is back";
}

} // namespace
