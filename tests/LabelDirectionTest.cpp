// SPDX-License-Identifier: Apache-2.0
// Labels in both directions, end to end: qvl-render draws one label as PNG,
// SVG and PDF; the SVG is rasterised by rsvg-convert (which orders the text
// itself, by its own bidirectional step) and the PDF by pdftoppm, and their
// ink must lie where the PNG's does. pdftotext reads the PDF's text back in
// the order it was written in.
#include "support/ProgramRun.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::PngImage;
using qvl::test::PrintTo;

struct DirectionRow {
  const char* name;
  const char* label; // UTF-8, as JSON text
  const char*
      readBack; // what pdftotext reads, without white space or direction marks; null: not asked
};

const DirectionRow kRows[] = {
    {"Hebrew", "תל אביב", "תל אביב"},
    {"Arabic", "القاهرة", "القاهرة"},
    {"LatinThenHebrew", "Tel Aviv תל אביב", "Tel Aviv תל אביב"},
    // pdftotext takes this line for right to left (it has more letters
    // of that direction) and reads the Arabic first.
    {"LatinThenArabic", "Cairo القاهرة", nullptr},
    {"NumberInHebrew", "שלום 123 עולם", "שלום 123 עולם"},
    // A paragraph that runs right to left: the Latin name at its left end.
    {"HebrewThenLatin", "תל אביב Tel Aviv", nullptr},
    // Right-to-left override: the Latin letters drawn in reverse.
    {"RightToLeftOverride", "\\u202eTel Aviv\\u202c", nullptr},
};

constexpr int kWidth = 400, kHeight = 100;

// The fraction of ink (pixels darker than half grey) of each picture that
// lies within one pixel of the other's ink: 1 when the two are drawn alike,
// far lower when a word is reversed or its letters stand apart.
double inkAgreement(const PngImage& a, const PngImage& b) {
  const auto inked = [](const PngImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < int(image.width) && y < int(image.height) &&
           image.at(unsigned(x), unsigned(y))[1] < 128;
  };
  const auto nearInk = [&](const PngImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (inked(image, x + dx, y + dy))
          return true;
    return false;
  };
  std::size_t ink = 0, matched = 0;
  for (int y = 0; y < int(a.height); ++y)
    for (int x = 0; x < int(a.width); ++x) {
      if (inked(a, x, y))
        ++ink, matched += nearInk(b, x, y);
      if (inked(b, x, y))
        ++ink, matched += nearInk(a, x, y);
    }
  return ink == 0 ? 0 : double(matched) / double(ink);
}

// text without the direction marks (LRM, RLM, embeddings, overrides,
// isolates) and the white space and page breaks that pdftotext writes: it
// places spaces next to numbers in right-to-left text by its own guess.
std::string lettersOf(std::string text) {
  for (const char* mark : {"\u200E", "\u200F", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
                           "\u2066", "\u2067", "\u2068", "\u2069", " ", "\n", "\f"})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
      text.erase(at, std::string_view(mark).size());
  return text;
}

class LabelDirectionTest : public testing::TestWithParam<DirectionRow> {
protected:
  void SetUp() override {
    writeText(folder.path / "in.json", std::string(R"J({
  "defaults": {"viewColor": "#ffffff", "viewBorderWidth": 0, "viewLabelColor": "#000000",
               "viewFontSize": 28, "viewSize": [4, 1, 1],
               "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]},
  "nodes": [{"id": "a", "viewLayout": [0, 0, 0], "viewLabel": ")J") +
                                           GetParam().label + "\"}]}");
  }

  void render(const std::string& output) {
    const RunResult run = runProgram(
        QVL_RENDER_EXECUTABLE,
        {"in.json", "-o", output, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)},
        folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("1 placed"), std::string::npos) << run.err;
  }

  PngImage rasterised(const std::string& program, const std::vector<std::string>& arguments) {
    const RunResult run = runProgram(program, arguments, folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return PngImage::load((folder.path / "raster.png").string());
  }

  TemporaryFolder folder;
};

TEST_P(LabelDirectionTest, SvgAndPdfInkLiesWhereThePngsDoes) {
  render("out.png");
  render("out.svg");
  render("out.pdf");
  const PngImage png = PngImage::load((folder.path / "out.png").string());
  const PngImage svg = rasterised("rsvg-convert", {"out.svg", "-o", "raster.png"});
  ASSERT_EQ(svg.width, png.width);
  EXPECT_GT(inkAgreement(png, svg), 0.9) << "rsvg-convert's drawing of the SVG";
  const PngImage pdf =
      rasterised("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "raster"});
  ASSERT_EQ(pdf.width, png.width);
  EXPECT_GT(inkAgreement(png, pdf), 0.9) << "pdftoppm's drawing of the PDF";
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelDirectionTest, testing::ValuesIn(kRows),
                         qvl::test::RowName());

// The rows whose text pdftotext can read back: it guesses a line's direction
// from the count of its letters of each direction, not from its first one.
std::vector<DirectionRow> readableRows() {
  std::vector<DirectionRow> rows;
  std::copy_if(std::begin(kRows), std::end(kRows), std::back_inserter(rows),
               [](const DirectionRow& row) { return row.readBack != nullptr; });
  return rows;
}

class PdfTextDirectionTest : public LabelDirectionTest {};

TEST_P(PdfTextDirectionTest, ReadsBackInLogicalOrder) {
  render("out.pdf");
  const RunResult text = runProgram("pdftotext", {"out.pdf", "-"}, folder.path);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(lettersOf(text.out), lettersOf(GetParam().readBack)) << text.out;
}

INSTANTIATE_TEST_SUITE_P(Labels, PdfTextDirectionTest, testing::ValuesIn(readableRows()),
                         qvl::test::RowName());

} // namespace
