// SPDX-License-Identifier: Apache-2.0
// qvl-render's SVG and PDF output end to end: the built program run on a
// small graph, its files judged by independent tools (rsvg-convert and
// pdftoppm rasterise them, xmllint reads the SVG) against the PNG that the
// same program draws with OpenGL.
#include "support/PictureAgreement.h"
#include "support/PngFiles.h"
#include "support/ProgramRun.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::Color;
using qvl::PngImage;

// A 32 x 32 texture of four coloured quadrants, so that a mirrored, turned
// or shifted mapping shows.
void writeQuadrants(const fs::path& path) {
  PngImage image(32, 32);
  const Color quadrants[2][2] = {{Color(220, 30, 30), Color(30, 200, 30)},
                                 {Color(30, 30, 220), Color(240, 220, 20)}};
  for (unsigned int y = 0; y < 32; ++y)
    for (unsigned int x = 0; x < 32; ++x) {
      const Color& c = quadrants[y / 16][x / 16];
      std::copy(&c[0], &c[0] + 4, image.at(x, y));
    }
  qvl::test::savePng(image, path.string());
}

// Five nodes over [-1.8, 1.8]²: a textured square, a turned hexagon whose
// texture is tinted by its colour, a concave L with a wide border, a
// self-crossing star (its middle is outside by the odd rule) and a
// translucent frame over the middle, its hole carried by a bridge that its
// border leaves out; two directed edges, with arrowheads.
const char* const kGraph = R"J({
  "defaults": {"viewBorderWidth": 2, "viewBorderColor": "#202020", "viewSize": [1.6, 1.6, 1]},
  "nodes": [
    {"id": "texture", "viewLayout": [-1, 1, 0], "viewColor": "#ffffff",
     "viewTexture": "quadrants.png", "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]},
    {"id": "tinted", "viewLayout": [1, 1, 0], "viewSize": [1.4, 1.4, 1], "viewRotation": 30,
     "viewColor": "#ff8080", "viewTexture": "quadrants.png",
     "viewCoords": "((1,0,0), (0.5,0.866,0), (-0.5,0.866,0), (-1,0,0), (-0.5,-0.866,0), (0.5,-0.866,0))"},
    {"id": "ell", "viewLayout": [-1, -1, 0], "viewColor": "#30a030", "viewBorderWidth": 6,
     "viewCoords": [[0, 0, 0], [3, 0, 0], [3, 1, 0], [1, 1, 0], [1, 3, 0], [0, 3, 0]]},
    {"id": "star", "viewLayout": [1, -1, 0], "viewColor": "#e0a000",
     "viewCoords": "((0,1,0), (0.588,-0.809,0), (-0.951,0.309,0), (0.951,0.309,0), (-0.588,-0.809,0))"},
    {"id": "glass", "viewLayout": [0, 0, 0], "viewSize": [1.2, 1.2, 1], "viewColor": "#0000ff80",
     "viewBorderWidth": 3,
     "viewCoords": "((0,0,0), (3,0,0), (3,3,0), (0,3,0), (1,2,0), (2,2,0), (2,1,0), (1,1,0), (1,2,0), (0,3,0))"}
  ],
  "directed": true,
  "links": [{"source": "texture", "target": "star", "viewSize": 3},
            {"source": "ell", "target": "tinted", "viewColor": "#c00000"}]
})J";

constexpr int kSide = 240;
const Color kBackground(240, 240, 224);

// The pixel under scene point (x, y): the view is [-1.98, 1.98]² (the nodes'
// extent and a margin of 5 %).
unsigned int pixelOf(double v) {
  return unsigned(std::lround((v + 1.98) / 3.96 * kSide));
}

class VectorOutputTest : public testing::Test {
protected:
  void SetUp() override {
    writeText(folder.path / "in.json", kGraph);
    writeQuadrants(folder.path / "quadrants.png");
  }

  RunResult render(const std::string& output, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"in.json",
                                       "-o",
                                       output,
                                       "--size",
                                       std::to_string(kSide) + "x" + std::to_string(kSide),
                                       "--background",
                                       "#f0f0e0"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runProgram(QVL_RENDER_EXECUTABLE, arguments, folder.path);
  }

  // The picture of output (.png as it is, .svg through rsvg-convert, .pdf
  // through pdftoppm at one pixel per point).
  PngImage rasterise(const std::string& output) {
    const fs::path extension = fs::path(output).extension();
    RunResult run;
    if (extension == ".svg")
      run = runProgram("rsvg-convert", {output, "-o", "raster.png"}, folder.path);
    else if (extension == ".pdf")
      run = runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", output, "raster"},
                       folder.path);
    else
      return PngImage::load((folder.path / output).string());
    EXPECT_EQ(run.status, 0) << run.err;
    return PngImage::load((folder.path / "raster.png").string());
  }

  TemporaryFolder folder;
};

class VectorPictureTest : public VectorOutputTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(VectorPictureTest, RasterisesToThePngPicture) {
  const std::string output = std::string("out.") + GetParam();
  RunResult run = render("out.png");
  ASSERT_EQ(run.status, 0) << run.err;
  run = render(output);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, (fs::canonical(folder.path) / output).string() + "\n");
  const PngImage png = rasterise("out.png");
  const PngImage picture = rasterise(output);
  ASSERT_EQ(picture.width, png.width);
  ASSERT_EQ(picture.height, png.height);

  const PictureAgreement agreement = comparePictures(png, picture, kBackground);
  EXPECT_GE(agreement.filledIou, 0.98);
  EXPECT_GE(agreement.colourMatch, 0.98);

  // Places where a wrong fill rule, texture mapping or blending shows.
  struct Probe {
    const char* what;
    double x, y;
  };
  const Probe probes[] = {
      {"the star's middle, outside by the odd rule", 1, -1.04},
      {"the texture's top-left quadrant", -1.4, 1.4},
      {"the texture's top-right quadrant", -0.6, 1.4},
      {"the texture's bottom-left quadrant", -1.4, 0.75},
      {"the texture's bottom-right quadrant", -0.75, 0.75},
      {"the tinted texture's right part", 1.3, 0.9},
      {"the tinted texture's upper part", 1, 1.35},
      {"the translucent frame over the background", 0.4, -0.4},
      {"the frame's bridge, not stroked", -0.4, 0.4},
      {"the frame's hole", 0.1, 0.05},
      {"the L's wide border", -1.8, -1.2},
      {"the background", 0, 1.9},
  };
  for (const Probe& probe : probes) {
    const uint8_t* expected = png.at(pixelOf(probe.x), pixelOf(-probe.y));
    const uint8_t* got = picture.at(pixelOf(probe.x), pixelOf(-probe.y));
    for (unsigned int c = 0; c < 4; ++c)
      EXPECT_NEAR(got[c], expected[c], 24) << probe.what << ", channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VectorPictureTest, testing::Values("svg", "pdf"));

// Two big white nodes labelled in black: the labels come out as text in
// the PNG's font, where the PNG draws them.
const char* const kLabelled = R"J({
  "defaults": {"viewColor": "#ffffff", "viewBorderWidth": 0, "viewLabelColor": "#000000",
               "viewFontSize": 28, "viewSize": [4, 2, 1],
               "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]},
  "nodes": [{"id": "a", "viewLayout": [0, 3, 0], "viewLabel": "Zürich"},
            {"id": "b", "viewLayout": [0, 0, 0], "viewLabel": "Genève"}]
})J";

// The box of the pixels darker than half grey, as "left,top,right,bottom".
std::string darkBox(const PngImage& image) {
  unsigned left = image.width, top = image.height, right = 0, bottom = 0;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x)
      if (image.at(x, y)[1] < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
         std::to_string(bottom);
}

TEST_P(VectorPictureTest, LabelsAreTextWhereThePngDrawsThem) {
  writeText(folder.path / "in.json", kLabelled);
  const std::string output = std::string("out.") + GetParam();
  const RunResult png = render("out.png");
  ASSERT_EQ(png.status, 0) << png.err;
  const RunResult run = render(output);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, png.err) << "the same report of the labels";
  EXPECT_NE(run.err.find("2 placed"), std::string::npos) << run.err;

  const RunResult text =
      GetParam() == std::string("svg")
          ? runProgram("xmllint", {"--xpath", "//*[local-name()='text']/text()", output},
                       folder.path)
          : runProgram("pdftotext", {output, "-"}, folder.path);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Zürich"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Genève"), std::string::npos) << text.out;
  if (GetParam() == std::string("svg")) {
    EXPECT_NE(readText(folder.path / output).find("font-family=\"DejaVu Sans\""),
              std::string::npos);
  }

  // The glyphs' ink, within a few pixels of the PNG's.
  const std::string expected = darkBox(rasterise("out.png")), got = darkBox(rasterise(output));
  int e[4], g[4];
  ASSERT_EQ(std::sscanf(expected.c_str(), "%d,%d,%d,%d", &e[0], &e[1], &e[2], &e[3]), 4);
  ASSERT_EQ(std::sscanf(got.c_str(), "%d,%d,%d,%d", &g[0], &g[1], &g[2], &g[3]), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(g[i], e[i], 3) << "ink box " << got << " against the PNG's " << expected;
}

// The file of the default label font.
std::string dejaVuSansFile() {
  return runProgram("fc-match", {"-f", "%{file}", "DejaVu Sans"}, fs::temp_directory_path()).out;
}

uint32_t bigEndian(const std::string& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int k = 0; k < size; ++k)
    value = value << 8 | uint8_t(bytes[at + k]);
  return value;
}

void appendBigEndian(std::string& out, uint32_t value, int size) {
  for (int k = size - 1; k >= 0; --k)
    out.push_back(char(value >> (8 * k)));
}

// The WOFF file of a TrueType font, its tables stored as they are (WOFF's
// uncompressed form), each padded to four bytes.
std::string woffOf(const std::string& sfnt) {
  const uint32_t tables = bigEndian(sfnt, 4, 2);
  const uint32_t headerSize = 44, directorySize = 20 * tables;
  std::string directory, data;
  uint32_t sfntSize = 12 + 16 * tables;
  for (uint32_t t = 0; t < tables; ++t) {
    const std::size_t entry = 12 + 16 * t;
    const uint32_t offset = bigEndian(sfnt, entry + 8, 4), length = bigEndian(sfnt, entry + 12, 4);
    directory.append(sfnt, entry, 4); // tag
    appendBigEndian(directory, headerSize + directorySize + uint32_t(data.size()), 4);
    appendBigEndian(directory, length, 4);                        // stored
    appendBigEndian(directory, length, 4);                        // original
    appendBigEndian(directory, bigEndian(sfnt, entry + 4, 4), 4); // checksum
    data.append(sfnt, offset, length);
    data.append((4 - length % 4) % 4, '\0');
    sfntSize += (length + 3) / 4 * 4;
  }
  std::string woff = "wOFF";
  appendBigEndian(woff, bigEndian(sfnt, 0, 4), 4); // flavour
  appendBigEndian(woff, headerSize + directorySize + uint32_t(data.size()), 4);
  appendBigEndian(woff, tables, 2);
  appendBigEndian(woff, 0, 2);
  appendBigEndian(woff, sfntSize, 4);
  woff.append(headerSize - woff.size(), '\0'); // versions, no metadata, no private data
  return woff + directory + data;
}

// The forms of one font that --font takes: each gives the PDF the TrueType
// font's glyphs, and its text reads back.
struct FontFormCase {
  const char* name;
  const char* file;
  std::function<void(const fs::path& folder, const std::string& ttf)> make;
};

const FontFormCase kFontForms[] = {
    {"TrueType", "font.ttf",
     [](const fs::path& folder, const std::string& ttf) {
       writeText(folder / "font.ttf", readText(ttf));
     }},
    {"Woff", "font.woff",
     [](const fs::path& folder, const std::string& ttf) {
       writeText(folder / "font.woff", woffOf(readText(ttf)));
     }},
    {"Woff2", "font.woff2",
     [](const fs::path& folder, const std::string& ttf) {
       writeText(folder / "font.ttf", readText(ttf));
       const RunResult run = runProgram("woff2_compress", {"font.ttf"}, folder);
       ASSERT_EQ(run.status, 0) << run.err;
     }},
    // Bytes after the font's last table are never read: 3 GB of them
    // (sparse) take no time and no memory.
    {"FollowedByGigabytes", "padded.ttf",
     [](const fs::path& folder, const std::string& ttf) {
       writeText(folder / "padded.ttf", readText(ttf));
       fs::resize_file(folder / "padded.ttf", std::uintmax_t(3) << 30);
     }},
};

class FontFormTest : public VectorOutputTest, public testing::WithParamInterface<FontFormCase> {};

TEST_P(FontFormTest, PdfEmbedsTheFontAndReadsBack) {
  writeText(folder.path / "in.json", kLabelled);
  const std::string ttf = dejaVuSansFile();
  ASSERT_NO_FATAL_FAILURE(GetParam().make(folder.path, ttf));
  const RunResult reference = render("reference.pdf", {"--font", ttf});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const RunResult run = render("out.pdf", {"--font", GetParam().file});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peakResidentBytes, std::size_t(1) << 30);

  const RunResult text = runProgram("pdftotext", {"out.pdf", "-"}, folder.path);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("Zürich"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Genève"), std::string::npos) << text.out;
  const RunResult raster =
      runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "raster"}, folder.path);
  EXPECT_EQ(raster.status, 0);
  EXPECT_EQ(raster.err, "") << "poppler reads the embedded font";
  const PngImage got = PngImage::load((folder.path / "raster.png").string());
  const PngImage expected = rasterise("reference.pdf");
  const std::string noInk =
      std::to_string(expected.width) + "," + std::to_string(expected.height) + ",0,0";
  EXPECT_NE(darkBox(expected), noInk) << "the labels have ink";
  EXPECT_EQ(darkBox(got), darkBox(expected)) << "the same glyphs where the TrueType file puts them";
}

INSTANTIATE_TEST_SUITE_P(Forms, FontFormTest, testing::ValuesIn(kFontForms), qvl::test::RowName());

std::string xpath(const fs::path& folder, const std::string& file, const std::string& query) {
  const RunResult run = runProgram("xmllint", {"--xpath", query, file}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.ends_with('\n') ? run.out.substr(0, run.out.size() - 1) : run.out;
}

TEST_F(VectorOutputTest, SvgIsValidXmlWithOneGroupPerNode) {
  ASSERT_EQ(render("out.svg").status, 0);
  const RunResult lint = runProgram("xmllint", {"--noout", "out.svg"}, folder.path);
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(lint.err, "");
  const std::string node = "//*[local-name()='g'][@class='node']";
  EXPECT_EQ(xpath(folder.path, "out.svg", "count(" + node + ")"), "5");
  EXPECT_EQ(xpath(folder.path, "out.svg", "string(" + node + "[4]/@id)"), "node-star");
  EXPECT_EQ(xpath(folder.path, "out.svg", "string(//*[@class='nodes']/@fill-rule)"), "evenodd")
      << "the fill rule of every node";
  EXPECT_EQ(
      xpath(folder.path, "out.svg", "string(" + node + "[5]/*[local-name()='path']/@fill-opacity)"),
      "0.5019608");
  EXPECT_EQ(xpath(folder.path, "out.svg", "count(//*[local-name()='image'])"), "2")
      << "one embedded image per texture and colour";
}

// Ids that once met in the SVG: a number and the string of its digits, a
// node without an id and the string naming it so in messages, a string with
// the name of a generated pattern, and ids that differ only in characters
// XML cannot hold. Each node gets an id of its own, a valid XML name.
TEST_F(VectorOutputTest, DistinctNodesGetDistinctSvgIds) {
  writeText(
      folder.path / "in.json",
      R"J({"defaults": {"viewLayout": [0, 0, 0], "viewCoords": [[0, 0, 0], [1, 0, 0], [0, 1, 0]]},
    "nodes": [
    {"id": 1}, {"id": "1"}, {}, {"id": "#2"}, {"id": "a<b & \"c\" 'd'>"},
    {"id": "tab\tbell\u0007"}, {"id": "tab\tbell\u0008"}, {"id": "x_y"}, {"id": "x y"},
    {"id": "Zürich"}, {"id": ""}, {"id": 1.5}]})J");
  ASSERT_EQ(render("out.svg").status, 0);
  const RunResult lint = runProgram("xmllint", {"--noout", "out.svg"}, folder.path);
  ASSERT_EQ(lint.status, 0) << lint.err;
  const std::string node = "//*[local-name()='g'][@class='node']";
  const std::vector<std::string> expected = {"node_1",
                                             "node-1",
                                             "node_index-2",
                                             "node-_23_2",
                                             "node-a_3c_b_20__26__20__22_c_22__20__27_d_27__3e_",
                                             "node-tab_9_bell_7_",
                                             "node-tab_9_bell_8_",
                                             "node-x_5f_y",
                                             "node-x_20_y",
                                             "node-Zürich",
                                             "node-",
                                             "node_1.5"};
  std::set<std::string> ids;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string id =
        xpath(folder.path, "out.svg", "string(" + node + "[" + std::to_string(i + 1) + "]/@id)");
    EXPECT_EQ(id, expected[i]) << "node " << i;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), expected.size()) << "no two nodes share an id";
}

// A node named as a generated pattern is: its group's id stays apart from
// the pattern's, so that the pattern's reference still finds the texture
// and rsvg paints the fill the PNG shows.
TEST_F(VectorOutputTest, NodeIdsNeverTakeAGeneratedId) {
  writeText(folder.path / "in.json", R"J({"nodes": [
    {"id": "qvl-fill-0", "viewLayout": [0, 0, 0], "viewColor": "#ffffff", "viewTexture": "quadrants.png",
     "viewSize": [2, 2, 1], "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]},
    {"id": "qvl-texture-0", "viewLayout": [3, 0, 0], "viewColor": "#ffffff",
     "viewTexture": "quadrants.png", "viewSize": [2, 2, 1],
     "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J");
  ASSERT_EQ(render("out.svg").status, 0);
  ASSERT_EQ(render("out.png").status, 0);
  const std::string svg = readText(folder.path / "out.svg");
  for (const char* generated : {"qvl-fill-0", "qvl-texture-0"}) {
    const std::string attribute = std::string("id=\"") + generated + "\"";
    const std::size_t first = svg.find(attribute);
    EXPECT_NE(first, std::string::npos) << svg;
    EXPECT_EQ(svg.find(attribute, first + 1), std::string::npos) << "one element per id";
  }
  const PngImage png = rasterise("out.png"), fromSvg = rasterise("out.svg");
  ASSERT_EQ(png.width, fromSvg.width);
  // The middle of each texture's top-left (red) quadrant; the view is
  // [-1.25, 4.25] x [-2.75, 2.75] (the extent and a margin of 5 %).
  const auto at = [](const PngImage& image, double x, double y) {
    return image.at(unsigned((x + 1.25) / 5.5 * kSide), unsigned((2.75 - y) / 5.5 * kSide));
  };
  for (const double x : {-0.5, 2.5}) {
    const unsigned char* expected = at(png, x, 0.5);
    const unsigned char* got = at(fromSvg, x, 0.5);
    EXPECT_GT(int(expected[0]), 150) << "the PNG shows the red quadrant at x " << x;
    EXPECT_LT(int(expected[1]), 100) << "the PNG shows the red quadrant at x " << x;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(got[c]), int(expected[c]), 40) << "x " << x << " channel " << c;
  }
}

// Which format a file holds, by its first bytes.
std::string formatOf(const fs::path& path) {
  const std::string head = readText(path).substr(0, 5);
  if (head.starts_with("\x89PNG"))
    return "png";
  if (head == "<?xml")
    return "svg";
  if (head == "%PDF-")
    return "pdf";
  return "unknown: " + head;
}

// Rows print as their names.
using qvl::test::PrintTo;

struct FormatCase {
  const char* name;
  std::vector<std::string> arguments; // after "in.json"
  const char* file;
  const char* format;
};

const FormatCase kFormatCases[] = {
    {"SvgByExtension", {"-o", "picture.svg"}, "picture.svg", "svg"},
    {"PdfByExtensionOfAnyCase", {"-o", "PICTURE.PDF"}, "PICTURE.PDF", "pdf"},
    {"PngByExtension", {"-o", "picture.png"}, "picture.png", "png"},
    {"PngWithoutAnExtension", {"-o", "picture"}, "picture", "png"},
    {"FormatOverridesTheExtension", {"--format", "svg", "-o", "picture.png"}, "picture.png", "svg"},
    {"FormatTakesAnExtensionOfNoFormat", {"--format", "png", "-o", "map.jpg"}, "map.jpg", "png"},
    {"FormatGivesTheDefaultName", {"--format=pdf"}, "in.pdf", "pdf"},
};

class OutputFormatTest : public VectorOutputTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(OutputFormatTest, WritesTheFormatAsked) {
  const FormatCase& c = GetParam();
  std::vector<std::string> arguments{"in.json", "--size", "40x40"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const RunResult run = runProgram(QVL_RENDER_EXECUTABLE, arguments, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(formatOf(folder.path / c.file), c.format);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "quadrants.png", c.file}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OutputFormatTest, testing::ValuesIn(kFormatCases),
                         qvl::test::RowName());

TEST_F(VectorOutputTest, StandardOutputTakesTheFormatAsked) {
  const RunResult run =
      runProgram(QVL_RENDER_EXECUTABLE,
                 {"in.json", "--size", "40x40", "--format", "svg", "-o", "-"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("<?xml")) << "the SVG itself, nothing else";
  EXPECT_TRUE(run.out.ends_with("</svg>\n"));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "quadrants.png"}));
}

TEST_F(VectorOutputTest, UnknownFormatIsAUsageError) {
  const RunResult run = runProgram(QVL_RENDER_EXECUTABLE, {"--format", "jpeg"}, folder.path);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qvl-render: --format takes png, svg or pdf, not \"jpeg\"\n"
                     "Try 'qvl-render --help'.\n");
}

class VectorFailureTest : public VectorOutputTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(VectorFailureTest, MissingFolderFailsAsThePngDoes) {
  const std::string output = std::string("no-such-folder/out.") + GetParam();
  const RunResult run = render(output);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: cannot write " + output + ": No such file or directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "quadrants.png"}));
}

// The file outgrows what the system lets it be while it streams: the error
// names the output, the earlier file stays, and no temporary is left.
TEST_P(VectorFailureTest, WriteFailingMidwayKeepsTheEarlierFile) {
  std::string nodes;
  for (int i = 0; i < 2000; ++i)
    nodes += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i) + ", \"viewLayout\": [" +
             std::to_string(i % 50) + ", " + std::to_string(i / 50) +
             ", 0], \"viewCoords\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}";
  writeText(folder.path / "in.json", "{\"nodes\": [" + nodes + "]}");
  const std::string output = std::string("out.") + GetParam();
  writeText(folder.path / output, "earlier");
  const RunResult run =
      runProgram(QVL_RENDER_EXECUTABLE, {"in.json", "-o", output}, folder.path, 4096);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: cannot write " + output + ": File too large\n");
  EXPECT_TRUE(readText(folder.path / output) == "earlier");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "quadrants.png", output}));
}

INSTANTIATE_TEST_SUITE_P(Formats, VectorFailureTest, testing::Values("svg", "pdf"));

// Positions and sizes at the edge of what can be drawn. Past it the render
// fails in every format with one line naming the node and leaves no file;
// within it every format draws, and no number in the file is NaN or
// infinite.
struct RangeCase {
  const char* name;
  const char* nodes; // the document's "nodes"; its links join the first two
  const char* error; // after "qvl-render: in.json: "; null when it draws
};

const RangeCase kRangeCases[] = {
    {"PositionNearTheFloatMaximum",
     R"J([{"id": "far", "viewLayout": [3e38, 0, 0]}, {"viewLayout": [0, 0, 0]}])J",
     "node \"far\": its position and size reach 3e+38, past the largest coordinate drawn (1e+30)"},
    {"NegativePositionNearTheFloatMaximum",
     R"J([{"viewLayout": [0, 0, 0]}, {"id": 7, "viewLayout": [0, -3e38, 0]}])J",
     "node 7: its position and size reach 3e+38, past the largest coordinate drawn (1e+30)"},
    {"SizeNearTheFloatMaximum",
     R"J([{"viewLayout": [0, 0, 0], "viewSize": [3e38, 3e38, 1]}, {"viewLayout": [1, 0, 0]}])J",
     "node #0: its position and size reach 2.12e+38, past the largest coordinate drawn (1e+30)"},
    {"DepthNearTheFloatMaximum", R"J([{"viewLayout": [0, 0, 3e38]}, {"viewLayout": [1, 0, 0]}])J",
     "node #0: its position and size reach 3e+38, past the largest coordinate drawn (1e+30)"},
    {"PositionJustPastTheLimit",
     R"J([{"viewLayout": [0, 0, 0]}, {"id": "b", "viewLayout": [1e30, 0, 0]}])J",
     "node \"b\": its position and size reach 1e+30, past the largest coordinate drawn (1e+30)"},
    {"ArrowheadsOfNodesTooCloseToDraw",
     R"J([{"viewLayout": [0, 0, 0], "viewSize": [1e-38, 1e-38, 1]}, {"viewLayout": [3e-38, 0, 0], "viewSize": [1e-38, 1e-38, 1]}])J",
     "the nodes cover only 4e-38 units, less than the smallest extent drawn (1e-20)"},
    {"PositionsWithinTheLimit",
     R"J([{"viewLayout": [-1e29, 0, 0]}, {"viewLayout": [1e29, 1e29, 0]}])J", nullptr},
    {"TinyExtentWithinTheLimit",
     R"J([{"viewLayout": [0, 0, 0], "viewSize": [1e-19, 1e-19, 1]}, {"viewLayout": [3e-19, 0, 0], "viewSize": [1e-19, 1e-19, 1]}])J",
     nullptr},
    {"NodesOnOnePointFarOut",
     R"J([{"viewLayout": [1e29, 1e29, 0], "viewSize": [0, 0, 0]}, {"viewLayout": [1e29, 1e29, 0], "viewSize": [0, 0, 0]}])J",
     nullptr},
};

struct RangeRun {
  RangeCase range;
  const char* format;
  std::string name;
};

std::vector<RangeRun> rangeRuns() {
  std::vector<RangeRun> runs;
  for (const RangeCase& c : kRangeCases)
    for (const char* format : {"png", "svg", "pdf"})
      runs.push_back({c, format, std::string(c.name) + "_" + format});
  return runs;
}

class DrawingRangeTest : public VectorOutputTest, public testing::WithParamInterface<RangeRun> {};

TEST_P(DrawingRangeTest, RefusesPastTheRangeAndDrawsFiniteValuesWithin) {
  const RangeRun& run = GetParam();
  writeText(folder.path / "in.json", std::string(R"J({"directed": true, "nodes": )J") +
                                         run.range.nodes +
                                         R"J(, "links": [{"source": 0, "target": 1}]})J");
  const std::string output = std::string("out.") + run.format;
  const RunResult result = render(output);
  if (run.range.error != nullptr) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("qvl-render: in.json: ") + run.range.error + "\n");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "quadrants.png"}));
    return;
  }
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string file = readText(folder.path / output);
  if (run.format != std::string("png")) {
    for (const char* word : {"nan", "inf"})
      EXPECT_EQ(file.find(word), std::string::npos) << word << " in " << file.substr(0, 2000);
    const PngImage picture = rasterise(output);
    EXPECT_EQ(picture.width, unsigned(kSide));
  }
}

INSTANTIATE_TEST_SUITE_P(Render, DrawingRangeTest, testing::ValuesIn(rangeRuns()),
                         qvl::test::RowName());

} // namespace
