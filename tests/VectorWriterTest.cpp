// SPDX-License-Identifier: Apache-2.0
// SvgWriter and PdfWriter driven directly: streaming, text, edges with
// arrowheads and sink failures, judged by xmllint, pdftotext, rsvg-convert
// and pdftoppm.
#include "PdfWriter.h"
#include "SvgWriter.h"

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
  // Adds one entry to writes per call, so the entries sum to the length of bytes.
  void write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    writes.push_back(size);
  }
  std::string bytes;
  std::vector<std::size_t> writes;
};

// Fails on the first write, whether a writer makes it while being built, while drawing or in
// finish.
class FailingSink final : public OutputSink {
public:
  void write(const void*, std::size_t) override { throw std::runtime_error("the disk is full"); }
};

using WriterFactory = std::function<std::unique_ptr<VectorWriter>(OutputSink&)>;

struct Backend {
  const char* name;
  // Names the output file and also selects the tools: the tests compare it with "svg" and treat
  // anything else as PDF.
  const char* extension;
  WriterFactory make;
};

// GoogleTest finds this overload by argument-dependent look-up and prints the row's name in place
// of its raw bytes.
void PrintTo(const Backend& backend, std::ostream* os) {
  *os << backend.name;
}

// Both rows use the same 100 by 60 page on white, which the raster test relies on for its image
// size and pixel positions.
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
  // Static, so fc-match runs once per process. It answers with the closest match when the family
  // is not installed, so the path may then be that of another font.
  static const std::string file =
      runProgram("fc-match", {"-f", "%{file}", "DejaVu Sans"}, fs::temp_directory_path()).out;
  return file;
}

// One edge from (10, 30) to (70, 30) with an arrowhead at its end, and a
// label under it, shaped when shaped is set.
void drawEdgeAndLabel(VectorWriter& writer, std::string_view text, bool shaped = false) {
  const Point line[] = {{10, 30}, {70, 30}};
  // The base of the triangle stands at x = 70, where the line ends, and its tip is at (90, 30).
  const Point head[] = {{70, 20}, {90, 30}, {70, 40}};
  writer.edge({line, Color(200, 0, 0), 4, head});
  TextShaper shaper(dejaVuSans());
  // Without shaping, the run stays empty and label receives no glyphs. The run is a local of this
  // function, so it outlives the label call that reads it.
  const ShapedText run = shaped ? shaper.shape(text, 9) : ShapedText();
  writer.label({text, {38, 55}, "DejaVu Sans", dejaVuSans(), 9, Color(0, 0, 0), run.glyphs});
  writer.finish();
}

class VectorWriterTest : public testing::TestWithParam<Backend> {
protected:
  // Writes the file with draw and returns its path.
  fs::path write(const std::function<void(VectorWriter&)>& draw) {
    // The sink is declared before the writer and therefore outlives it. draw has to call finish
    // itself: the bytes are saved while the writer still exists, so output produced later would be
    // missing from the file.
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
  // At 72 dpi one PDF point becomes one pixel, so both tools give a raster of 100 by 60. pdftoppm
  // adds .png to the name it is given, which makes the two branches end in the same file.
  const RunResult run =
      GetParam().extension == std::string("svg")
          ? runProgram("rsvg-convert", {file.string(), "-o", "raster.png"}, folder.path)
          : runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", file.string(), "raster"},
                       folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load((folder.path / "raster.png").string());
  ASSERT_EQ(image.width, 100u);
  ASSERT_EQ(image.height, 60u);
  // The edge is drawn in (200, 0, 0); the limits leave room for slight blending by the rasteriser.
  const auto red = [&](unsigned int x, unsigned int y) {
    const uint8_t* p = image.at(x, y);
    return p[0] > 150 && p[1] < 60 && p[2] < 60;
  };
  // The 4 wide line around y = 30 covers 28 to 32, so y = 34 in the next check is clear of it.
  EXPECT_TRUE(red(40, 30)) << "on the line";
  EXPECT_FALSE(red(40, 34)) << "beside the 4 pixels wide line";
  // At x = 75 the arrowhead reaches 10 * (90 - 75) / 20 = 7.5 either side of y = 30, so y = 36 is
  // inside. At x = 85 it reaches 2.5, so y = 38 is outside.
  EXPECT_TRUE(red(75, 36)) << "inside the arrowhead, off the line";
  EXPECT_FALSE(red(85, 38)) << "outside the arrowhead";
  std::size_t dark = 0;
  // The arrowhead ends at y = 40, above this window, and the white background is not dark, so what
  // is counted here comes from the label.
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
    // local-name() matches the element whatever namespace it is in, and string() returns the text
    // with its entities decoded, ready to compare with the input.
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
  // Creation is inside the checked block too, since a writer may already write in its constructor.
  // The exception also has to survive the destruction of the writer during unwinding.
  EXPECT_THROW(
      {
        std::unique_ptr<VectorWriter> writer = GetParam().make(sink);
        drawEdgeAndLabel(*writer, "x");
      },
      std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Backends, VectorWriterTest, testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

// The SVG goes out while it is written, in pieces no larger than the buffer
// and one node: its memory does not grow with the picture.
TEST(SvgWriterTest, StreamsNodeByNode) {
  StringSink sink;
  SvgWriter writer(sink, 1000, 1000, Color(255, 255, 255));
  const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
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
  // The subtraction is unsigned and would wrap if the whole picture were smaller than the buffer
  // plus 200 bytes, so the loop needs enough nodes to exceed that.
  EXPECT_GT(written, sink.bytes.size() - SvgWriter::BUFFER_SIZE - 200)
      << "all but the last buffer went out before finish";
  for (const std::size_t size : sink.writes)
    EXPECT_LE(size, SvgWriter::BUFFER_SIZE + 200);
}

// Text the input may hold that XML 1.0 cannot: control characters and
// malformed UTF-8 become U+FFFD and the document stays well-formed.
TEST(SvgWriterTest, UnrepresentableTextIsReplaced) {
  TemporaryFolder folder;
  StringSink sink;
  SvgWriter writer(sink, 10, 10, Color(0, 0, 0, 0));
  // The literal is split because a hex escape takes in the hex digits that follow it: "\x01b"
  // would be a single character. The length 7 counts a, 01, b, ff, c, e2 and 82.
  writer.beginNode(std::string("a\x01"
                               "b\xff"
                               "c\xe2\x82",
                               7));
  writer.endNode();
  // The first three bytes encode a surrogate, which UTF-8 does not allow. The quote in the family
  // name would end the attribute early if it were written unescaped.
  writer.label({"\xed\xa0\x80 ok\x7f", {1, 1}, "x\"y", "unused.ttf", 5, Color()});
  writer.finish();
  std::ofstream(folder.path / "out.svg", std::ios::binary) << sink.bytes;
  const RunResult lint = runProgram("xmllint", {"--noout", "out.svg"}, folder.path);
  EXPECT_EQ(lint.status, 0) << lint.err << sink.bytes;
  const RunResult id = runProgram(
      "xmllint", {"--xpath", "string(//*[local-name()='g'][@class='node']/@id)", "out.svg"},
      folder.path);
  // The cut-off sequence e2 82 becomes two replacement characters, one per byte. The final newline
  // is added by xmllint.
  EXPECT_EQ(id.out, "a\uFFFD"
                    "b\uFFFD"
                    "c\uFFFD\uFFFD\n");
  EXPECT_EQ(sink.bytes.find("<rect"), std::string::npos) << "a transparent background is left out";
}

TEST(PdfWriterTest, UnreadableFontFileIsNamed) {
  StringSink sink;
  PdfWriter writer(sink, 10, 10, Color(255, 255, 255));
  // Caught by hand because the message is checked as well as the type. FAIL is reached when label
  // returns normally.
  try {
    writer.label({"x", {1, 1}, "Nothing", "/no/such/font.ttf", 5, Color()});
    FAIL() << "a font that cannot be read is an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "/no/such/font.ttf: cannot be read as a font");
  }
}

} // namespace
