// SPDX-License-Identifier: Apache-2.0
// SvgWriter and PdfWriter driven directly: streaming, text, edges with
// arrowheads, textures and sink failures, judged by xmllint, pdftotext,
// pdfinfo, rsvg-convert and pdftoppm.
#include "PdfWriter.h"
#include "SvgWriter.h"

#include "support/AllocationTracker.h"
#include "support/PngFiles.h"
#include "support/ProgramRun.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qvl::render;
using qvl::Color;

// Keeps the bytes, and the size of every write.
class StringSink final : public OutputSink {
public:
  void write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    writes.push_back(size);
  }
  std::string bytes;
  std::vector<std::size_t> writes;
};

class FailingSink final : public OutputSink {
public:
  void write(const void*, std::size_t) override { throw std::runtime_error("the disk is full"); }
};

using WriterFactory = std::function<std::unique_ptr<VectorWriter>(OutputSink&)>;

// Rows print as their names.
using qvl::test::PrintTo;

struct Backend {
  const char* name;
  const char* extension;
  WriterFactory make;
};

const Backend kBackends[] = {
    {"Svg", "svg",
     [](OutputSink& sink) {
       return std::make_unique<SvgWriter>(sink, 100, 60, Color(255, 255, 255));
     }},
    {"Pdf", "pdf",
     [](OutputSink& sink) {
       return std::make_unique<PdfWriter>(sink, 100, 60, Color(255, 255, 255));
     }},
};

// The file of DejaVu Sans as fontconfig finds it, asked through its own tool.
const std::string& dejaVuSans() {
  static const std::string file =
      runProgram("fc-match", {"-f", "%{file}", "DejaVu Sans"}, fs::temp_directory_path()).out;
  return file;
}

// One edge from (10, 30) to (70, 30) with an arrowhead at its end, and a
// label under it, shaped when shaped is set.
void drawEdgeAndLabel(VectorWriter& writer, std::string_view text, bool shaped = false) {
  const PlanePoint line[] = {{10, 30}, {70, 30}};
  const PlanePoint head[] = {{70, 20}, {90, 30}, {70, 40}};
  writer.edge({line, Color(200, 0, 0), 4, head});
  TextShaper shaper(dejaVuSans());
  const ShapedText run = shaped ? shaper.shape(text, 9) : ShapedText();
  writer.label({text, {38, 55}, "DejaVu Sans", dejaVuSans(), 9, Color(0, 0, 0), run.glyphs});
  writer.finish();
}

class VectorWriterTest : public testing::TestWithParam<Backend> {
protected:
  // Writes the file with draw and returns its path.
  fs::path write(const std::function<void(VectorWriter&)>& draw) {
    StringSink sink;
    std::unique_ptr<VectorWriter> writer = GetParam().make(sink);
    draw(*writer);
    const fs::path path = folder.path / (std::string("out.") + GetParam().extension);
    std::ofstream(path, std::ios::binary) << sink.bytes;
    return path;
  }
  TemporaryFolder folder;
};

TEST_P(VectorWriterTest, EdgeArrowheadAndLabelRasterise) {
  const fs::path file = write([](VectorWriter& w) { drawEdgeAndLabel(w, "Ab"); });
  const RunResult run =
      GetParam().extension == std::string("svg")
          ? runProgram("rsvg-convert", {file.string(), "-o", "raster.png"}, folder.path)
          : runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", file.string(), "raster"},
                       folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load((folder.path / "raster.png").string());
  ASSERT_EQ(image.width, 100u);
  ASSERT_EQ(image.height, 60u);
  const auto red = [&](unsigned int x, unsigned int y) {
    const uint8_t* p = image.at(x, y);
    return p[0] > 150 && p[1] < 60 && p[2] < 60;
  };
  EXPECT_TRUE(red(40, 30)) << "on the line";
  EXPECT_FALSE(red(40, 34)) << "beside the 4 pixels wide line";
  EXPECT_TRUE(red(75, 36)) << "inside the arrowhead, off the line";
  EXPECT_FALSE(red(85, 38)) << "outside the arrowhead";
  std::size_t dark = 0;
  for (unsigned int y = 45; y < 58; ++y)
    for (unsigned int x = 35; x < 65; ++x)
      dark += image.at(x, y)[0] < 100 ? 1 : 0;
  EXPECT_GT(dark, 10u) << "the label's glyphs";
}

TEST_P(VectorWriterTest, LabelStaysText) {
  const fs::path file = write([](VectorWriter& w) { drawEdgeAndLabel(w, "Zürich & <Ω>", true); });
  RunResult run;
  if (GetParam().extension == std::string("svg")) {
    EXPECT_EQ(runProgram("xmllint", {"--noout", file.string()}, folder.path).status, 0);
    run = runProgram("xmllint", {"--xpath", "string(//*[local-name()='text'])", file.string()},
                     folder.path);
    EXPECT_NE(readText(file).find("font-family=\"DejaVu Sans\""), std::string::npos);
  } else {
    run = runProgram("pdftotext", {file.string(), "-"}, folder.path);
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Zürich & <Ω>"), std::string::npos) << run.out;
}

TEST_P(VectorWriterTest, SinkFailureReachesTheCaller) {
  FailingSink sink;
  EXPECT_THROW(
      {
        std::unique_ptr<VectorWriter> writer = GetParam().make(sink);
        drawEdgeAndLabel(*writer, "x");
      },
      std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Backends, VectorWriterTest, testing::ValuesIn(kBackends),
                         qvl::test::RowName());

// The SVG goes out while it is written, in pieces no larger than the buffer
// and one node: its memory does not grow with the picture.
// Each fill colour makes its own modulated copy of a texture: the copies a
// file embeds hold at most its budget of pixels, the rest are left out with
// one warning, however many colours the input holds.
TEST(ModulationBudgetTest, CopiesPastTheBudgetAreLeftOut) {
  TemporaryFolder folder;
  qvl::PngImage texture(8, 4);
  std::fill(texture.pixels.begin(), texture.pixels.end(), uint8_t(255));
  const std::string path = (folder.path / "white.png").string();
  qvl::test::savePng(texture, path);
  ModulationBudget budget{3 * 8 * 4};
  EXPECT_EQ(ModulationBudget().pixelsLeft, kTexturePixelsInAll);
  testing::internal::CaptureStderr();
  std::vector<bool> made;
  for (int colour = 0; colour < 5; ++colour) {
    const auto copy = loadModulatedImage(path, Color(uint8_t(colour * 50), 0, 0), budget);
    made.push_back(copy.has_value());
    if (copy) {
      EXPECT_EQ(copy->at(3, 2)[0], colour * 50);
    }
  }
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(made, std::vector<bool>({true, true, true, false, false}));
  const std::string warning = "texture not embedded";
  const size_t first = warnings.find(warning);
  EXPECT_NE(first, std::string::npos) << warnings;
  EXPECT_EQ(warnings.find(warning, first + 1), std::string::npos) << warnings;
}

TEST(SvgWriterTest, StreamsNodeByNode) {
  StringSink sink;
  SvgWriter writer(sink, 1000, 1000, Color(255, 255, 255));
  const PlanePoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::size_t largestNode = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::size_t before = sink.bytes.size();
    writer.beginNode("node " + std::to_string(i));
    writer.polygon({square, Color(1, 2, 3), {}, {}, Color(4, 5, 6), 1});
    writer.endNode();
    largestNode = std::max(largestNode, sink.bytes.size() - before);
  }
  const std::size_t written = sink.bytes.size();
  writer.finish();
  EXPECT_GT(written, sink.bytes.size() - SvgWriter::BUFFER_SIZE - 200)
      << "all but the last buffer went out before finish";
  for (const std::size_t size : sink.writes)
    EXPECT_LE(size, SvgWriter::BUFFER_SIZE + 200);
}

// Each embedded texture is a PNG, in base64, of the image times its node's
// colour: decoded by coreutils' base64 and libpng, every pixel as the
// modulated image has it. The sizes give PNG files of every length modulo 3,
// so each padding of the base64 text is read.
TEST(SvgWriterTest, EmbeddedTexturesDecodeToTheModulatedImage) {
  TemporaryFolder folder;
  const unsigned sides[][2] = {{1, 1}, {2, 3}, {5, 1}, {7, 7}, {16, 9}, {3, 40}};
  const Color fill(200, 100, 50, 180);
  std::set<std::size_t> remainders;
  for (const auto& side : sides) {
    qvl::PngImage texture(side[0], side[1]);
    for (std::size_t i = 0; i < texture.pixels.size(); ++i)
      texture.pixels[i] = uint8_t(i * 37 + i / 4 * 11);
    const std::string path = (folder.path / "texture.png").string();
    qvl::test::savePng(texture, path);
    ModulationBudget budget;
    const auto expected = loadModulatedImage(path, fill, budget);
    ASSERT_TRUE(expected);

    StringSink sink;
    SvgWriter writer(sink, 10, 10, Color(255, 255, 255));
    const PlanePoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    writer.beginNode("n");
    writer.polygon({square, fill, path, {10, 0, 0, 10, 0, 0}, Color(), 0});
    writer.endNode();
    writer.finish();
    const std::string start = "data:image/png;base64,";
    const std::size_t from = sink.bytes.find(start);
    ASSERT_NE(from, std::string::npos) << sink.bytes;
    const std::size_t to = sink.bytes.find('"', from);
    std::ofstream(folder.path / "texture.b64")
        << sink.bytes.substr(from + start.size(), to - from - start.size());
    const RunResult decoded =
        runProgram("sh", {"-c", "base64 -d texture.b64 > decoded.png"}, folder.path);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    remainders.insert(fs::file_size(folder.path / "decoded.png") % 3);
    const qvl::PngImage image = qvl::PngImage::load((folder.path / "decoded.png").string());
    ASSERT_EQ(image.width, side[0]);
    ASSERT_EQ(image.height, side[1]);
    EXPECT_EQ(image.pixels, expected->pixels) << side[0] << " x " << side[1];
  }
  EXPECT_EQ(remainders.size(), 3u) << "the sizes read every padding";
}

// Text the input may hold that XML 1.0 cannot: control characters and
// malformed UTF-8 become U+FFFD and the document stays well-formed.
TEST(SvgWriterTest, UnrepresentableTextIsReplaced) {
  TemporaryFolder folder;
  StringSink sink;
  SvgWriter writer(sink, 10, 10, Color(0, 0, 0, 0));
  writer.beginNode(std::string("a\x01"
                               "b\xff"
                               "c\xe2\x82",
                               7));
  writer.endNode();
  writer.label({"\xed\xa0\x80 ok\x7f", {1, 1}, "x\"y", "unused.ttf", 5, Color()});
  writer.finish();
  std::ofstream(folder.path / "out.svg", std::ios::binary) << sink.bytes;
  const RunResult lint = runProgram("xmllint", {"--noout", "out.svg"}, folder.path);
  EXPECT_EQ(lint.status, 0) << lint.err << sink.bytes;
  const RunResult id = runProgram(
      "xmllint", {"--xpath", "string(//*[local-name()='g'][@class='node']/@id)", "out.svg"},
      folder.path);
  EXPECT_EQ(id.out, "node_a_1_b_xff_c_xe2__x82_\n") << "every byte of the id kept, escaped";
  EXPECT_EQ(sink.bytes.find("<rect"), std::string::npos) << "a transparent background is left out";
}

// A value that is not finite never reaches the document: the writer
// refuses it, whatever part of the picture holds it.
TEST(SvgWriterTest, NonFiniteValuesAreRefused) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const PlanePoint bad[] = {{0, 0}, {nan, 1}, {1, 1}};
  const PlanePoint far[] = {{0, 0}, {1, inf}, {1, 1}};
  const std::vector<std::pair<const char*, std::function<void(SvgWriter&)>>> cases = {
      {"an outline",
       [&](SvgWriter& w) {
         w.polygon({bad, Color(), {}, {}, Color(), 0});
       }},
      {"a border's width",
       [&](SvgWriter& w) {
         const PlanePoint square[] = {{0, 0}, {1, 0}, {1, 1}};
         w.polygon({square, Color(), {}, {}, Color(), inf});
       }},
      {"an edge",
       [&](SvgWriter& w) {
         w.edge({far, Color(), 1, {}});
       }},
      {"a label",
       [&](SvgWriter& w) {
         w.label({"x", {nan, 1}, "Sans", "", 5, Color()});
       }},
  };
  for (const auto& [what, draw] : cases) {
    StringSink sink;
    SvgWriter writer(sink, 10, 10, Color(255, 255, 255));
    writer.beginNode("n");
    EXPECT_THROW(
        {
          draw(writer);
          writer.finish();
        },
        std::runtime_error)
        << what;
    EXPECT_EQ(sink.bytes.find("nan"), std::string::npos) << what;
    EXPECT_EQ(sink.bytes.find("inf"), std::string::npos) << what;
  }
}

TEST(PdfWriterTest, UnreadableFontFileIsNamed) {
  StringSink sink;
  PdfWriter writer(sink, 10, 10, Color(255, 255, 255));
  try {
    writer.label({"x", {1, 1}, "Nothing", "/no/such/font.ttf", 5, Color()});
    FAIL() << "a font that cannot be read is an error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(
        std::string_view(e.what()).starts_with("/no/such/font.ttf: cannot be read as a font"))
        << e.what();
  }
}

// Counts the bytes and forgets them.
class CountingSink final : public OutputSink {
public:
  void write(const void*, std::size_t size) override {
    bytes += size;
    largestWrite = std::max(largestWrite, size);
  }
  std::size_t bytes = 0, largestWrite = 0;
};

// 10^5 nodes, each a 16-gon at its own place with its own colour, and a
// label per hundred: the file goes out as the nodes are drawn, and the
// writer's memory stays far below the document's size.
TEST(PdfWriterTest, StreamsInBoundedMemory) {
  CountingSink sink;
  std::size_t peak = 0, beforeFinish = 0;
  {
    const qvl::test::PeakMemoryScope scope;
    PdfWriter writer(sink, 2000, 2000, Color(255, 255, 255));
    TextShaper shaper(dejaVuSans());
    std::vector<PlanePoint> outline(16);
    for (int i = 0; i < 100000; ++i) {
      const double cx = (i % 316) * 6.3 + 3, cy = (i / 316) * 6.3 + 3;
      for (int k = 0; k < 16; ++k)
        outline[k] = {cx + 2.9 * std::cos(k * M_PI / 8), cy + 2.9 * std::sin(k * M_PI / 8)};
      writer.beginNode(std::to_string(i));
      writer.polygon({outline, Color(uint8_t(i), uint8_t(i >> 8), 200), {}, {}, Color(0, 0, 0), 1});
      writer.endNode();
    }
    for (int i = 0; i < 1000; ++i) {
      const std::string text = "node " + std::to_string(i * 100);
      const ShapedText run = shaper.shape(text, 4);
      writer.label({text,
                    {(i % 30) * 60.0, (i / 30) * 60.0 + 5},
                    "DejaVu Sans",
                    dejaVuSans(),
                    4,
                    Color(0, 0, 0),
                    run.glyphs});
    }
    beforeFinish = sink.bytes;
    writer.finish();
    peak = scope.peakBytes();
  }
  EXPECT_GT(sink.bytes, std::size_t(4) << 20) << "the document is several MiB";
  EXPECT_GT(beforeFinish + (std::size_t(256) << 10), sink.bytes)
      << "all but the last pieces went out before finish";
  EXPECT_LE(sink.largestWrite, std::size_t(1) << 16) << "no piece larger than the output buffer";
  // Each shaper (the test's and the writer's font) holds the font file's bytes.
  const std::size_t fonts = 2 * fs::file_size(dejaVuSans());
  EXPECT_LT(peak, (std::size_t(1) << 20) + fonts)
      << "the writer's memory, in bytes, beside the fonts";
}

// Both compressions write a sound file of the same picture; small's is
// smaller.
TEST(PdfWriterTest, SmallCompressionIsSmallerAndTheSame) {
  TemporaryFolder folder;
  std::string files[2];
  const Compression compressions[] = {Compression::Fast, Compression::Small};
  for (int c = 0; c < 2; ++c) {
    StringSink sink;
    PdfWriter writer(sink, 200, 200, Color(255, 255, 255), compressions[c]);
    for (int i = 0; i < 4000; ++i) {
      const double x = (i % 63) * 3.1, y = (i / 63) * 3.1;
      const PlanePoint triangle[] = {{x, y}, {x + 2.5, y + 0.5}, {x + 1, y + 2.7}};
      writer.beginNode("n");
      writer.polygon({triangle, Color(uint8_t(i * 7), 90, uint8_t(i / 16)), {}, {}, Color(), 0});
      writer.endNode();
    }
    writer.finish();
    files[c] = sink.bytes;
  }
  EXPECT_LT(files[1].size(), files[0].size());
  const char* const names[] = {"fast", "small"};
  for (int c = 0; c < 2; ++c) {
    std::ofstream(folder.path / (std::string(names[c]) + ".pdf"), std::ios::binary) << files[c];
    const RunResult info = runProgram("pdfinfo", {std::string(names[c]) + ".pdf"}, folder.path);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "") << names[c];
    const RunResult raster = runProgram(
        "pdftoppm", {"-r", "72", "-png", "-singlefile", std::string(names[c]) + ".pdf", names[c]},
        folder.path);
    EXPECT_EQ(raster.status, 0) << raster.err;
  }
  EXPECT_EQ(readText(folder.path / "fast.png"), readText(folder.path / "small.png"))
      << "the same picture";
}

// pdftoppm's picture and pdftotext's text of what draw writes, and what
// pdfinfo says of the file on its error stream (nothing when it is sound).
struct PdfReading {
  qvl::PngImage picture;
  std::string text, complaints;
};

PdfReading readPdf(const TemporaryFolder& folder, int width, int height,
                   const std::function<void(VectorWriter&)>& draw) {
  StringSink sink;
  PdfWriter writer(sink, width, height, Color(255, 255, 255));
  draw(writer);
  writer.finish();
  std::ofstream(folder.path / "out.pdf", std::ios::binary) << sink.bytes;
  PdfReading reading;
  const RunResult raster =
      runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "raster"}, folder.path);
  EXPECT_EQ(raster.status, 0) << raster.err;
  reading.picture = qvl::PngImage::load((folder.path / "raster.png").string());
  const RunResult text = runProgram("pdftotext", {"out.pdf", "-"}, folder.path);
  EXPECT_EQ(text.status, 0) << text.err;
  reading.text = text.out;
  const RunResult info = runProgram("pdfinfo", {"out.pdf"}, folder.path);
  EXPECT_EQ(info.status, 0) << info.err;
  reading.complaints = raster.err + text.err + info.err;
  return reading;
}

struct ScriptCase {
  const char* name;
  const char* text;
};

// Labels whose glyphs are not their characters one for one: the text read
// back is the text shaped.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}
// A letter with 63 tildes on it (U+0303), then a word.
const std::string kLongCluster = "Z" + repeated("\u0303", 63) + " go";

const ScriptCase kScripts[] = {
    {"Arabic", "مرحبا بالعالم"}, // joining forms, right to left
    {"CombiningMarks", "q̃ é ä"}, // marks on bases, some composed by the shaper
    {"Ligatures", "office ffi"},
    {"Greek", "Ωμέγα"},
    // One cluster of 64 UTF-16 units, more than a reader's ToUnicode entry
    // holds.
    {"LongCluster", kLongCluster.c_str()},
};

class PdfTextTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(PdfTextTest, ShapedLabelReadsBackAsItsText) {
  TemporaryFolder folder;
  const std::string text = GetParam().text;
  const PdfReading reading = readPdf(folder, 300, 60, [&](VectorWriter& writer) {
    TextShaper shaper(dejaVuSans());
    const ShapedText run = shaper.shape(text, 20);
    writer.label({text, {20, 40}, "DejaVu Sans", dejaVuSans(), 20, Color(0, 0, 0), run.glyphs});
  });
  EXPECT_EQ(reading.complaints, "");
  EXPECT_NE(reading.text.find(text), std::string::npos) << reading.text;
}

INSTANTIATE_TEST_SUITE_P(Scripts, PdfTextTest, testing::ValuesIn(kScripts), qvl::test::RowName());

// Two labels that show one glyph for different text: each reads back as its
// own text, whichever comes first.
struct SharedGlyphCase {
  const char* name;
  const char* first;
  const char* second;
};

const SharedGlyphCase kSharedGlyphs[] = {
    {"MarkedBaseFirst", "q\u0303", "quality"},
    {"PlainBaseFirst", "quality", "q\u0303"},
    {"MissingGlyphs", "\u5B57", "\u6587"}, // both drawn as the font's .notdef
};

class PdfSharedGlyphTest : public testing::TestWithParam<SharedGlyphCase> {};

TEST_P(PdfSharedGlyphTest, EachLabelReadsBackAsItsText) {
  TemporaryFolder folder;
  const PdfReading reading = readPdf(folder, 300, 100, [&](VectorWriter& writer) {
    TextShaper shaper(dejaVuSans());
    double y = 30;
    for (const std::string text : {GetParam().first, GetParam().second}) {
      const ShapedText run = shaper.shape(text, 20);
      writer.label({text, {20, y}, "DejaVu Sans", dejaVuSans(), 20, Color(0, 0, 0), run.glyphs});
      y += 50;
    }
  });
  EXPECT_EQ(reading.complaints, "");
  std::vector<std::string> lines;
  std::istringstream text(reading.text);
  for (std::string line; std::getline(text, line);)
    if (!line.empty() && line != "\f")
      lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{GetParam().first, GetParam().second}));
}

INSTANTIATE_TEST_SUITE_P(Texts, PdfSharedGlyphTest, testing::ValuesIn(kSharedGlyphs),
                         qvl::test::RowName());

// A texture whose right half is transparent, over a red square: the left
// half shows the texture, the right half the red beneath, as in the PNG.
TEST(PdfWriterTest, TextureAlphaShowsWhatIsBeneath) {
  TemporaryFolder folder;
  qvl::PngImage texture(8, 8);
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 8; ++x) {
      uint8_t* p = texture.at(x, y);
      p[0] = 0, p[1] = 0, p[2] = 255, p[3] = x < 4 ? 255 : 0;
    }
  qvl::test::savePng(texture, (folder.path / "half.png").string());
  const std::string texturePath = (folder.path / "half.png").string();
  const PdfReading reading = readPdf(folder, 100, 100, [&](VectorWriter& writer) {
    const PlanePoint square[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    writer.beginNode("under");
    writer.polygon({square, Color(255, 0, 0), {}, {}, Color(), 0});
    writer.endNode();
    const PlanePoint inner[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    writer.beginNode("textured");
    writer.polygon({inner, Color(255, 255, 255), texturePath, {60, 0, 0, 60, 20, 20}, Color(), 0});
    writer.endNode();
  });
  EXPECT_EQ(reading.complaints, "");
  const auto colour = [&](unsigned int x, unsigned int y) {
    const uint8_t* p = reading.picture.at(x, y);
    return Color(p[0], p[1], p[2]);
  };
  EXPECT_EQ(colour(35, 50), Color(0, 0, 255)) << "the texture's opaque half";
  EXPECT_EQ(colour(65, 50), Color(255, 0, 0)) << "the red beneath its transparent half";
  EXPECT_EQ(colour(15, 50), Color(255, 0, 0)) << "the red square outside the texture";
  EXPECT_EQ(colour(5, 50), Color(255, 255, 255)) << "the background";
}

} // namespace
