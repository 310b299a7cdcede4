// SPDX-License-Identifier: Apache-2.0
// Labels in qvl-render's pictures: the report line, the modes of --labels,
// label colour and size, a label's contrast with its node and its halo in
// every format, fonts that cannot be used, text that is not UTF-8, and the
// labels of edges, loops' and crowded fans' among them.
#include "support/Polylabel.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include "ViewFit.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path HOUSEHOLDS = fs::path(QVL_EXAMPLES_DATA_DIR) / "households.json";

class LabelLayerTest : public testing::Test {
protected:
  RunResult render(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--size", "500x500"});
    return runRender(arguments, folder.path);
  }

  qvl::PngImage picture(const std::string& name) { return qvl::PngImage::load(folder.path / name); }

  TemporaryFolder folder;
};

struct Counts {
  std::size_t placed = 0, leftOut = 0;
};

// The counts of the report line, which must be the last line of err.
Counts reported(const std::string& err) {
  const std::string prefix = "qvl-render: labels: ";
  const std::size_t start = err.rfind(prefix);
  EXPECT_NE(start, std::string::npos) << err;
  Counts counts;
  if (start == std::string::npos)
    return counts;
  EXPECT_EQ(err.find('\n', start), err.size() - 1) << "the last line: " << err;
  char tail[64] = {};
  EXPECT_EQ(std::sscanf(err.c_str() + start + prefix.size(), "%zu placed, %zu left ou%1s",
                        &counts.placed, &counts.leftOut, tail),
            3)
      << err;
  return counts;
}

// Pixels whose red channel exceeds green and blue by more than 100.
std::size_t reddish(const qvl::PngImage& image) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    count +=
        image.pixels[i] > image.pixels[i + 1] + 100 && image.pixels[i] > image.pixels[i + 2] + 100;
  return count;
}

TEST_F(LabelLayerTest, EveryLabelIsPlacedOrCountedAsLeftOut) {
  const RunResult all = render({HOUSEHOLDS.string(), "--label-property", "name", "-o", "all.png"});
  ASSERT_EQ(all.status, 0) << all.err;
  const Counts allCounts = reported(all.err);
  EXPECT_EQ(allCounts.placed + allCounts.leftOut, 26u);
  EXPECT_GT(allCounts.placed, 10u);

  const RunResult inside = render(
      {HOUSEHOLDS.string(), "--label-property", "name", "--labels", "inside", "-o", "inside.png"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  const Counts insideCounts = reported(inside.err);
  EXPECT_EQ(insideCounts.placed + insideCounts.leftOut, 26u);
  EXPECT_LT(insideCounts.placed, allCounts.placed) << "full names are wider than the nodes";

  const RunResult none = render(
      {HOUSEHOLDS.string(), "--label-property", "name", "--labels", "none", "-o", "none.png"});
  const RunResult unlabelled = render({HOUSEHOLDS.string(), "-o", "unlabelled.png"});
  ASSERT_EQ(none.status, 0) << none.err;
  ASSERT_EQ(unlabelled.status, 0) << unlabelled.err;
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(unlabelled.err, "");
  EXPECT_EQ(readText(folder.path / "none.png"), readText(folder.path / "unlabelled.png"));
  EXPECT_NE(readText(folder.path / "all.png"), readText(folder.path / "none.png"));
}

// A label too large to draw is counted as left out, and the report says why.
TEST_F(LabelLayerTest, ALabelPastTheLargestFontSizeIsLeftOutWithItsReason) {
  writeText(folder.path / "huge.json", R"({"nodes": [
     {"id": "a", "viewLayout": [0, 0, 0], "viewLabel": "A", "viewFontSize": 600},
     {"id": "b", "viewLayout": [9, 0, 0], "viewLabel": "B", "viewFontSize": 12}], "links": []})");
  const RunResult run = render({"huge.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Counts counts = reported(run.err);
  EXPECT_EQ(counts.placed, 1u);
  EXPECT_EQ(counts.leftOut, 1u);
  EXPECT_NE(run.err.find("1 left out (1 at a viewFontSize above 512 px, the largest drawn)"),
            std::string::npos)
      << run.err;
}

TEST_F(LabelLayerTest, LabelsTakeTheirColourAndSize) {
  const auto document = [](const std::string& size) {
    return R"({"nodes": [{"id": "a", "viewLayout": [0, 0, 0], "viewSize": [10, 10, 1],
       "viewColor": "#ffffff", "viewBorderColor": "#ffffff", "viewLabel": "Label",
       "viewLabelColor": "#ff0000", "viewFontSize": )" +
           size + "}], \"links\": []}";
  };
  writeText(folder.path / "small.json", document("12"));
  writeText(folder.path / "large.json", document("36"));
  ASSERT_EQ(render({"small.json"}).status, 0);
  ASSERT_EQ(render({"large.json"}).status, 0);
  const std::size_t small = reddish(picture("small.png")), large = reddish(picture("large.png"));
  EXPECT_GT(small, 20u) << "the label is red";
  EXPECT_GT(large, small * 5) << "three times the size, about nine times the ink";
}

// The PNG file of a render in format (png, svg or pdf), in folder: an SVG
// rasterised by rsvg-convert and a PDF by pdftoppm, judges independent of
// the renderer.
std::string rasterFile(const fs::path& folder, const std::string& stem, const std::string& format) {
  if (format == "svg") {
    EXPECT_EQ(runProgram("rsvg-convert", {stem + ".svg", "-o", stem + "-svg.png"}, folder).status,
              0);
    return stem + "-svg.png";
  }
  if (format == "pdf") {
    EXPECT_EQ(runProgram("pdftoppm",
                         {"-png", "-r", "72", "-singlefile", stem + ".pdf", stem + "-pdf"}, folder)
                  .status,
              0);
    return stem + "-pdf.png";
  }
  return stem + ".png";
}

class LabelFormatTest : public LabelLayerTest, public testing::WithParamInterface<std::string> {};

// A label on a black node without a colour of its own is written in white
// and reads back by OCR (tesseract), in every format.
TEST_P(LabelFormatTest, ALabelOnABlackNodeReadsBack) {
  const std::string format = GetParam();
  writeText(folder.path / "night.json",
            R"({"nodes": [{"id": "n", "viewLayout": [0, 0, 0], "viewSize": [8, 3, 1],
                "viewColor": "#000000", "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
                "viewLabel": "Midnight", "viewFontSize": 32}], "links": []})");
  ASSERT_EQ(
      runRender({"night.json", "-o", "night." + format, "--size", "400x200"}, folder.path).status,
      0);
  const RunResult ocr = runProgram(
      "tesseract", {rasterFile(folder.path, "night", format), "-", "--psm", "7"}, folder.path);
  ASSERT_EQ(ocr.status, 0) << ocr.err;
  EXPECT_EQ(ocr.out.substr(0, ocr.out.find_last_not_of(" \n\f") + 1), "Midnight");
}

// White pixels in the rows of a black 8-pixel edge that runs beneath a
// black label inside a clear node, 400 x 200: the label's halo cuts the
// edge around its glyphs, in the colour under it (auto), in red, or not
// at all.
TEST_P(LabelFormatTest, TheHaloCutsWhatLiesBeneathTheLabel) {
  const std::string format = GetParam();
  writeText(folder.path / "halo.json", R"({"nodes": [
      {"id": "glass", "viewLayout": [0, 0, 0], "viewSize": [12, 3, 1], "viewColor": "#ffffff00",
       "viewBorderColor": "#ffffff00", "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
       "viewLabel": "HALO HALO", "viewFontSize": 24, "viewLabelColor": "#000000"},
      {"id": "l", "viewLayout": [-10, 0, 0], "viewSize": [1, 1, 1]},
      {"id": "r", "viewLayout": [10, 0, 0], "viewSize": [1, 1, 1]}],
    "links": [{"source": "l", "target": "r", "viewSize": 8, "viewColor": "#000000"}]})");
  struct Counts {
    std::size_t white = 0, red = 0;
  };
  const auto count = [&](const std::string& halo) {
    const std::string stem = "halo-" + std::string(halo == "#ff0000" ? "red" : halo);
    EXPECT_EQ(runRender({"halo.json", "-o", stem + "." + format, "--size", "400x200",
                         "--label-halo", halo},
                        folder.path)
                  .status,
              0);
    const qvl::PngImage image = picture(rasterFile(folder.path, stem, format));
    Counts counts;
    for (unsigned y = 97; y <= 103; ++y)
      for (unsigned x = 130; x <= 270; ++x) {
        const unsigned char* p = &image.pixels[(y * image.width + x) * 4];
        counts.white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        counts.red += p[0] > 200 && p[1] < 80 && p[2] < 80;
      }
    return counts;
  };
  const Counts none = count("none"), automatic = count("auto"), red = count("#ff0000");
  EXPECT_LT(none.white, 40u) << "the edge runs on beneath the glyphs";
  EXPECT_GT(automatic.white, none.white + 150) << "a white halo (the background under the node)";
  EXPECT_GT(red.red, 150u);
  EXPECT_LT(red.white, 40u);
}

INSTANTIATE_TEST_SUITE_P(Formats, LabelFormatTest, testing::Values("png", "svg", "pdf"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_F(LabelLayerTest, EachLabelIsCentredOnItsOwnNode) {
  // Two nodes of the default outline, one size: the second label's place comes
  // from the first one's pole, moved.
  writeText(folder.path / "two.json", R"({"nodes": [
      {"id": "a", "viewLayout": [0, 0, 0], "viewLabel": "W"},
      {"id": "b", "viewLayout": [30, -10, 0], "viewLabel": "W"}],
    "defaults": {"viewSize": [10, 10, 1], "viewColor": "#ffffff", "viewBorderColor": "#ffffff",
                 "viewLabelColor": "#ff0000", "viewFontSize": 20}, "links": []})");
  ASSERT_EQ(render({"two.json"}).status, 0);
  const qvl::PngImage image = picture("two.png");
  // The scene spans x from -5 to 35 and y from -15 to 5, fitted to 500 pixels across.
  const double pixelsPerUnit = 500 / (40 / (1 - 2 * 0.05)), middleY = 250;
  const double centres[2][2] = {{250 - 15 * pixelsPerUnit, middleY - 5 * pixelsPerUnit},
                                {250 + 15 * pixelsPerUnit, middleY + 5 * pixelsPerUnit}};
  for (const auto& centre : centres) {
    double sumX = 0, sumY = 0, count = 0;
    for (std::size_t y = 0; y < image.height; ++y)
      for (std::size_t x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
        if (std::abs(double(x) - centre[0]) < 60 && p[0] > p[1] + 100) {
          sumX += x;
          sumY += y;
          ++count;
        }
      }
    ASSERT_GT(count, 20) << "a red label near x = " << centre[0];
    EXPECT_NEAR(sumX / count, centre[0], 3);
    EXPECT_NEAR(sumY / count, centre[1], 4);
  }
}

// A node whose outline the glyph does not draw (all on one line, or with a
// coordinate that is not a number) has no place for a label: it is left out.
TEST_F(LabelLayerTest, ANodeWhoseOutlineIsNotDrawnHasNoLabel) {
  writeText(folder.path / "undrawn.json", R"({"nodes": [
     {"id": "flat", "viewLayout": [0, 0, 0], "viewLabel": "F",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [2, 0, 0]]},
     {"id": "drawn", "viewLayout": [9, 0, 0], "viewLabel": "D",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}], "links": []})");
  const RunResult run = render({"undrawn.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Counts counts = reported(run.err);
  EXPECT_EQ(counts.placed, 1u) << run.err;
  EXPECT_EQ(counts.leftOut, 1u) << run.err;
}

// A map's label sits at the pole of its polygon less its holes, as shapely's
// polylabel finds it: the zero-width bridge that carries the hole, which runs
// left through that pole, is no edge to keep away from.
TEST_F(LabelLayerTest, ALabelOfAPolygonWithAHoleSitsAtThePoleOfItsRings) {
  const qvl::test::ShapelyPolygon rings = {{{0, 0}, {10, 0}, {10, 6}, {0, 6}},
                                           {{6, 2}, {7.8, 2}, {7.8, 4}, {6, 4}}};
  std::string coordinates;
  for (const auto& ring : rings) {
    coordinates += coordinates.empty() ? "[" : ", [";
    for (std::size_t i = 0; i <= ring.size(); ++i)
      coordinates += (i > 0 ? ", [" : "[") + std::to_string(ring[i % ring.size()][0]) + ", " +
                     std::to_string(ring[i % ring.size()][1]) + "]";
    coordinates += "]";
  }
  writeText(folder.path / "holed.geojson",
            R"({"type": "FeatureCollection", "features": [{"type": "Feature",
      "properties": {"name": "W", "fill": "#ffffff", "stroke": "#ffffff"},
      "geometry": {"type": "Polygon", "coordinates": [)" +
                coordinates + "]}}]}");
  ASSERT_EQ(render({"holed.geojson", "--label-property", "name"}).status, 0);
  const qvl::PngImage image = picture("holed.png");
  double sumX = 0, sumY = 0, count = 0;
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      if (image.pixels[(y * image.width + x) * 4] < 128) {
        sumX += double(x);
        sumY += double(y);
        ++count;
      }
  ASSERT_GT(count, 10) << "the label's ink";

  const qvl::test::ShapelyPole pole = qvl::test::shapelyPoles({rings}, 1e-3)[0];
  qvl::render::Extent extent;
  extent.include(0, 0);
  extent.include(10, 6);
  const qvl::render::PlaneBox view = qvl::render::fitView(extent, 500, 500);
  const double pixelsPerUnit = 500 / (view.max.x - view.min.x);
  const double poleX = (pole.x - view.min.x) * pixelsPerUnit;
  const double poleY = (view.max.y - pole.y) * pixelsPerUnit;
  const double tolerance = 0.02 * 10 * pixelsPerUnit; // 2% of the polygon's width
  EXPECT_LE(std::hypot(sumX / count - poleX, sumY / count - poleY), tolerance)
      << "ink at (" << sumX / count << ", " << sumY / count << "), shapely's pole at (" << poleX
      << ", " << poleY << ")";
}

// The font is checked before the input is read: its error comes first, even
// for an input that would fail, or take long to lay out. Each fault says
// what the file is; a FIFO is refused at once, never waited on.
TEST_F(LabelLayerTest, AFontThatCannotBeReadIsOneLineErrorBeforeReading) {
  const std::string dejaVu =
      readText(runProgram("fc-match", {"-f", "%{file}", "DejaVu Sans"}, folder.path).out);
  ASSERT_GT(dejaVu.size(), 10000u);
  writeText(folder.path / "not-a-font.ttf", "plain text, long enough for a font header");
  writeText(folder.path / "empty.ttf", "");
  writeText(folder.path / "half.ttf", dejaVu.substr(0, dejaVu.size() / 2));
  writeText(folder.path / "header.ttf", dejaVu.substr(0, 40));
  fs::create_directory(folder.path / "folder.ttf");
  ASSERT_EQ(mkfifo((folder.path / "fifo.ttf").c_str(), 0600), 0);
  writeText(folder.path / "broken.json", "{\"nodes\": [");
  const struct {
    std::string font, reason;
  } rows[] = {
      {"missing.ttf", "No such file or directory"},
      {"not-a-font.ttf", "not a font"},
      {"empty.ttf", "an empty file"},
      {"half.ttf", "truncated: its tables end at byte "},
      {"header.ttf", "truncated: the file ends at byte 40"},
      {"folder.ttf", "a folder"},
      {"fifo.ttf", "not a regular file"},
  };
  for (const auto& row : rows)
    for (const std::string& input : {HOUSEHOLDS.string(), std::string("broken.json")}) {
      SCOPED_TRACE(row.font + " with " + input);
      const RunResult run = runProgram("timeout",
                                       {"20", QVL_RENDER_EXECUTABLE, input, "--label-property",
                                        "name", "--font", row.font, "--size", "500x500"},
                                       folder.path);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(
          run.err.rfind("qvl-render: " + row.font + ": cannot be read as a font (" + row.reason, 0),
          0u)
          << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_FALSE(fs::exists(folder.path / (fs::path(input).stem().string() + ".png")));
    }
}

// A label is cut to its bounds before it is shaped, with a warning naming
// the first node cut: a letter with half a million marks (whose shaping
// time would grow with the square of the marks) and a megabyte of letters
// are drawn at once, as their bounded texts.
TEST_F(LabelLayerTest, AnOverlongLabelIsCutWithAWarningNamingItsNode) {
  std::string marks;
  for (int i = 0; i < 500000; ++i)
    marks += "\u0303";
  writeText(folder.path / "long.json",
            R"({"nodes": [{"id": "zalgo", "viewLayout": [0, 0, 0], "viewLabel": "Z)" + marks +
                R"( go"}, {"viewLayout": [0, 5, 0], "viewFontSize": 1, "viewLabel": ")" +
                std::string(1000000, 'x') + R"("}], "links": []})");
  const RunResult run = runProgram(
      "timeout", {"60", QVL_RENDER_EXECUTABLE, "long.json", "-o", "long.svg", "--size", "500x500"},
      folder.path);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
  EXPECT_EQ(run.err.rfind("qvl-render: warning: long.json: node \"zalgo\": combining marks past 30 "
                          "on one character left out (500000 in a row)\n"
                          "qvl-render: warning: long.json: 1 more labels cut to the same bounds\n",
                          0),
            0u)
      << run.err.substr(0, 500);
  const RunResult text = runProgram(
      "xmllint", {"--xpath", "//*[local-name()='text']/text()", "long.svg"}, folder.path);
  ASSERT_EQ(text.status, 0) << text.err;
  std::string thirty;
  for (int i = 0; i < 30; ++i)
    thirty += "\u0303";
  EXPECT_NE(text.out.find("Z" + thirty + " go"), std::string::npos) << text.out.substr(0, 500);
  EXPECT_NE(text.out.find(std::string(10000, 'x')), std::string::npos);
  EXPECT_EQ(text.out.find(std::string(10001, 'x')), std::string::npos);
}

// The error places the byte in the file, whatever record holds it.
TEST_F(LabelLayerTest, ALabelThatIsNotUtf8IsOneLineErrorAtItsByte) {
  const struct {
    std::string file, text, labelProperty, prefix;
  } rows[] = {
      {"bad.json", "{\"nodes\": [{\"id\": \"a\", \"viewLabel\": \"ab\xff\"}], \"links\": []}", "",
       "bad.json:1:40: "},
      {"d3.json",
       "{\"nodes\": [{\"name\": \"x\"}, {\"name\": \"y\xc3\", \"group\": 1}], \"links\": []}",
       "name", "d3.json:1:38: "},
      {"map.geojson",
       "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": "
       "{\"name\": \"\xe9\"}, \"geometry\": null}]}",
       "name", "map.geojson:1:88: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    writeText(folder.path / row.file, row.text);
    std::vector<std::string> arguments = {row.file};
    if (!row.labelProperty.empty())
      arguments.insert(arguments.end(), {"--label-property", row.labelProperty});
    const RunResult run = render(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("qvl-render: " + row.prefix, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("UTF-8"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

} // namespace

namespace {

// A word of pdftotext's -bbox output, in PDF points from the top left.
struct Word {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;

  bool overlaps(const Word& other) const {
    return xMin < other.xMax && other.xMin < xMax && yMin < other.yMax && other.yMin < yMax;
  }
};

std::vector<Word> wordsOf(const fs::path& folder, const std::string& pdf) {
  const RunResult run = runProgram("pdftotext", {"-bbox", pdf, "-"}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Word> words;
  for (std::size_t at = run.out.find("<word "); at != std::string::npos;
       at = run.out.find("<word ", at + 1)) {
    Word word;
    const std::size_t close = run.out.find('>', at), end = run.out.find("</word>", close);
    std::istringstream numbers(run.out.substr(at, close - at));
    std::string field;
    while (numbers >> field)
      if (const std::size_t quote = field.find("=\""); quote != std::string::npos) {
        const double value = std::atof(field.c_str() + quote + 2);
        const std::string key = field.substr(0, quote);
        (key == "xMin"   ? word.xMin
         : key == "yMin" ? word.yMin
         : key == "xMax" ? word.xMax
                         : word.yMax) = value;
      }
    word.text = run.out.substr(close + 1, end - close - 1);
    words.push_back(word);
  }
  return words;
}

const Word* findWord(const std::vector<Word>& words, const std::string& text) {
  for (const Word& word : words)
    if (word.text == text)
      return &word;
  return nullptr;
}

// Two unlabelled dots 10 units apart, joined by a link with the members
// given, in 32-pixel text, at 500 x 500.
std::string labelledLink(const std::string& members) {
  return R"({"defaults": {"viewFontSize": 32, "viewSize": [0.5, 0.5, 1]},
    "nodes": [{"id": "a", "viewLayout": [0, 0, 0]}, {"id": "b", "viewLayout": [10, 0, 0]}],
    "links": [{"source": "a", "target": "b", )" +
         members + "}]}";
}

using qvl::test::PrintTo;

struct EdgeLabelRow {
  const char* name;
  std::string members;
  std::vector<std::string> arguments;
};

const EdgeLabelRow kEdgeLabels[] = {
    {"ViewLabel", R"("viewLabel": "Crossing")", {}},
    {"LabelAttribute", R"("label": "Crossing")", {}},
    {"ViewLabelOverLabel", R"("label": "Other", "viewLabel": "Crossing")", {}},
    {"LabelProperty", R"("road": "Crossing", "viewLabel": "Other")", {"--label-property", "road"}},
};

class EdgeLabelTest : public LabelLayerTest, public testing::WithParamInterface<EdgeLabelRow> {};

// The link's label is drawn at its middle: OCR reads it in the PNG, and the
// PDF's text holds it there, centred on the edge's row.
TEST_P(EdgeLabelTest, ReadsBackAtTheMiddleOfItsEdge) {
  const EdgeLabelRow& row = GetParam();
  writeText(folder.path / "link.json", labelledLink(row.members));
  for (const std::string format : {"png", "pdf"}) {
    std::vector<std::string> arguments{"link.json", "-o", "link." + format};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const RunResult run = render(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const Counts counts = reported(run.err);
    EXPECT_EQ(counts.placed, 1u);
    EXPECT_EQ(counts.leftOut, 0u);
  }
  const RunResult ocr = runProgram("tesseract", {"link.png", "-", "--psm", "11"}, folder.path);
  ASSERT_EQ(ocr.status, 0) << ocr.err;
  EXPECT_NE(ocr.out.find("Crossing"), std::string::npos) << ocr.out;
  EXPECT_EQ(ocr.out.find("Other"), std::string::npos) << ocr.out;
  const std::vector<Word> words = wordsOf(folder.path, "link.pdf");
  const Word* word = findWord(words, "Crossing");
  ASSERT_NE(word, nullptr) << "the PDF's text holds the label";
  EXPECT_NEAR((word->xMin + word->xMax) / 2, 250, 3) << "halfway along the edge";
  EXPECT_NEAR((word->yMin + word->yMax) / 2, 250, 8) << "on the edge's row";
}

INSTANTIATE_TEST_SUITE_P(Sources, EdgeLabelTest, testing::ValuesIn(kEdgeLabels),
                         qvl::test::RowName());

struct EdgeLabelFileRow {
  const char* name;
  const char* file;
  std::string text;
  std::string nodes = {}; // an edge list's node table, given by --nodes
};

// Far-apart small nodes in each format, so that the label has room.
const EdgeLabelFileRow kEdgeLabelFiles[] = {
    {"Dot", "g.gv",
     R"(digraph { node [width=0.1, height=0.1, label=""]; a [pos="0,0!"]; b [pos="600,0!"];
        a -> b [label="Crossing"]; })"},
    {"GraphMl", "g.graphml", R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="x" for="node" attr.name="x" attr.type="double"/>
  <key id="y" for="node" attr.name="y" attr.type="double"/>
  <key id="s" for="node" attr.name="size" attr.type="double"/>
  <key id="l" for="edge" attr.name="label" attr.type="string"/>
  <graph edgedefault="undirected">
    <node id="a"><data key="x">0</data><data key="y">0</data><data key="s">0.5</data></node>
    <node id="b"><data key="x">10</data><data key="y">0</data><data key="s">0.5</data></node>
    <edge source="a" target="b"><data key="l">Crossing</data></edge>
  </graph>
</graphml>)"},
    {"Gml", "g.gml", R"(graph [
  node [ id 0 graphics [ x 0 y 0 w 0.5 ] ]
  node [ id 1 graphics [ x 10 y 0 w 0.5 ] ]
  edge [ source 0 target 1 label "Crossing" ]
])"},
    {"EdgeList", "g.csv", "source,target,label\na,b,Crossing\n",
     "id,x,y,size\na,0,0,0.5\nb,10,0,0.5\n"},
};

class EdgeLabelFileTest : public LabelLayerTest,
                          public testing::WithParamInterface<EdgeLabelFileRow> {};

// Each reader's edge label (DOT's label, GraphML's and GML's label, an edge
// list's label column) reaches the picture as text.
TEST_P(EdgeLabelFileTest, AnEdgesLabelReachesThePicture) {
  const EdgeLabelFileRow& row = GetParam();
  writeText(folder.path / row.file, row.text);
  std::vector<std::string> arguments{row.file, "-o", "g.pdf"};
  if (!row.nodes.empty()) {
    writeText(folder.path / "n.csv", row.nodes);
    arguments.insert(arguments.end(), {"--nodes", "n.csv"});
  }
  const RunResult run = render(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(findWord(wordsOf(folder.path, "g.pdf"), "Crossing"), nullptr) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, EdgeLabelFileTest, testing::ValuesIn(kEdgeLabelFiles),
                         qvl::test::RowName());

// Edges' labels keep the node labels' rule: a node whose label covers the
// middle of an edge keeps it, and the edge's label moves beside the edge;
// five labelled edges between the same two nodes place what fits, none over
// another label, and count the rest as left out.
TEST_F(LabelLayerTest, EdgeLabelsOverlapNoOtherLabel) {
  writeText(folder.path / "crowd.json", R"({"defaults": {"viewFontSize": 20},
    "nodes": [{"id": "a", "viewLayout": [0, 0, 0], "viewSize": [0.5, 0.5, 1]},
              {"id": "b", "viewLayout": [10, 0, 0], "viewSize": [0.5, 0.5, 1]},
              {"id": "m", "viewLayout": [5, 0, 0], "viewSize": [0.2, 0.2, 1], "viewLabel": "CENTRE"}],
    "links": [{"source": "a", "target": "b", "label": "one"}, {"source": "a", "target": "b", "label": "two"},
              {"source": "b", "target": "a", "label": "three"}, {"source": "a", "target": "b", "label": "four"},
              {"source": "a", "target": "b", "label": "five"}]})");
  const RunResult run = render({"crowd.json", "-o", "crowd.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Counts counts = reported(run.err);
  EXPECT_EQ(counts.placed + counts.leftOut, 6u) << "every label placed or counted";
  const std::vector<Word> words = wordsOf(folder.path, "crowd.pdf");
  EXPECT_EQ(words.size(), counts.placed);
  ASSERT_NE(findWord(words, "CENTRE"), nullptr) << "the node keeps its label";
  EXPECT_GE(words.size(), 3u) << "edge labels move beside their edges";
  for (std::size_t i = 0; i < words.size(); ++i)
    for (std::size_t j = i + 1; j < words.size(); ++j)
      EXPECT_FALSE(words[i].overlaps(words[j])) << words[i].text << " and " << words[j].text;
  // --labels inside keeps labels inside nodes: an edge's is left out.
  const RunResult inside = render({"crowd.json", "-o", "inside.png", "--labels", "inside"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  EXPECT_GE(reported(inside.err).leftOut, 5u);
}

// Pixel (x, y)'s red, green and blue.
std::array<int, 3> rgbAt(const qvl::PngImage& image, std::size_t x, std::size_t y) {
  const std::size_t at = (y * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// The box of the pixels that match, in pixels from the top left.
Word inkBox(const qvl::PngImage& image, const std::function<bool(std::array<int, 3>)>& matches) {
  Word box{"", 1e9, 1e9, -1, -1};
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      if (matches(rgbAt(image, x, y))) {
        box.xMin = std::min(box.xMin, double(x));
        box.xMax = std::max(box.xMax, double(x + 1));
        box.yMin = std::min(box.yMin, double(y));
        box.yMax = std::max(box.yMax, double(y + 1));
      }
  return box;
}

bool isRed(std::array<int, 3> rgb) {
  return rgb[0] > rgb[1] + 100 && rgb[0] > rgb[2] + 100;
}

// A lone node's labelled loop, in red, and for a node at the top edge the
// same (its loop turns aside or down): the label lies wholly beyond the
// loop, and its halo leaves every pixel of the loop as drawn without it.
TEST_F(LabelLayerTest, ALoopsLabelLiesBeyondTheLoopClearOfItsLine) {
  for (const std::string y : {"0", "4.5"}) {
    SCOPED_TRACE("node at y " + y);
    writeText(folder.path / "loop.json",
              R"({"defaults": {"viewFontSize": 20, "viewSize": [1, 1, 1]},
      "nodes": [{"id": "a", "viewLayout": [0, )" +
                  y + R"(, 0]}, {"id": "far", "viewLayout": [-5, -5, 0]},
                {"id": "corner", "viewLayout": [5, 5, 0]}],
      "links": [{"source": "a", "target": "a", "viewLabel": "Loop", "viewColor": [255, 0, 0, 255],
                 "viewSize": [2, 2, 2]}]})");
    ASSERT_EQ(render({"loop.json", "-o", "bare.png", "--labels", "none"}).status, 0);
    const RunResult png = render({"loop.json", "-o", "loop.png"});
    ASSERT_EQ(png.status, 0) << png.err;
    const RunResult pdf = render({"loop.json", "-o", "loop.pdf"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    ASSERT_EQ(reported(pdf.err).placed, 1u) << pdf.err;
    const qvl::PngImage bare = picture("bare.png"), labelled = picture("loop.png");
    const Word loop = inkBox(bare, isRed);
    ASSERT_GT(loop.xMax, loop.xMin) << "the loop is drawn";
    const std::vector<Word> words = wordsOf(folder.path, "loop.pdf");
    const Word* word = findWord(words, "Loop");
    ASSERT_NE(word, nullptr);
    // The text's box lies outside the loop's on one side (a pixel's slack
    // for the two programs' glyph boxes).
    EXPECT_TRUE(word->yMax <= loop.yMin + 1 || word->yMin >= loop.yMax - 1 ||
                word->xMax <= loop.xMin + 1 || word->xMin >= loop.xMax - 1)
        << "text " << word->xMin << "," << word->yMin << " to " << word->xMax << "," << word->yMax
        << "; loop " << loop.xMin << "," << loop.yMin << " to " << loop.xMax << "," << loop.yMax;
    std::size_t cut = 0;
    for (std::size_t y = 0; y < bare.height; ++y)
      for (std::size_t x = 0; x < bare.width; ++x)
        cut += isRed(rgbAt(bare, x, y)) && !isRed(rgbAt(labelled, x, y));
    EXPECT_EQ(cut, 0u) << "loop pixels covered by the label";
  }
}

// The distance from (x, y) to the nearest pixel that matches.
double nearestInk(const qvl::PngImage& image, double x, double y,
                  const std::function<bool(std::array<int, 3>)>& matches) {
  double nearest = 1e9;
  for (std::size_t py = 0; py < image.height; ++py)
    for (std::size_t px = 0; px < image.width; ++px)
      if (matches(rgbAt(image, px, py)))
        nearest = std::min(nearest, std::hypot(px + 0.5 - x, py + 0.5 - y));
  return nearest;
}

// Whether a pixel is ink of colour over white: its darkening (255 less each
// channel) is colour's own, scaled by the pixel's coverage, and not faint.
bool inkOf(std::array<int, 3> rgb, std::array<int, 3> color) {
  double dot = 0, pixelSquared = 0, colorSquared = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double pixelInk = 255 - rgb[c], colorInk = 255 - color[c];
    dot += pixelInk * colorInk;
    pixelSquared += pixelInk * pixelInk;
    colorSquared += colorInk * colorInk;
  }
  return pixelSquared > 60 * 60 && dot * dot > 0.995 * 0.995 * pixelSquared * colorSquared;
}

// A crowded fan of five labelled edges between two nodes, each in its own
// colour: every label that is placed lies nearer its own edge, as drawn
// without labels, than any other edge of the fan.
TEST_F(LabelLayerTest, AFansLabelsLieNearestTheirOwnEdges) {
  struct Edge {
    const char* label;
    std::array<int, 3> color;
  };
  const Edge fan[] = {{"red", {255, 0, 0}},
                      {"green", {0, 160, 0}},
                      {"blue", {0, 0, 255}},
                      {"magenta", {255, 0, 255}},
                      {"orange", {255, 140, 0}}};
  std::string links;
  for (const Edge& edge : fan)
    links += std::string(links.empty() ? "" : ", ") +
             R"({"source": "a", "target": "b", "label": ")" + edge.label + R"(", "viewColor": [)" +
             std::to_string(edge.color[0]) + ", " + std::to_string(edge.color[1]) + ", " +
             std::to_string(edge.color[2]) + ", 255]}";
  writeText(folder.path / "fan.json",
            R"({"defaults": {"viewFontSize": 16, "viewSize": [0.5, 0.5, 1]},
    "nodes": [{"id": "a", "viewLayout": [0, 0, 0]}, {"id": "b", "viewLayout": [4, 0, 0]}],
    "links": [)" +
                links + "]}");
  ASSERT_EQ(render({"fan.json", "-o", "bare.png", "--labels", "none"}).status, 0);
  const RunResult run = render({"fan.json", "-o", "fan.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage bare = picture("bare.png");
  const std::vector<Word> words = wordsOf(folder.path, "fan.pdf");
  EXPECT_GE(words.size(), 3u) << run.err;
  for (const Word& word : words) {
    const double x = (word.xMin + word.xMax) / 2, y = (word.yMin + word.yMax) / 2;
    std::string nearest;
    double nearestDistance = 1e9;
    for (const Edge& edge : fan) {
      const double distance =
          nearestInk(bare, x, y, [&](std::array<int, 3> rgb) { return inkOf(rgb, edge.color); });
      if (distance < nearestDistance) {
        nearestDistance = distance;
        nearest = edge.label;
      }
    }
    EXPECT_EQ(nearest, word.text) << "at " << x << "," << y;
  }
}

} // namespace
