// SPDX-License-Identifier: Apache-2.0
// The legend of categories, end to end: the built qvl-render draws it, and
// independent readers judge it: tesseract reads its names back from the PNG,
// pdftotext from the PDF, the SVG holds them as text; its panel lies in the
// corner asked for, or the one the nodes leave free.
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using qvl::test::PrintTo;

// Five nodes of four kinds, none in the top left corner of the picture.
const char* const kFruit = R"J({"nodes": [
  {"id": 1, "viewLayout": [0, 0], "kind": "Apple"}, {"id": 2, "viewLayout": [3, 1], "kind": "Banana"},
  {"id": 3, "viewLayout": [1, 3], "kind": "Cherry"}, {"id": 4, "viewLayout": [4, 4], "kind": "Apple"},
  {"id": 5, "viewLayout": [2, 2], "kind": "Damson"}]})J";

const char* const kNames[] = {"Apple", "Banana", "Cherry", "Damson"};

class LegendTest : public testing::Test {
protected:
  RunResult render(const std::string& input, std::vector<std::string> arguments) {
    writeText(folder.path / "in.json", input);
    arguments.insert(arguments.begin(), "in.json");
    return runRender(arguments, folder.path);
  }

  TemporaryFolder folder;
};

TEST_F(LegendTest, NamesReadBackFromThePngWithTesseract) {
  const RunResult run =
      render(kFruit, {"--color-property", "kind", "--size", "400x300", "-o", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const RunResult ocr = runProgram("tesseract", {"out.png", "-"}, folder.path);
  ASSERT_EQ(ocr.status, 0) << "tesseract did not run (./dev installs tesseract-ocr): " << ocr.err;
  for (const char* name : kNames)
    EXPECT_NE(ocr.out.find(name), std::string::npos) << name << " in:\n" << ocr.out;
}

TEST_F(LegendTest, NamesAreTextInTheSvgAndThePdf) {
  ASSERT_EQ(render(kFruit, {"--color-property", "kind", "-o", "out.svg"}).status, 0);
  const std::string svg = readText(folder.path / "out.svg");
  for (const char* name : kNames)
    EXPECT_NE(svg.find(">" + std::string(name) + "</text>"), std::string::npos) << name;
  ASSERT_EQ(render(kFruit, {"--color-property", "kind", "-o", "out.pdf"}).status, 0);
  const RunResult text = runProgram("pdftotext", {"out.pdf", "-"}, folder.path);
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* name : kNames)
    EXPECT_NE(text.out.find(name), std::string::npos) << name << " in:\n" << text.out;
}

TEST_F(LegendTest, ManyCategoriesEndInACountOfTheRest) {
  std::string nodes;
  for (int i = 0; i < 25; ++i)
    nodes += (i ? "," : "") + std::string(R"({"viewLayout": [)") + std::to_string(i % 5) + ", " +
             std::to_string(i / 5) + R"(], "kind": "kind)" + std::to_string(i) + "\"}";
  ASSERT_EQ(render(R"({"nodes": [)" + nodes + "]}",
                   {"--color-property", "kind", "--size", "800x800", "-o", "out.svg"})
                .status,
            0);
  const std::string svg = readText(folder.path / "out.svg");
  std::vector<std::string> rows;
  const std::regex text(R"(<text[^>]*>([^<]*)</text>)");
  for (auto match = std::sregex_iterator(svg.begin(), svg.end(), text);
       match != std::sregex_iterator(); ++match)
    rows.push_back((*match)[1]);
  ASSERT_EQ(rows.size(), 20u);
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(rows[size_t(i)], "kind" + std::to_string(i));
  EXPECT_EQ(rows.back(), "+6 more");
}

// Where the panel's grey frame lies: its bounding box of pixels, or none.
struct Frame {
  bool found = false;
  unsigned left = ~0u, top = ~0u, right = 0, bottom = 0;
};

Frame frameOf(const qvl::PngImage& image) {
  Frame frame;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      if (p[0] == 160 && p[1] == 160 && p[2] == 160) {
        frame = {true, std::min(frame.left, x), std::min(frame.top, y), std::max(frame.right, x),
                 std::max(frame.bottom, y)};
      }
    }
  return frame;
}

struct PlaceCase {
  const char* name;
  const char* legend;
  const char* corner; // "top-left", ..., or nullptr for no legend
};

const PlaceCase kPlaces[] = {
    {"AutoTakesTheFreeCorner", "auto", "top-left"},
    {"TopRight", "top-right", "top-right"},
    {"BottomLeft", "bottom-left", "bottom-left"},
    {"BottomRight", "bottom-right", "bottom-right"},
    {"NoneDrawsNone", "none", nullptr},
};

class LegendPlaceTest : public LegendTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(LegendPlaceTest, PanelLiesInItsCorner) {
  const RunResult run = render(kFruit, {"--color-property", "kind", "--legend", GetParam().legend,
                                        "--size", "400x300", "-o", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Frame frame = frameOf(qvl::PngImage::load((folder.path / "out.png").string()));
  ASSERT_EQ(frame.found, GetParam().corner != nullptr);
  if (!frame.found)
    return;
  const std::string corner = GetParam().corner;
  const bool left = corner.ends_with("left"), top = corner.starts_with("top");
  EXPECT_EQ(left ? frame.left : 399 - frame.right, 10u) << "10 pixels from the side";
  EXPECT_EQ(top ? frame.top : 299 - frame.bottom, 10u) << "10 pixels from the top or bottom";
}

INSTANTIATE_TEST_SUITE_P(Corners, LegendPlaceTest, testing::ValuesIn(kPlaces),
                         qvl::test::RowName());

// Node labels keep out from under the panel, which is drawn over them,
// where they have another place: here the label's first place beside its
// node lies under the panel, and it takes one below the node instead.
TEST_F(LegendTest, NodeLabelsKeepOutOfThePanel) {
  const char* const labelled = R"J({"nodes": [
    {"id": 1, "viewLayout": [0, 4], "viewSize": [0.1, 0.1, 1], "kind": "Apple"},
    {"id": 2, "viewLayout": [0.4, 2.9], "kind": "Banana", "viewLabel": "a rather long label here"},
    {"id": 3, "viewLayout": [4, 0], "kind": "Cherry"},
    {"id": 4, "viewLayout": [4, 4], "kind": "Damson"}]})J";
  ASSERT_EQ(render(labelled, {"--color-property", "kind", "--legend", "top-left", "--size",
                              "400x400", "-o", "out.svg"})
                .status,
            0);
  const std::string text = readText(folder.path / "out.svg");
  // The panel: the frame's path, a rectangle from its top left corner.
  std::smatch frame;
  ASSERT_TRUE(std::regex_search(
      text, frame,
      std::regex(
          R"RE(<path d="M([0-9.]+) ([0-9.]+)L([0-9.]+) [0-9.]+ [0-9.]+ ([0-9.]+) [^"]*" fill="#a0a0a0"/>)RE")));
  const Frame panel{true, unsigned(std::stod(frame[1])), unsigned(std::stod(frame[2])),
                    unsigned(std::stod(frame[3])), unsigned(std::stod(frame[4]))};
  const std::regex label(
      R"RE(<text[^>]* x="([-0-9.]+)" y="([-0-9.]+)"[^>]*>([^<]* label here)</text>)RE");
  int labels = 0;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), label);
       match != std::sregex_iterator(); ++match, ++labels) {
    // The label's box: its baseline origin, 5 pixels a character (DejaVu
    // Sans at 12 px averages more), 8 pixels up from the baseline.
    const double x = std::stod((*match)[1]), y = std::stod((*match)[2]);
    const double right = x + 5 * double((*match)[3].length());
    const bool apart = right <= panel.left + 1 || x >= panel.right - 1 || y <= panel.top + 1 ||
                       y - 8 >= panel.bottom - 1;
    EXPECT_TRUE(apart) << (*match)[3] << " at " << x << ", " << y << " under the panel "
                       << panel.left << ", " << panel.top << " to " << panel.right << ", "
                       << panel.bottom;
  }
  EXPECT_EQ(labels, 1);
}

TEST_F(LegendTest, NoCategoriesDrawNoLegend) {
  ASSERT_EQ(render(kFruit, {"--size", "400x300", "-o", "out.png"}).status, 0);
  EXPECT_FALSE(frameOf(qvl::PngImage::load((folder.path / "out.png").string())).found);
}

} // namespace
