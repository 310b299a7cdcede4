// SPDX-License-Identifier: Apache-2.0
// Label text drawn for real: runs shaped by TextShaper (HarfBuzz) and drawn
// through a GlyphAtlas in an offscreen OpenGL context, compared pixel by
// pixel with FreeType's own rasterisation of the same glyph run, each glyph
// rendered by FreeType at its exact position and composited here.
#define GL_GLEXT_PROTOTYPES
#include "GlyphAtlas.h"
#include "FontLookup.h"
#include "TextShaper.h"
#include "support/OffscreenFixture.h"
#include "support/TableRows.h"

#include FT_OUTLINE_H

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qvl::render;
using qvl::test::PrintTo;

constexpr double PIXEL_SIZE = 20;
constexpr unsigned int W = 256, H = 256; // the fixture's framebuffer

class GlyphAtlasTest : public qvl::test::OffscreenFixture {
protected:
  void SetUp() override {
    static_assert(kWidth == W && kHeight == H);
    OffscreenFixture::SetUp();
    setWorld(0, kWidth, 0, kHeight);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  // The framebuffer's alpha after drawing run at origin in black, 0 to 1.
  std::vector<double> drawnCoverage(TextShaper& shaper, const ShapedText& run, PlanePoint origin) {
    {
      GlyphAtlas atlas;
      atlas.add(run, shaper.face(), shaper.sizeKey(), origin, qvl::Color(0, 0, 0, 255));
      atlas.draw();
    }
    readBack();
    std::vector<double> coverage(kWidth * kHeight);
    for (std::size_t i = 0; i < coverage.size(); ++i)
      coverage[i] = pixels[i * 4 + 3] / 255.0;
    return coverage;
  }
};

// FreeType's coverage of run at origin, rows from the bottom, glyphs
// composited over each other as coverage is (a + b - ab); dx shifts it.
std::vector<double> freetypeCoverage(const ShapedText& run, PlanePoint origin, int dx = 0) {
  std::vector<double> coverage(W * H);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, defaultFontFile().c_str(), 0, &face), 0);
  FT_Set_Char_Size(face, 0, std::lround(PIXEL_SIZE * 64), 72, 72);
  for (const ShapedGlyph& glyph : run.glyphs) {
    const double x = origin.x + glyph.x + dx, y = origin.y + glyph.y;
    const double column = std::floor(x), row = std::floor(y);
    EXPECT_EQ(FT_Load_Glyph(face, glyph.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline_Translate(&face->glyph->outline, std::lround((x - column) * 64),
                         std::lround((y - row) * 64));
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for (unsigned int r = 0; r < bitmap.rows; ++r)
      for (unsigned int c = 0; c < bitmap.width; ++c) {
        const long px = long(column) + face->glyph->bitmap_left + c;
        const long py = long(row) + face->glyph->bitmap_top - 1 - r;
        if (px < 0 || py < 0 || px >= long(W) || py >= long(H))
          continue;
        const double a = bitmap.buffer[r * bitmap.pitch + c] / 255.0;
        double& b = coverage[py * W + px];
        b = a + b - a * b;
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return coverage;
}

// The difference of two coverages over the ink of the reference.
double relativeDifference(const std::vector<double>& drawn, const std::vector<double>& reference) {
  double difference = 0, ink = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    difference += std::fabs(drawn[i] - reference[i]);
    ink += reference[i];
  }
  return difference / ink;
}

struct TextRow {
  std::string name;
  std::string text;
};

void PrintTo(const TextRow& row, std::ostream* out) {
  *out << row.name;
}

class ShapedRunTest : public GlyphAtlasTest, public testing::WithParamInterface<TextRow> {};

TEST_P(ShapedRunTest, DrawsAsFreeTypeRasterisesTheSameRun) {
  TextShaper shaper(defaultFontFile());
  const ShapedText run = shaper.shape(GetParam().text, PIXEL_SIZE);
  ASSERT_GE(run.glyphs.size(), 2u);
  const PlanePoint origin{30.3, 120};
  const std::vector<double> drawn = drawnCoverage(shaper, run, origin);
  const std::vector<double> reference = freetypeCoverage(run, origin);
  double ink = 0;
  for (const double c : reference)
    ink += c;
  ASSERT_GT(ink, 50) << "the run has ink";
  const double difference = relativeDifference(drawn, reference);
  EXPECT_LT(difference, 0.12) << "glyphs on quarter pixels across, whole rows up";
  EXPECT_GT(relativeDifference(drawn, freetypeCoverage(run, origin, 1)), 3 * difference)
      << "a run one pixel off differs clearly";
}

const TextRow TEXT_ROWS[] = {
    {"Arabic", "مرحبا بالعالم"},                  // right to left, joined
    {"CombiningMarks", "q\u0301 x\u0323n\u0303"}, // marks without precomposed forms
    {"Latin", "Quorvel 5.0"},
    {"LongerThanAPage", std::string(160, 'Q')}, // a quad per glyph
};

INSTANTIATE_TEST_SUITE_P(Runs, ShapedRunTest, testing::ValuesIn(TEXT_ROWS),
                         [](const testing::TestParamInfo<TextRow>& info) {
                           return info.param.name;
                         });

struct OrderRow {
  std::string name;
  bool firstLonger, secondLonger; // than a page: a quad per glyph, else one for the run
};

void PrintTo(const OrderRow& row, std::ostream* out) {
  *out << row.name;
}

class DrawOrderTest : public GlyphAtlasTest, public testing::WithParamInterface<OrderRow> {};

// Runs are drawn in the order they were queued, whichever page holds their
// quads: a blue run queued after a red one at the same place covers it, so
// no pixel where both lie is redder than it is blue.
TEST_P(DrawOrderTest, TheLaterRunCoversTheEarlier) {
  TextShaper shaper(defaultFontFile());
  const auto run = [&](bool longer) {
    return shaper.shape(std::string(longer ? 200 : 6, 'H'), PIXEL_SIZE);
  };
  const ShapedText first = run(GetParam().firstLonger), second = run(GetParam().secondLonger);
  {
    GlyphAtlas atlas;
    atlas.add(first, shaper.face(), shaper.sizeKey(), {10, 100}, qvl::Color(255, 0, 0, 255));
    atlas.add(second, shaper.face(), shaper.sizeKey(), {10, 100}, qvl::Color(0, 0, 255, 255));
    atlas.draw();
  }
  readBack();
  // Where both runs lie: the shorter one's advance from the origin.
  const double end = 10 + std::min(first.advance, second.advance) - 1;
  std::size_t blue = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    if (double((i / 4) % W) >= end)
      continue;
    ASSERT_LE(pixels[i], pixels[i + 2] + 2) << "pixel " << i / 4 << " shows the earlier run";
    blue += pixels[i + 2] > 200 ? 1 : 0;
  }
  EXPECT_GT(blue, 100u) << "the runs have ink";
}

// Past the pages of runs that one draw holds, runs draw a quad per glyph,
// still in order: of 12000 runs at one place, red but the last, the last
// (blue) covers the others where its glyphs cover their pixels wholly (at
// their edges the red ones, drawn over each other, add up to red).
TEST_F(GlyphAtlasTest, RunsPastTheRunPagesStillDrawInOrder) {
  TextShaper shaper(defaultFontFile());
  const ShapedText run = shaper.shape("HHH", PIXEL_SIZE);
  constexpr int RUNS = 12000;
  static_assert(RUNS * 3 * 10 * 14 >
                    int(GlyphAtlas::MAX_RUN_PAGES) * GlyphAtlas::PAGE_SIDE * GlyphAtlas::PAGE_SIDE,
                "more runs than the run pages hold");
  {
    GlyphAtlas atlas;
    for (int i = 0; i < RUNS; ++i)
      atlas.add(run, shaper.face(), shaper.sizeKey(), {10, 100},
                i + 1 < RUNS ? qvl::Color(255, 0, 0, 255) : qvl::Color(0, 0, 255, 255));
    atlas.draw();
  }
  readBack();
  std::size_t blue = 0, red = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    red += pixels[i] > 250 ? 1 : 0;
    blue += pixels[i + 2] > 250 ? 1 : 0;
  }
  EXPECT_GT(blue, 100u) << "the last run covers the glyphs' cores";
  EXPECT_EQ(red, 0u) << "no earlier run lies over the last";
}

const OrderRow ORDER_ROWS[] = {
    {"RunThenRun", false, false},
    {"RunThenGlyphs", false, true},
    {"GlyphsThenRun", true, false},
    {"GlyphsThenGlyphs", true, true},
};

INSTANTIATE_TEST_SUITE_P(Pages, DrawOrderTest, testing::ValuesIn(ORDER_ROWS),
                         [](const testing::TestParamInfo<OrderRow>& info) {
                           return info.param.name;
                         });

TEST(TextShaper, ArabicComesInVisualOrderWithJoiningForms) {
  TextShaper shaper(defaultFontFile());
  const ShapedText word = shaper.shape("مرحبا", PIXEL_SIZE);
  const ShapedText meem = shaper.shape("م", PIXEL_SIZE);
  ASSERT_EQ(word.glyphs.size(), 5u);
  for (std::size_t i = 1; i < word.glyphs.size(); ++i)
    EXPECT_GT(word.glyphs[i].x, word.glyphs[i - 1].x) << "glyphs left to right";
  // The first letter is the rightmost glyph, in its initial (joining) form.
  EXPECT_NE(word.glyphs.back().index, meem.glyphs.front().index);
  EXPECT_GT(word.advance, 0);
}

TEST(TextShaper, ACombiningMarkSitsOnItsBase) {
  TextShaper shaper(defaultFontFile());
  const ShapedText base = shaper.shape("q", PIXEL_SIZE);
  const ShapedText marked = shaper.shape("q\u0301", PIXEL_SIZE);
  ASSERT_EQ(marked.glyphs.size(), 2u);
  EXPECT_DOUBLE_EQ(marked.advance, base.advance) << "the mark takes no room of its own";
  EXPECT_GE(marked.glyphs[1].x, 0);
  EXPECT_LT(marked.glyphs[1].x, base.advance);
  EXPECT_GT(marked.ascent, 0);
  EXPECT_GT(marked.descent, 0);
}

// Texts in both directions: the byte offsets of the glyphs' clusters, left
// to right, as the bidirectional algorithm orders the characters. No text
// here forms a ligature or carries a mark, so each visible character is one
// glyph.
struct BidiRow {
  const char* name;
  const char* text;
  std::vector<unsigned int> clusters; // of the glyphs, left to right
  bool rightToLeft;                   // the paragraph's direction
};

const BidiRow BIDI_ROWS[] = {
    // "ab " then Hebrew (two bytes a letter) reversed.
    {"LatinThenHebrew", "ab \u05D0\u05D1\u05D2", {0, 1, 2, 7, 5, 3}, false},
    // The paragraph is Hebrew's: the Latin word at its left end, in order.
    {"HebrewThenLatin", "\u05D0\u05D1 ab", {5, 6, 4, 2, 0}, true},
    // Digits in Hebrew text run left to right inside it.
    {"NumberInHebrew", "\u05D0 12 \u05D1", {6, 5, 3, 4, 2, 0}, true},
    // An override (RLO ... PDF) reverses Latin letters; the controls leave no
    // glyph, the cluster of the letter after one takes it in.
    {"RightToLeftOverride", "\u202Eabc\u202C", {5, 4, 0}, false},
    // An embedding of Latin in Hebrew (LRE ... PDF) keeps the Latin in order.
    {"LeftToRightEmbedding", "\u05D0 \u202Aab\u202C", {3, 7, 2, 0}, true},
};

class BidiTest : public testing::TestWithParam<BidiRow> {};

TEST_P(BidiTest, GlyphsComeInTheAlgorithmsVisualOrder) {
  const BidiRow& row = GetParam();
  TextShaper shaper(defaultFontFile());
  const ShapedText shaped = shaper.shape(row.text, PIXEL_SIZE);
  std::vector<unsigned int> clusters;
  for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
    clusters.push_back(shaped.glyphs[i].cluster);
    if (i > 0) {
      EXPECT_GT(shaped.glyphs[i].x, shaped.glyphs[i - 1].x) << "glyph " << i << " left to right";
    }
  }
  EXPECT_EQ(clusters, row.clusters);
  EXPECT_EQ(shaped.rightToLeft, row.rightToLeft);
  EXPECT_NEAR(shaped.glyphs.back().x, shaped.advance, PIXEL_SIZE)
      << "the pen ends past the last glyph";
}

INSTANTIATE_TEST_SUITE_P(Texts, BidiTest, testing::ValuesIn(BIDI_ROWS),
                         [](const testing::TestParamInfo<BidiRow>& info) {
                           return info.param.name;
                         });

TEST(TextShaper, EachScriptOfARunIsShapedInItsOwnScript) {
  TextShaper shaper(defaultFontFile());
  // Arabic after Latin joins as Arabic alone does: the same glyphs, in the
  // same order, after the Latin ones.
  const ShapedText alone = shaper.shape("\u0645\u0631\u062D\u0628\u0627", PIXEL_SIZE);
  const ShapedText mixed = shaper.shape("Cairo \u0645\u0631\u062D\u0628\u0627", PIXEL_SIZE);
  ASSERT_EQ(mixed.glyphs.size(), 6 + alone.glyphs.size());
  for (std::size_t i = 0; i < alone.glyphs.size(); ++i)
    EXPECT_EQ(mixed.glyphs[6 + i].index, alone.glyphs[i].index) << "glyph " << i;
}

TEST(TextShaper, AFileThatIsNotAFontIsOneLineError) {
  try {
    TextShaper shaper(QVL_TESTS_SOURCE_FILE);
    FAIL() << "opened a C++ source as a font";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  std::string(QVL_TESTS_SOURCE_FILE) + ": cannot be read as a font (", 0),
              0u)
        << e.what();
  }
  EXPECT_THROW(TextShaper("/nonexistent/font.ttf"), std::runtime_error);
}

} // namespace
