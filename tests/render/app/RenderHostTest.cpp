// SPDX-License-Identifier: Apache-2.0
// qvl-render end to end: the built program run on small files in a temporary
// folder, its PNG read back and probed, its messages and exit statuses
// checked, and the folder checked for files left behind.
#include "support/PngFiles.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include "FontLookup.h"

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::PngImage;

// The colour of pixel (column, row), rows counted from the top, as "r,g,b,a"
// so that a failure shows it.
std::string pixel(const PngImage& image, double column, double row) {
  // The conversion to unsigned drops the fraction, so a computed position such as (39.4, 63.6)
  // reads column 39, row 63. Callers must pass positions inside the picture: a negative double has
  // no defined conversion to unsigned.
  const uint8_t* p = image.at(unsigned(column), unsigned(row));
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

// How many pixels lie within tolerance of color on every channel but alpha.
size_t countNear(const PngImage& image, qvl::Color color, int tolerance) {
  size_t count = 0;
  // The pixels are one flat run of bytes, four to a pixel, so i steps from one red byte to the
  // next. For the same reason pixels.size() / 4 is the number of pixels.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    bool near = true;
    // The differences are taken as int so that they can go below zero before std::abs. A tolerance
    // of 0 asks for the exact colour, which suits flat fills; sampled textures and blended colours
    // need some slack.
    for (unsigned int c = 0; c < 3; ++c)
      near = near && std::abs(int(image.pixels[i + c]) - int(color[c])) <= tolerance;
    count += near ? 1 : 0;
  }
  return count;
}

// gtest builds a new fixture object for each test, so each one starts with a temporary folder of
// its own. The usual order is render(), a check of the status, then output(), which reads what
// that run left on disk.
class RenderHostTest : public testing::Test {
protected:
  // Writes input as in.json and runs the program inside the folder with relative names, so that
  // its messages begin with "in.json:" and not with a path that changes from run to run. The extra
  // arguments come after "-o out.png". A second call in the same test overwrites in.json and
  // renders to the same out.png.
  RunResult render(const std::string& input, const std::vector<std::string>& more = {}) {
    writeText(folder.path / "in.json", input);
    std::vector<std::string> arguments{"in.json", "-o", "out.png"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runRender(arguments, folder.path);
  }
  // Decodes the file anew at each call. Check the run's status first: after a failed run, out.png
  // may be absent or still be the picture of an earlier one.
  PngImage output() { return PngImage::load((folder.path / "out.png").string()); }

  TemporaryFolder folder;
};

// ---- Images ----

TEST_F(RenderHostTest, EmbeddedDefaultGraphRenders) {
  // No input file is named here, so what is drawn is the graph built into the program.
  const RunResult run = runRender({"-o", "demo.png", "--size", "400x400"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The path printed is absolute with symbolic links resolved, hence fs::canonical: a temporary
  // folder reached through a link would otherwise compare unequal.
  EXPECT_EQ(run.out, (fs::canonical(folder.path) / "demo.png").string() + "\n");
  const PngImage image = PngImage::load((folder.path / "demo.png").string());
  // The sizes are asserted, not just expected, since the probes below index pixels on the
  // assumption of a 400 x 400 picture.
  ASSERT_EQ(image.width, 400u);
  ASSERT_EQ(image.height, 400u);
  EXPECT_EQ(pixel(image, 0, 0), "255,255,255,255") << "the background";
  // The hub in the middle wears the shipped texture, blue and yellow.
  EXPECT_GT(countNear(image, qvl::Color(40, 90, 200), 10), 200u);
  // The texture's two colours get a tolerance of 10 because sampling may blend neighbouring
  // texels; the flat ring fill below has to match exactly.
  EXPECT_GT(countNear(image, qvl::Color(250, 200, 40), 10), 200u);
  // Every ring node's fill shows; the first one is #e6194b.
  EXPECT_GT(countNear(image, qvl::Color(0xe6, 0x19, 0x4b), 0), 100u);
  // The ring at the top, (0, 7), has a hole: the view is [-11.706, 11.706]²
  // (the outer nodes reach ±10.642, and a margin of 5% of that span).
  EXPECT_EQ(pixel(image, 200, (11.706 - 7) / 23.412 * 400), "255,255,255,255") << "the hole";
  // The same column, 0.7 units higher: y = 7.7 gives 4.006 / 23.412 * 400 = 68.4, row 68, while
  // the hole's centre at y = 7 falls on row 80.
  EXPECT_EQ(pixel(image, 200, (11.706 - 7.7) / 23.412 * 400), "70,240,240,255") << "the ring";
}

// Two nodes at (-1, 0) and (1, 0), each 1 wide: the scene is [-1.5, 1.5] ×
// [-0.5, 0.5], with a margin of 0.15 it is 3.3 wide, so a 200 × 200 image
// views [-1.65, 1.65]², 200 / 3.3 pixels to the unit, y up.
const char* const kTwoNodes = R"J({
  "defaults": {"viewBorderWidth": 0},
  "nodes": [
    {"id": "square", "viewLayout": [-1, 0, 0], "viewColor": "#ff0000",
     "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]},
    {"id": "triangle", "viewLayout": [1, 0, 0], "viewColor": [0, 0, 255, 255],
     "viewCoords": "((0,0,0), (1,0,0), (0.5,1,0))"}
  ],
  "links": [{"source": "square", "target": "triangle", "viewColor": "#00ff00"}]
})J";

// Scene x to a pixel column of the 200 x 200 picture: the left edge of the view, -1.65, is column
// 0, and x = -1 gives 0.65 * 200 / 3.3 = 39.4, column 39.
double column(double x) {
  return (x + 1.65) * 200 / 3.3;
}
// Picture rows count downwards while scene y goes up, hence the subtraction from the top edge: y =
// 0.6 gives 1.05 * 200 / 3.3 = 63.6, row 63.
double row(double y) {
  return (1.65 - y) * 200 / 3.3;
}

// The mapping in column() and row() holds only for this scene at 200 x 200. Another size, outline
// or border width moves the view, and the numbers there have to be worked out again.
TEST_F(RenderHostTest, NodeLinkFileRendersAtTheExpectedPixels) {
  const RunResult run = render(kTwoNodes, {"--size", "200x200"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PngImage image = output();
  ASSERT_EQ(image.width, 200u);
  // The points keep a few pixels away from the outlines, where antialiasing would mix colours.
  // (1.4, -0.45), for one, lies in the triangle, which at that height is still 0.475 wide on
  // either side of x = 1, so 0.075 units or about 4 pixels remain to its slanted side.
  const struct {
    double x, y;
    const char* color;
  } probes[] = {
      {-1, 0, "255,0,0,255"},
      {-1.4, -0.4, "255,0,0,255"},
      {-1.4, 0.4, "255,0,0,255"},
      {-1, 0.6, "255,255,255,255"},
      {1, -0.3, "0,0,255,255"},
      {1.4, -0.45, "0,0,255,255"},
      // The triangle points up: its top corners are empty.
      {1.4, 0.4, "255,255,255,255"},
      {0.6, 0.4, "255,255,255,255"},
      {0, 1, "255,255,255,255"},
      {0, -1, "255,255,255,255"},
  };
  for (const auto& probe : probes)
    EXPECT_EQ(pixel(image, column(probe.x), row(probe.y)), probe.color)
        << "at " << probe.x << ", " << probe.y;
  // The edge runs between the centres, under the nodes; one pixel wide, it
  // may cover a row only partly.
  bool edgeSeen = false;
  // x = 0 lies in the gap between the nodes, which end at -0.5 and 0.5. Five rows around y = 0 are
  // tried, and a partly covered one counts: green at 40% over white keeps green at 255 and brings
  // red and blue to 153, under the limit of 160. Plain white, with 255 in each channel, does not
  // pass.
  for (int r = -2; r <= 2; ++r) {
    const uint8_t* p = image.at(unsigned(column(0)), unsigned(row(0) + r));
    edgeSeen = edgeSeen || (p[1] == 255 && p[0] <= 160 && p[2] <= 160);
  }
  EXPECT_TRUE(edgeSeen);
}

// Width and height differ here, so swapping them would show. The corner pixel lies in the margin
// around the scene, where nothing but the background is drawn.
TEST_F(RenderHostTest, SizeAndBackgroundAreTaken) {
  const RunResult run = render(kTwoNodes, {"--size", "64x32", "--background", "#102030"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PngImage image = output();
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 32u);
  // #102030 in decimal; the six-digit form leaves the alpha at 255.
  EXPECT_EQ(pixel(image, 0, 0), "16,32,48,255");
}

TEST_F(RenderHostTest, TranslucentNodeOnATransparentBackgroundKeepsItsColour) {
  const RunResult run = render(R"J({"defaults": {"viewBorderWidth": 0}, "nodes": [{"id": 1,
      "viewColor": "#ff000080", "viewCoords": [[0, 0], [1, 0], [1, 1], [0, 1]]}]})J",
                               {"--size", "40x40", "--background", "#00000000"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PngImage image = output();
  // 0x80 is 128. Premultiplied, the pixel would read 128,0,0,128, and a viewer that takes PNG
  // colour as straight would show the node too dark.
  EXPECT_EQ(pixel(image, 20, 20), "255,0,0,128") << "stored unpremultiplied";
  // Outside the node the cleared background has to come through with alpha 0, not as opaque black.
  EXPECT_EQ(pixel(image, 0, 0), "0,0,0,0");
}

// Feature A is the unit square; B's largest ring is [1.5, 3] × [0, 1], its
// small island at [1.2, 1.4] × [0.8, 1] is dropped. The scene [0, 3] × [0, 1]
// in 300 × 100 pixels views [-0.45, 3.45] × [-0.15, 1.15], 300 / 3.9 pixels
// to the unit.
const char* const kMap = R"J({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "A", "fill": "#ff0000"},
   "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]}},
  {"type": "Feature", "properties": {"name": "B"},
   "geometry": {"type": "MultiPolygon", "coordinates": [
     [[[1.2, 0.8], [1.4, 0.8], [1.4, 1], [1.2, 1], [1.2, 0.8]]],
     [[[1.5, 0], [3, 0], [3, 1], [1.5, 1], [1.5, 0]]]]}},
  {"type": "Feature", "properties": {"name": "a point"},
   "geometry": {"type": "Point", "coordinates": [10, 10]}}
]})J";

// The height decides the scale: 1 unit plus a margin of 0.15 on either side is 1.3 units over 100
// rows, which makes 300 columns 3.9 units wide. The scene with its margins needs only 3.3, and the
// other 0.6 is split between left and right, so the view starts at x = -0.45.
TEST_F(RenderHostTest, GeoJsonFileRendersAtTheExpectedPixels) {
  const RunResult run = render(kMap, {"--size", "300x100"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PngImage image = output();
  // Scene coordinates to a pixel, y flipped: (2.25, 0.5) lands on column 207. The formula also
  // holds the rule that the Point feature at (10, 10) does not widen the view; if it did, these
  // probes would miss their shapes.
  const auto at = [&](double x, double y) {
    return pixel(image, (x + 0.45) * 300 / 3.9, (1.15 - y) * 300 / 3.9);
  };
  EXPECT_EQ(at(0.5, 0.5), "255,0,0,255") << "A's fill";
  // A brings its own fill and still takes up the first place in the palette, so B, the second
  // feature, gets the second colour.
  EXPECT_EQ(at(2.25, 0.5), "255,255,179,255") << "B takes the palette's second colour";
  // (1.3, 0.9) is the middle of the small polygon [1.2, 1.4] x [0.8, 1], about 15 pixels wide. If
  // only the largest polygon of a MultiPolygon were drawn, this pixel would be white.
  EXPECT_EQ(at(1.3, 0.9), "255,255,179,255") << "B's smaller polygon is drawn too, in B's colour";
  // x = 1.25 lies right of A and left of B's large square, and y = 0.2 is below the small polygon,
  // so all three have to stay apart.
  EXPECT_EQ(at(1.25, 0.2), "255,255,255,255") << "between the two";
}

// Five unit squares in a row, the fourth with its own fill, the fifth with
// only a fill opacity.
const char* const kContinents = R"J({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "a", "continent": "Asia"},
   "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]}},
  {"type": "Feature", "properties": {"name": "b", "continent": "Europe"},
   "geometry": {"type": "Polygon", "coordinates": [[[2, 0], [3, 0], [3, 1], [2, 1], [2, 0]]]}},
  {"type": "Feature", "properties": {"name": "c", "continent": "Asia"},
   "geometry": {"type": "Polygon", "coordinates": [[[4, 0], [5, 0], [5, 1], [4, 1], [4, 0]]]}},
  {"type": "Feature", "properties": {"name": "d", "continent": "Africa", "fill": "#ff0000"},
   "geometry": {"type": "Polygon", "coordinates": [[[6, 0], [7, 0], [7, 1], [6, 1], [6, 0]]]}},
  {"type": "Feature", "properties": {"name": "e", "continent": "Europe", "fill-opacity": 0.5},
   "geometry": {"type": "Polygon", "coordinates": [[[8, 0], [9, 0], [9, 1], [8, 1], [8, 0]]]}}
]})J";

// About 100 pixels a unit: a square covers nearly 10^4 pixels.
constexpr size_t kSquare = 8000;

// Counting pixels stands in for probing positions: with a square well above kSquare and below
// twice that, "more than n and less than n + 1 times kSquare" tells exactly n squares of a colour.
TEST_F(RenderHostTest, MapFeaturesWithoutAFillTakeTheirCategorysColour) {
  const qvl::Color blue(0x1f, 0x77, 0xb4), orange(0xff, 0x7f, 0x0e), green(0x2c, 0xa0, 0x2c);
  const qvl::Color halfOrange(255, 191, 134); // orange at opacity 0.5 over white
  const qvl::Color red(255, 0, 0);
  ASSERT_EQ(render(kContinents, {"--size", "1170x200", "--color-property", "continent"}).status, 0);
  const PngImage byContinent = output();
  // The two Asian squares are not neighbours in the file, a and c, so sharing one colour shows
  // that it goes by the property's value and not by the feature's place.
  EXPECT_GT(countNear(byContinent, blue, 0), 2 * kSquare) << "Asia's two squares";
  EXPECT_LT(countNear(byContinent, blue, 0), 3 * kSquare);
  EXPECT_GT(countNear(byContinent, orange, 0), kSquare) << "Europe";
  EXPECT_LT(countNear(byContinent, orange, 0), 2 * kSquare);
  // The blend is (127 + 255) / 2 = 191 for green and (14 + 255) / 2 = 134.5 for blue. Rounding may
  // go either way, hence the tolerance of 2.
  EXPECT_GT(countNear(byContinent, halfOrange, 2), kSquare) << "Europe at the square's opacity";
  // Green is the colour the third category would take. None of it may appear, because d, the one
  // feature of Africa, keeps its red.
  EXPECT_EQ(countNear(byContinent, green, 0), 0u) << "Africa's square has a fill of its own";
  EXPECT_GT(countNear(byContinent, red, 0), kSquare);

  // Each name occurs once, so the same squares now count as separate categories: a, b and c take
  // one colour each, where a and c shared one before.
  ASSERT_EQ(render(kContinents, {"--size", "1170x200", "--color-property", "name"}).status, 0);
  const PngImage byName = output();
  // d is checked separately below by its own red. e is not probed: its half opacity would blend
  // whatever colour it got with the white behind it.
  for (const qvl::Color& color : {blue, orange, green}) {
    EXPECT_GT(countNear(byName, color, 0), kSquare) << "one square each";
    EXPECT_LT(countNear(byName, color, 0), 2 * kSquare);
  }
  EXPECT_GT(countNear(byName, red, 0), kSquare);
}

// A --label-property or --color-property that no record has is named once
// on standard error, and the picture is drawn all the same.
struct UnknownNameCase {
  const char* name;
  const char* input;
  // Only the options under test; the test adds the size and label options after them.
  std::vector<std::string> arguments;
  const char* warning; // the whole warning line, or nullptr for none
};

// The rule behind the rows: a name counts as known once a single record of any kind has it. A link
// alone is enough, so is a null value, a feature without geometry, or a node where the option is
// about link widths. The misspelt names are deliberate and have to stay, as in the row where
// "weight" exists and only "wieght" is warned about.
const UnknownNameCase kUnknownNames[] = {
    {"LabelOfNoNode",
     R"J({"nodes": [{"id": 1, "name": "x"}, {"id": 2}], "links": [{"source": 1, "target": 2}]})J",
     {"--label-property", "nmae"},
     "qvl-render: warning: in.json: no node, link or feature has \"nmae\" (--label-property)\n"},
    {"ColourOfNoFeature",
     kMap,
     {"--color-property", "clubb"},
     "qvl-render: warning: in.json: no node, link or feature has \"clubb\" (--color-property)\n"},
    {"EachOptionOnce",
     R"J({"nodes": [{"id": 1}, {"id": 2}, {"id": 3}]})J",
     {"--label-property", "a", "--color-property", "b"},
     "qvl-render: warning: in.json: no node, link or feature has \"a\" (--label-property)\n"
     "qvl-render: warning: in.json: no node, link or feature has \"b\" (--color-property)\n"},
    {"NameOnALinkOnly",
     R"J({"nodes": [{"id": 1}, {"id": 2}], "links": [{"source": 1, "target": 2, "club": 3}]})J",
     {"--color-property", "club"},
     nullptr},
    {"NameOfOneNodeOnly",
     R"J({"nodes": [{"id": 1}, {"id": 2, "club": null}]})J",
     {"--color-property", "club"},
     nullptr},
    {"SizeAndWidthOfNoRecord",
     R"J({"nodes": [{"id": 1, "weight": 2}, {"id": 2}], "links": [{"source": 1, "target": 2}]})J",
     {"--size-property", "wieght", "--width-property", "weight"},
     "qvl-render: warning: in.json: no node, link or feature has \"wieght\" (--size-property)\n"},
    {"WidthOnANodeOnly",
     R"J({"nodes": [{"id": 1, "weight": 2}, {"id": 2}]})J",
     {"--width-property", "weight"},
     nullptr},
    {"NameOfAFeatureWithoutGeometry",
     R"J({"type": "FeatureCollection", "features": [
       {"type": "Feature", "properties": {"club": 1}, "geometry": null},
       {"type": "Feature", "geometry": {"type": "Polygon",
        "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}}]})J",
     {"--color-property", "club"},
     nullptr},
};

// Joins the render fixture with gtest's parameter interface. testing::TestWithParam would not do
// here, as it derives from testing::Test itself and would bring in a second copy of that base.
class UnknownNameTest : public RenderHostTest,
                        public testing::WithParamInterface<UnknownNameCase> {};

TEST_P(UnknownNameTest, IsWarnedAboutOnceAndThePictureDrawn) {
  std::vector<std::string> arguments = GetParam().arguments;
  // Added last, after the options under test. A small picture keeps each case short.
  arguments.insert(arguments.end(), {"--size", "60x40", "--labels", "none"});
  const RunResult run = render(GetParam().input, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string found;
  std::istringstream lines(run.err);
  // Only lines with "warning:" are collected, with their newlines put back, so other text on
  // standard error does not matter. Because the collected lines are compared as a whole, a warning
  // given twice or in another order fails the test.
  for (std::string line; std::getline(lines, line);)
    if (line.find("warning:") != std::string::npos)
      found += line + "\n";
  // A null pointer in the table means that no warning line may appear. It is turned into ""
  // because a std::string cannot be compared with a null pointer.
  EXPECT_EQ(found, GetParam().warning ? GetParam().warning : "");
  EXPECT_EQ(output().width, 60u) << "the picture is drawn";
}

// RowName supplies the test names from the rows. gtest wants such names unique within the suite
// and made of letters, digits and underscores only, so a new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Options, UnknownNameTest, testing::ValuesIn(kUnknownNames),
                         qvl::test::RowName());

// ---- The shipped examples ----

TEST_F(RenderHostTest, ExamplesRenderWithoutWarnings) {
  // The build supplies this path. The program runs in the temporary folder, so the path has to
  // hold from there too; the output name is relative, which keeps the examples' own folder
  // unwritten.
  const fs::path examples = QVL_EXAMPLES_DATA_DIR;
  RunResult run = runRender(
      {(examples / "shapes.json").string(), "-o", "shapes.png", "--size", "400x300"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const PngImage shapes = PngImage::load((folder.path / "shapes.png").string());
  EXPECT_GT(countNear(shapes, qvl::Color(0xd6, 0x27, 0x28), 0), 1000u) << "the red square";
  // The texture is sampled and may be blended at its stripes, so it gets a tolerance of 8, while
  // the flat red above has to match exactly.
  EXPECT_GT(countNear(shapes, qvl::Color(30, 120, 220), 8), 500u) << "the striped texture";

  run = runRender({(examples / "map.geojson").string(), "-o", "map.png", "--size", "400x300"},
                  folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const PngImage map = PngImage::load((folder.path / "map.png").string());
  // The picture has 120000 pixels, so each of the two countries has to cover more than a twelfth
  // of it.
  EXPECT_GT(countNear(map, qvl::Color(0xe4, 0x1a, 0x1c), 0), 10000u) << "Westland";
  EXPECT_GT(countNear(map, qvl::Color(0x37, 0x7e, 0xb8), 0), 10000u) << "Eastmark";
}

// ---- Textures ----

TEST_F(RenderHostTest, TexturePathIsTakenFromTheInputFilesFolder) {
  fs::create_directory(folder.path / "images");
  // One flat colour all over, so the pixel read back does not depend on how the texture is laid on
  // the square or filtered.
  qvl::test::savePng(PngImage(4, 4, qvl::Color(0, 200, 0).packed()),
                     (folder.path / "images/green.png").string());
  const RunResult run =
      render(R"J({"nodes": [{"id": 1, "viewColor": "#ffffff", "viewTexture": "images/green.png",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J",
             {"--size", "50x50"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The node's own colour is white, so green here can only come from the texture; a texture that
  // was left out would show as 255,255,255,255.
  EXPECT_EQ(pixel(output(), 25, 25), "0,200,0,255");
}

// An unreadable texture is a warning and not a failure: the status stays 0, and the node shows its
// viewColor, #ff8000, which is 255,128,0.
TEST_F(RenderHostTest, MissingTextureWarnsAndDrawsTheNodeUntextured) {
  const RunResult run =
      render(R"J({"nodes": [{"id": 1, "viewColor": "#ff8000", "viewTexture": "nope.png",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J",
             {"--size", "50x50"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the start of the warning is compared. What follows is the reason, which this test leaves
  // open.
  EXPECT_NE(
      run.err.find("qvl-render: warning: in.json: node 1: texture \"nope.png\" cannot be read"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(pixel(output(), 25, 25), "255,128,0,255");
}

// The input in its own folder, doc/, beside a texture outside it; each case
// names a texture one way and says what the render makes of it.
class TextureRootTest : public RenderHostTest {
protected:
  // The folder's two flat images tell by colour which file was read: green secret.png lies outside
  // doc/, blue.png inside. The links then give ways to reach them that the path's text does not
  // reveal.
  void SetUp() override {
    fs::create_directory(folder.path / "doc");
    fs::create_directory(folder.path / "doc/images");
    qvl::test::savePng(PngImage(4, 4, qvl::Color(0, 200, 0).packed()),
                       (folder.path / "secret.png").string());
    qvl::test::savePng(PngImage(4, 4, qvl::Color(0, 0, 200).packed()),
                       (folder.path / "doc/images/blue.png").string());
    // A relative link target is resolved from the folder that holds the link, so doc/link.png
    // leads to secret.png beside doc/, and inside-link.png stays within doc/.
    fs::create_symlink("../secret.png", folder.path / "doc/link.png");
    fs::create_symlink("images/blue.png", folder.path / "doc/inside-link.png");
    // A link to a folder, so "up/secret.png" leaves doc/ without a ".." in its text. A check on
    // the text of the path alone would let it through.
    fs::create_directory_symlink("..", folder.path / "doc/up");
    // Nobody ever writes to this FIFO, so a plain blocking open of it for reading would never
    // return and the test would hang.
    ASSERT_EQ(::mkfifo((folder.path / "doc/fifo.png").c_str(), 0600), 0);
  }
  // Works like render() but inside doc/, which makes doc/ the input's folder. The texture name
  // goes into the JSON text as it is, so it must not contain a quote or a backslash.
  RunResult renderTexture(const std::string& texture, const std::vector<std::string>& more = {}) {
    writeText(folder.path / "doc/in.json",
              R"J({"nodes": [{"id": 1, "viewColor": "#ffffff", "viewTexture": ")J" + texture +
                  R"J(", "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J");
    std::vector<std::string> arguments{"in.json", "-o", "out.png", "--size", "50x50"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runRender(arguments, folder.path / "doc");
  }
  // The middle of the 50 x 50 picture lies on the node: green or blue when a texture was drawn,
  // white, the node's own colour, when it was left out.
  std::string centre() {
    return pixel(PngImage::load((folder.path / "doc/out.png").string()), 25, 25);
  }
};

TEST_F(TextureRootTest, TexturesOutsideTheRootOrNotRegularFilesAreWarnedAboutAndLeftOut) {
  const std::string outside = "lies outside the texture folder";
  struct Case {
    std::string texture;
    std::vector<std::string> options;
    std::string warning; // "" when the texture is drawn
    std::string centre;
  };
  // Widens the allowed folder to the parent of doc/, so the same names that are refused without it
  // have to be drawn with it.
  const std::string root = "--texture-root=" + folder.path.string();
  const Case cases[] = {
      {"images/blue.png", {}, "", "0,0,200,255"},
      {"./images//../images/blue.png", {}, "", "0,0,200,255"},
      {"inside-link.png", {}, "", "0,0,200,255"},
      {"../secret.png", {}, outside, "255,255,255,255"},
      {(folder.path / "secret.png").string(), {}, outside, "255,255,255,255"},
      {"link.png", {}, outside, "255,255,255,255"},
      {"images/../../secret.png", {}, outside, "255,255,255,255"},
      {"up/secret.png", {}, outside, "255,255,255,255"},
      {"../secret.png", {root}, "", "0,200,0,255"},
      {"link.png", {root}, "", "0,200,0,255"},
      {"up/secret.png", {root}, "", "0,200,0,255"},
      // Opened without waiting for a writer, and refused.
      {"fifo.png", {}, "not a regular file", "255,255,255,255"},
  };
  // The cases share one folder, and each render replaces the last out.png. The status is therefore
  // asserted: after a failed run, centre() would read the picture of the case before.
  for (const Case& c : cases) {
    const RunResult run = renderTexture(c.texture, c.options);
    ASSERT_EQ(run.status, 0) << c.texture << ": " << run.err;
    // A case that draws its texture must leave standard error empty. Otherwise the message has to
    // name the node and the texture exactly as written in the input, and give the expected reason
    // somewhere after it.
    if (c.warning.empty())
      EXPECT_EQ(run.err, "") << c.texture;
    else
      EXPECT_TRUE(run.err.starts_with("qvl-render: warning: in.json: node 1: texture \"" +
                                      c.texture + "\" ") &&
                  run.err.find(c.warning) != std::string::npos)
          << c.texture << ": " << run.err;
    EXPECT_EQ(centre(), c.centre) << c.texture;
  }
}

// Standard input, for the scope, is a pipe whose writer stays open and
// silent, so that whoever reads it waits for ever; children inherit it.
class SilentPipeAsInput {
public:
  SilentPipeAsInput() {
    // The order matters: the old input is duplicated before dup2 replaces it. O_CLOEXEC keeps the
    // pipe's two original descriptors out of programs started from here, while descriptor 0 made
    // by dup2 does not carry that flag and is passed on.
    if (::pipe2(ends, O_CLOEXEC) != 0 || (saved = ::dup(0)) < 0 || ::dup2(ends[0], 0) < 0)
      throw std::runtime_error("cannot make standard input a pipe");
  }
  // Puts the old input back before closing, since saved is the only other handle on it; descriptor
  // 0 then keeps it open.
  ~SilentPipeAsInput() {
    ::dup2(saved, 0);
    // ends[1] is closed only here. While it is open, a reader of the pipe gets neither data nor an
    // end of file, which is the whole point of the class.
    for (const int fd : {saved, ends[0], ends[1]})
      ::close(fd);
  }
  // A copy would restore the input and close the same descriptors a second time, by then possibly
  // belonging to something else.
  SilentPipeAsInput(const SilentPipeAsInput&) = delete;
  SilentPipeAsInput& operator=(const SilentPipeAsInput&) = delete;

private:
  int ends[2] = {-1, -1};
  int saved = -1;
};

TEST_F(TextureRootTest, ATextureOnALivePipeIsRefusedWithoutWaiting) {
  // Has to exist before the renders start, as they take over descriptor 0 at that moment, and it
  // gives the real input back when the test ends.
  const SilentPipeAsInput input;
  // Both names lead to the program's own standard input. With the root set to "/" they lie inside
  // the texture folder, so the refusal has to come from what kind of file they are and not from
  // where they are.
  for (const std::string texture : {"/dev/stdin", "/proc/self/fd/0"}) {
    const RunResult run = renderTexture(texture, {"--texture-root=/"});
    ASSERT_EQ(run.status, 0) << texture << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("qvl-render: warning: in.json: node 1: texture \"" + texture +
                                    "\" cannot be read"))
        << texture << ": " << run.err;
    // Reaching this line at all is part of the test: a program that read the pipe would wait and
    // never return from renderTexture.
    EXPECT_EQ(centre(), "255,255,255,255") << texture;
  }
}

TEST_F(RenderHostTest, TextureTooLargeForTheReadersIsWarnedAboutAndLeftOut) {
  // 16385 pixels wide, one high: past the side any reader takes. Written
  // row by row by libpng from a small buffer.
  PngImage wide(16385, 1, qvl::Color(0, 200, 0).packed());
  qvl::test::savePng(wide, (folder.path / "wide.png").string());
  const RunResult run =
      render(R"J({"nodes": [{"id": 1, "viewColor": "#ffffff", "viewTexture": "wide.png",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J",
             {"--size", "50x50"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The message is matched in two pieces, the reader's opening and the measured size, so the limit
  // itself may change without breaking the test.
  EXPECT_NE(run.err.find("texture \"wide.png\" cannot be read (PNG image "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("is 16385 x 1 pixels, more than"), std::string::npos) << run.err;
  EXPECT_EQ(pixel(output(), 25, 25), "255,255,255,255");
}

// ---- Large inputs ----

TEST_F(RenderHostTest, HundredThousandNodesRender) {
  // The outline, size and border come once from "defaults", so each node needs only an id and a
  // position, and the text stays short for so many records.
  std::string text = R"J({"defaults": {"viewBorderWidth": 0, "viewSize": [1, 1, 1],
      "viewCoords": "((0,0,0), (1,0,0), (1,1,0), (0,1,0))"}, "nodes": [)J";
  // 316 * 316 is 99856 nodes, the largest full square below a hundred thousand.
  constexpr int kSide = 316;
  // Node i goes to column i % 316 and row i / 316, so node 317 sits at (1, 1). The comma is put
  // before each node but the first, since JSON allows none after the last.
  for (int i = 0; i < kSide * kSide; ++i)
    text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"viewLayout\":[" +
            std::to_string(i % kSide) + "," + std::to_string(i / kSide) + ",0]}";
  text += "]}";
  // The scene is 316 units wide and 347.6 with its margins, so 632 pixels give each node about
  // 1.8. The tiles cover (316 / 347.6) squared, about 83% of the picture, which leaves room above
  // the three quarters asked for below.
  const RunResult run = render(text, {"--size", "632x632"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PngImage image = output();
  // The squares tile the scene; only the margin stays white.
  EXPECT_GT(countNear(image, qvl::Color(70, 130, 180), 0), image.pixels.size() / 4 * 3 / 4);
}

// ---- Failures ----

// Rows print as their names.
using qvl::test::PrintTo;

// One run that has to fail. The messages are compared in full, so a change of wording in the
// program has to be made here as well.
struct FailureCase {
  const char* name;
  // An empty string is not the same as null: EmptyFile does write an in.json, of no bytes.
  const char* input; // written to in.json; null for none
  // When left empty in a row that has an input, these become "in.json -o out.png". A row that
  // gives arguments has to name the input itself if it wants it read.
  std::vector<std::string> arguments;
  // In this table 2 goes with a command line that is refused, and 1 with an input or a file that
  // is.
  int status;
  std::string message; // the whole of standard error
};

// Ends the message in the rows with status 2 and in no row with status 1, so a failing input does
// not send the user to the help text.
const char* const kUsageHint = "Try 'qvl-render --help'.\n";

// Positions are line:column, both from 1. In SyntaxError the third line's second comma is its 12th
// character, hence 3:12. Faults inside a record are placed at the record's opening brace, column
// 12 after {"nodes": [. Rows near a limit sit just past it: 1e39 fits a double but not a float,
// columns 50 to 100 need 101 of 100, 60.5 exceeds half of 120, and {"nodes": []} has 13 bytes
// against a limit of 12.
const FailureCase kFailures[] = {
    {"SyntaxError",
     "{\"nodes\": [\n  {\"id\": 1},\n  {\"id\": 2,,}\n]}",
     {},
     1,
     "qvl-render: in.json:3:12: syntax error: unexpected ','\n"},
    {"EmptyFile",
     "",
     {},
     1,
     "qvl-render: in.json:1:1: syntax error: the text holds no JSON value\n"},
    {"NotAnObject",
     "[]",
     {},
     1,
     "qvl-render: in.json:1:1: expected a JSON object at the top level, got an array\n"},
    {"NoNodes",
     "{}",
     {},
     1,
     "qvl-render: in.json:1:1: missing \"nodes\" array (expected node-link JSON or a GeoJSON "
     "FeatureCollection)\n"},
    {"NodesNotAnArray",
     "{\"nodes\": {}}",
     {},
     1,
     "qvl-render: in.json:1:8: \"nodes\" must be an array, got an object\n"},
    {"WrongType",
     "{\"nodes\": [\n {\"id\": \"a\", \"viewLayout\": \"here\"}]}",
     {},
     1,
     "qvl-render: in.json:2:2: node \"a\": \"viewLayout\": expected an array of 2 or 3 numbers, "
     "got a string\n"},
    {"ColourByteOutOfRange",
     "{\"nodes\": [{\"id\": \"a\", \"viewColor\": [0, 0, 256]}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node \"a\": \"viewColor\": colour byte 256 is outside 0 to 255\n"},
    {"NegativeColourByte",
     "{\"nodes\": [{\"id\": \"a\", \"viewColor\": [0, -1, 0, 0]}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node \"a\": \"viewColor\": colour byte -1 is outside 0 to 255\n"},
    {"ColourText",
     "{\"nodes\": [{\"id\": \"a\", \"viewBorderColor\": \"#12\"}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node \"a\": \"viewBorderColor\": colour text \"#12\" is not "
     "\"#rrggbb\" or \"#rrggbbaa\"\n"},
    {"NumberNotFinite",
     "{\"nodes\": [{\"id\": \"a\", \"viewSize\": [1, 1e400, 1]}]}",
     {},
     1,
     "qvl-render: in.json:1:40: syntax error: a number that is malformed or beyond a double's "
     "range\n"},
    {"NumberBeyondSinglePrecision",
     "{\"nodes\": [{\"id\": 3, \"viewLayout\": [1e39, 0]}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node 3: \"viewLayout\": component 0: 1e+39 is not a finite number "
     "in single precision\n"},
    {"OutlineTextNotFinite",
     "{\"nodes\": [{\"id\": 7, \"viewCoords\": \"((0,0,0), (inf,0,0), (1,1,0))\"}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node 7: \"viewCoords\": outline text \"((0,0,0), (inf,0,0), "
     "(1,1,0))\" does not parse as \"((x,y,z), ...)\" with finite numbers\n"},
    {"OutlineTextDoesNotParse",
     "{\"nodes\": [{\"id\": 7, \"viewCoords\": \"((0,0,0), (1,0,0)\"}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node 7: \"viewCoords\": outline text \"((0,0,0), (1,0,0)\" does "
     "not parse as \"((x,y,z), ...)\" with finite numbers\n"},
    {"OutlinePointOfOneNumber",
     "{\"nodes\": [{\"id\": 7, \"viewCoords\": [[0, 0], [1]]}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node 7: \"viewCoords\": point 1: expected an array of 2 or 3 "
     "numbers, got an array of 1\n"},
    {"BadDefault",
     "{\"defaults\": {\"viewRotation\": \"90\"}, \"nodes\": []}",
     {},
     1,
     "qvl-render: in.json:1:11: defaults: \"viewRotation\": expected a number, got a string\n"},
    {"LinkToAnUnknownId",
     "{\"nodes\": [{\"id\": 1}, {\"id\": 2}],\n \"links\": [{\"source\": 1, \"target\": 2}, "
     "{\"source\": 2, \"target\": \"1\"}]}",
     {},
     1,
     "qvl-render: in.json:2:40: link #1: \"target\" \"1\" names no node\n"},
    {"LinkWithoutSource",
     "{\"nodes\": [{\"id\": 1}], \"links\": [{\"target\": 1}]}",
     {},
     1,
     "qvl-render: in.json:1:34: link #0: missing \"source\"\n"},
    {"DuplicateId",
     "{\"nodes\": [{\"id\": 1}, {\"id\": 2}, {\"id\": 1}]}",
     {},
     1,
     "qvl-render: in.json:1:34: node 1: duplicate id\n"},
    {"IdOfAnotherType",
     "{\"nodes\": [{\"id\": [1]}]}",
     {},
     1,
     "qvl-render: in.json:1:12: node #0: \"id\" must be a string or a number, got an array\n"},
    {"GeoJsonRingTooShort",
     "{\"type\": \"FeatureCollection\", \"features\": [\n {\"type\": \"Feature\", \"properties\": "
     "{}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[0,0],[1,0],[0,0]]]}}]}",
     {},
     1,
     "qvl-render: in.json:2:2: feature 0: \"geometry\": ring 0: a ring needs at least 4 positions, "
     "got 3\n"},
    {"GeoJsonRingNotClosed",
     "{\"type\": \"FeatureCollection\", \"features\": [\n {\"type\": \"Feature\", \"properties\": "
     "{}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[0,0],[1,0],[1,1],[0,1]]]}}]}",
     {},
     1,
     "qvl-render: in.json:2:2: feature 0: \"geometry\": ring 0: the ring is not closed: its last "
     "position differs from its first\n"},
    {"GeoJsonPositionNotANumber",
     "{\"type\": \"FeatureCollection\", \"features\": [\n {\"type\": \"Feature\", \"properties\": "
     "{}, \"geometry\": {\"type\": \"MultiPolygon\", \"coordinates\": "
     "[[[[0,0],[1,0],[1,1],[0,0]]], [[[0,0],[1,\"x\"],[1,1],[0,0]]]]}}]}",
     {},
     1,
     "qvl-render: in.json:2:2: feature 0: \"geometry\": polygon 1: ring 0: position 1: expected a "
     "number, got a string\n"},
    {"GeoJsonGeometryWithoutCoordinates",
     "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"geometry\": "
     "{\"type\": \"Polygon\"}}]}",
     {},
     1,
     "qvl-render: in.json:1:44: feature 0: \"geometry\": a Polygon needs a \"coordinates\" "
     "array\n"},
    {"GeoJsonBadFill",
     "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": "
     "{\"fill\": \"blue\"}, \"geometry\": null}]}",
     {},
     1,
     "qvl-render: in.json:1:44: feature 0: \"fill\": colour text \"blue\" is not \"#rrggbb\" or "
     "\"#rrggbbaa\"\n"},
    {"GeoJsonWithoutFeatures",
     "{\"type\": \"FeatureCollection\"}",
     {},
     1,
     "qvl-render: in.json:1:1: a FeatureCollection needs a \"features\" array\n"},
    {"MissingInput",
     nullptr,
     {"absent.json"},
     1,
     "qvl-render: absent.json: cannot read: No such file or directory\n"},
    {"InputIsAFolder", nullptr, {"."}, 1, "qvl-render: .: cannot read: Is a directory\n"},
    {"UnwritableOutput",
     "{\"nodes\": []}",
     {"in.json", "-o", "no-such-folder/out.png"},
     1,
     "qvl-render: cannot write no-such-folder/out.png: No such file or directory\n"},
    // The output is checked before the input is read: these inputs are not
    // even JSON.
    {"OutputIsADevice",
     "{",
     {"in.json", "-o", "/dev/null"},
     1,
     "qvl-render: cannot write /dev/null: it is a device, not a regular file\n"},
    {"OutputIsAFolder",
     "{",
     {"in.json", "-o", "."},
     1,
     "qvl-render: cannot write .: it is a folder, not a regular file\n"},
    {"OutputIsTheInput",
     "{",
     {"in.json", "-o", "./in.json", "--format", "png"},
     1,
     "qvl-render: cannot write ./in.json: it is the input file\n"},
    {"OutputInAMissingFolderBeforeTheInputIsRead",
     "{",
     {"in.json", "-o", "no-such-folder/out.png"},
     1,
     "qvl-render: cannot write no-such-folder/out.png: No such file or directory\n"},
    {"CompressionByNumber",
     nullptr,
     {"--compression", "9"},
     2,
     std::string("qvl-render: --compression takes \"fast\" or \"small\", not \"9\"\n") +
         kUsageHint},
    {"SizeOfZero",
     nullptr,
     {"--size", "0x10"},
     2,
     std::string("qvl-render: --size takes WxH, both between 1 and 65535, not \"0x10\"\n") +
         kUsageHint},
    {"SizeWithoutHeight",
     nullptr,
     {"--size=10"},
     2,
     std::string("qvl-render: --size takes WxH, both between 1 and 65535, not \"10\"\n") +
         kUsageHint},
    {"SizeBeyondTheLargest",
     nullptr,
     {"--size", "65536x10"},
     2,
     std::string("qvl-render: --size takes WxH, both between 1 and 65535, not \"65536x10\"\n") +
         kUsageHint},
    {"RegionOutsideThePicture",
     nullptr,
     {"--size", "100x80", "--region", "50,40,51,10"},
     2,
     std::string("qvl-render: --region 50,40,51,10 reaches outside the 100x80 picture\n") +
         kUsageHint},
    {"RegionWithoutHeight",
     nullptr,
     {"--region=0,0,10"},
     2,
     std::string("qvl-render: --region takes X,Y,W,H in pixels (W and H at least 1), not "
                 "\"0,0,10\"\n") +
         kUsageHint},
    {"RegionOfAVectorPicture",
     nullptr,
     {"-o", "out.svg", "--region", "0,0,10,10"},
     2,
     std::string("qvl-render: --region is for PNG output only\n") + kUsageHint},
    {"RegionOfNoWidth",
     nullptr,
     {"--region", "0,0,0,10"},
     2,
     std::string("qvl-render: --region takes X,Y,W,H in pixels (W and H at least 1), not "
                 "\"0,0,0,10\"\n") +
         kUsageHint},
    {"LabelPropertyEmpty",
     nullptr,
     {"--label-property="},
     2,
     std::string("qvl-render: --label-property takes an attribute name, not an empty one\n") +
         kUsageHint},
    {"LabelPropertyOfAnArray",
     "{\"nodes\": [{\"name\": [1]}]}",
     {"in.json", "-o", "out.png", "--label-property", "name"},
     1,
     "qvl-render: in.json:1:12: node #0: \"name\": expected a string or a number for the label, "
     "got an array\n"},
    {"SizePropertyOfAString",
     R"J({"nodes": [{"id": "a", "degree": "3"}]})J",
     {"in.json", "-o", "out.png", "--size-property", "degree"},
     1,
     "qvl-render: in.json:1:12: node \"a\": \"degree\": expected a number for the size, got a "
     "string\n"},
    {"SizePropertyBelowZero",
     R"J({"nodes": [{"id": "a", "degree": -1}]})J",
     {"in.json", "-o", "out.png", "--size-property", "degree"},
     1,
     "qvl-render: in.json:1:12: node \"a\": \"degree\": expected a number from 0 up for the size, "
     "got -1\n"},
    {"WidthPropertyOfAnArray",
     R"J({"nodes": [{"id": 1}], "links": [{"source": 1, "target": 1, "weight": [2]}]})J",
     {"in.json", "-o", "out.png", "--width-property", "weight"},
     1,
     "qvl-render: in.json:1:34: link #0: \"weight\": expected a number for the width, got an "
     "array\n"},
    {"OverlapModeUnknown",
     nullptr,
     {"--overlap", "avoid"},
     2,
     std::string("qvl-render: --overlap takes auto, true, false, prism, prismN, scale, scalexy, "
                 "voronoi, compress, vpsc, ipsep, ortho, orthoxy, orthoyx, portho, porthoxy or "
                 "porthoyx, not \"avoid\"\n") +
         kUsageHint},
    {"LegendInTheMiddle",
     nullptr,
     {"--legend", "centre"},
     2,
     std::string("qvl-render: --legend takes none, auto, top-left, top-right, bottom-left or "
                 "bottom-right, not \"centre\"\n") +
         kUsageHint},
    {"NodeSizeOfZero",
     nullptr,
     {"--node-size", "0"},
     2,
     std::string("qvl-render: --node-size takes pixels from 1 to 32767, not \"0\"\n") + kUsageHint},
    {"NodeSizeInWords",
     nullptr,
     {"--node-size", "big"},
     2,
     std::string("qvl-render: --node-size takes pixels from 1 to 32767, not \"big\"\n") +
         kUsageHint},
    {"NodeSizeOverHalfThePicture",
     nullptr,
     {"--node-size", "60.5", "--size", "300x120"},
     2,
     std::string("qvl-render: --node-size 60.5 is more than half the picture's shorter side (120 "
                 "px)\n") +
         kUsageHint},
    {"BackgroundByName",
     nullptr,
     {"--background", "red"},
     2,
     std::string("qvl-render: --background takes \"#rrggbb\" or \"#rrggbbaa\", not \"red\"\n") +
         kUsageHint},
    {"LabelHaloByName",
     nullptr,
     {"--label-halo", "white"},
     2,
     std::string("qvl-render: --label-halo takes none, auto, \"#rrggbb\" or \"#rrggbbaa\", not "
                 "\"white\"\n") +
         kUsageHint},
    {"LabelsOfAnUnknownMode",
     nullptr,
     {"--labels", "some"},
     2,
     std::string("qvl-render: --labels takes all, clear, inside or none, not \"some\"\n") +
         kUsageHint},
    {"UnknownOption",
     nullptr,
     {"--frobnicate"},
     2,
     std::string("qvl-render: unknown option --frobnicate\n") + kUsageHint},
    {"TwoInputs",
     nullptr,
     {"a.json", "b.json"},
     2,
     std::string("qvl-render: more than one input file: a.json and b.json\n") + kUsageHint},
    {"OutputOfAnUnknownExtension",
     nullptr,
     {"-o", "map.jpg"},
     2,
     std::string("qvl-render: cannot tell the format of map.jpg by its extension: use .png, .svg "
                 "or .pdf, or --format png|svg|pdf\n") +
         kUsageHint},
    {"MaxInputOfNoBytes",
     nullptr,
     {"--max-input", "0"},
     2,
     std::string("qvl-render: --max-input takes a byte count from 1 to 4G (K, M and G are powers "
                 "of 1024), not \"0\"\n") +
         kUsageHint},
    {"MaxInputBeyondWhatIsRead",
     nullptr,
     {"--max-input=5G"},
     2,
     std::string("qvl-render: --max-input takes a byte count from 1 to 4G (K, M and G are powers "
                 "of 1024), not \"5G\"\n") +
         kUsageHint},
    {"InputLargerThanMaxInput",
     "{\"nodes\": []}",
     {"in.json", "-o", "out.png", "--max-input", "12"},
     1,
     "qvl-render: in.json: cannot read: its 13 bytes are more than --max-input's 12\n"},
    {"UnknownOptionWithTerminalEscapes",
     nullptr,
     {"--\x1b[2Jclear"},
     2,
     std::string("qvl-render: unknown option --\\x1b[2Jclear\n") + kUsageHint},
    {"InputFormatOfAnUnknownName",
     nullptr,
     {"--input-format", "xml"},
     2,
     std::string("qvl-render: --input-format takes json, dot, graphml, gexf, gml, csv or tsv, not "
                 "\"xml\"\n") +
         kUsageHint},
    {"InputFormatWinsOverTheExtension",
     "{\"nodes\": []}",
     {"in.json", "-o", "out.png", "--input-format", "gml"},
     1,
     "qvl-render: in.json:1:1: a byte that begins no GML token: \"{\"\n"},
    {"EdgeListWithoutATargetColumn",
     "source,dest\na,b\n",
     {"in.json", "-o", "out.png", "--input-format=csv"},
     1,
     "qvl-render: in.json:1:1: the header names no \"target\" column\n"},
    {"NodeTableForAnInputThatIsNoEdgeList",
     "{\"nodes\": []}",
     {"in.json", "-o", "out.png", "--nodes", "nodes.csv"},
     2,
     std::string("qvl-render: --nodes nodes.csv: in.json is read as json, not as an edge list "
                 "(csv, tsv), which alone takes a node table\n") +
         kUsageHint},
    {"OutputWithoutValue",
     nullptr,
     {"-o"},
     2,
     std::string("qvl-render: -o needs a value\n") + kUsageHint},
};

// Needs no shared fixture: the test body makes its own folder, because it has to know exactly
// which files were there before the run.
class RenderFailureTest : public testing::TestWithParam<FailureCase> {};

// Runs one row and compares status, standard error, standard output and the folder. These are
// EXPECT checks, so a failing row shows all of its differences at once.
TEST_P(RenderFailureTest, SaysWhatAndWhereAndLeavesNoFile) {
  const FailureCase& failure = GetParam();
  TemporaryFolder folder;
  // The names expected afterwards. It stays empty for the rows without an input, so even a
  // temporary file left behind makes the comparison fail.
  std::set<std::string> before;
  std::vector<std::string> arguments = failure.arguments;
  if (failure.input != nullptr) {
    writeText(folder.path / "in.json", failure.input);
    before.insert("in.json");
    // Applies only when in.json was written. A row with a null input runs with just the arguments
    // it lists.
    if (arguments.empty())
      arguments = {"in.json", "-o", "out.png"};
  }
  const RunResult run = runRender(arguments, folder.path);
  EXPECT_EQ(run.status, failure.status);
  EXPECT_EQ(run.err, failure.message);
  // A successful render prints the output's path here, so a failed one must print nothing that a
  // script could take for a path.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder.names(), before) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFailureTest, testing::ValuesIn(kFailures),
                         qvl::test::RowName());

// A font FreeType opens that a PDF cannot embed: DejaVu Sans with its
// TrueType outlines' table renamed, as a CFF font has none.
std::string fontWithoutOutlines() {
  // The edit is made on a copy in memory; the font file itself is only read.
  std::string font = readText(qvl::render::defaultFontFile());
  // An sfnt font file stores its number of tables as two bytes, high byte first, at offset 4. The
  // casts to uint8_t are needed because char may be signed, and a byte from 0x80 up would
  // otherwise spread its sign over the result.
  const auto tables = (unsigned(uint8_t(font[4])) << 8) | uint8_t(font[5]);
  // The table directory starts at byte 12 with 16 bytes for each table, the first four being its
  // tag; the record for i = 2 starts at byte 44. The new tag is as long as the old one, so no
  // offset in the file moves.
  for (unsigned i = 0; i < tables; ++i)
    if (font.compare(12 + 16 * i, 4, "glyf") == 0)
      font.replace(12 + 16 * i, 4, "glyx");
  return font;
}

// Each of these is refused before the input, which is cut short, is read:
// the message is the check's, not the input's syntax error.
struct EarlyCheckCase {
  const char* name;
  // Put after "in.json", which the test always gives first.
  std::vector<std::string> arguments;
  std::string message;
};

// All of these end with status 1, and none has the usage hint: the command line is well formed,
// but a font or folder it names cannot be used. The row that gives in.json as the texture folder
// relies on that file existing, as it expects "Not a directory" and not a missing file.
const EarlyCheckCase kEarlyChecks[] = {
    {"FontAPdfCannotEmbed",
     {"-o", "out.pdf", "--font", "outlineless.ttf"},
     "qvl-render: outlineless.ttf: cannot be embedded in a PDF (it has no TrueType outlines)\n"},
    {"MissingPluginFolder",
     {"-o", "out.svg", "--plugins", "no-such-folder"},
     "qvl-render: cannot read the plug-in folder no-such-folder: No such file or directory\n"},
    {"MissingTextureFolder",
     {"-o", "out.svg", "--texture-root", "no-such-folder"},
     "qvl-render: --texture-root no-such-folder: cannot open the folder: No such file or "
     "directory\n"},
    {"TextureFolderThatIsAFile",
     {"-o", "out.svg", "--texture-root", "in.json"},
     "qvl-render: --texture-root in.json: cannot open the folder: Not a directory\n"},
    {"PluginFolderWithTerminalEscapes",
     {"-o", "out.svg", "--plugins", "\x1b]0;owned\x07"},
     "qvl-render: cannot read the plug-in folder \\x1b]0;owned\\x07: No such file or "
     "directory\n"},
};

class EarlyCheckTest : public testing::TestWithParam<EarlyCheckCase> {};

TEST_P(EarlyCheckTest, RefusesBeforeTheInputIsRead) {
  const EarlyCheckCase& c = GetParam();
  TemporaryFolder folder;
  // The array and the object are never closed. If the program parsed the input first, its syntax
  // error would appear in place of the expected message.
  writeText(folder.path / "in.json", "{\"nodes\": [");
  // Written for each row, though only the PDF row uses it, so that the list of files expected at
  // the end is the same for all.
  writeText(folder.path / "outlineless.ttf", fontWithoutOutlines());
  std::vector<std::string> arguments{"in.json"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const RunResult run = runRender(arguments, folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.message);
  // Neither the output nor a temporary for it may be left after the refusal.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "outlineless.ttf"}));
}

INSTANTIATE_TEST_SUITE_P(Render, EarlyCheckTest, testing::ValuesIn(kEarlyChecks),
                         qvl::test::RowName());

TEST_F(RenderHostTest, ATexturePathWithTerminalEscapesIsWarnedAboutEscaped) {
  const RunResult run =
      render(R"J({"nodes": [{"id": 1, "viewTexture": "\u001b[2J\u001b[31mred\u009b1m.png",
      "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]}]})J",
             {"--size", "20x20"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("texture \"\\x1b[2J\\x1b[31mred\\xc2\\x9b1m.png\" cannot be read"),
            std::string::npos)
      << run.err;
  // Newline is the one control byte allowed. The cast matters: where char is signed, bytes from
  // 0x80 up are negative and would fail the comparison with 0x20 although they are permitted here.
  for (const char c : run.err)
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "byte " << int(c) << " reaches the terminal";
  // Needed besides the loop, which looks at single bytes: C2 and 9B are both above 0x20 and would
  // pass it.
  EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << "no C1 control either";
}

TEST_F(RenderHostTest, AnInputNameWithTerminalEscapesIsNamedEscaped) {
  // Here the escape comes from the command line and not from the JSON text, so another source of
  // names goes through the same escaping.
  const RunResult run = runRender({"\x1b[2Jgone.json", "-o", "out.png"}, folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: \\x1b[2Jgone.json: cannot read: No such file or directory\n");
}

TEST_F(RenderHostTest, PluginFolderWithoutTheGlyphFails) {
  // The folder exists but is empty, which is a different failure from a folder that cannot be
  // read: the program gets as far as looking for the glyph it needs.
  fs::create_directory(folder.path / "plugins");
  const RunResult run = render("{\"nodes\": []}", {"--plugins", "plugins"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: no plug-in module in plugins registers \"2D - Polygon\"\n");
  EXPECT_FALSE(fs::exists(folder.path / "out.png"));
}

TEST_F(RenderHostTest, FailureKeepsAnEarlierOutputAndSuccessReplacesIt) {
  // Not a PNG at all, so any write by the failing run would change it. The duplicate id in the
  // next line is what makes that run fail.
  writeText(folder.path / "out.png", "earlier");
  EXPECT_EQ(render("{\"nodes\": [{\"id\": 1}, {\"id\": 1}]}").status, 1);
  EXPECT_EQ(readText(folder.path / "out.png"), "earlier");
  ASSERT_EQ(render(kTwoNodes, {"--size", "20x20"}).status, 0);
  EXPECT_EQ(output().width, 20u);
  // Holds after one failed and one successful run, so neither may leave its temporary file behind.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "out.png"}));
}

TEST_F(RenderHostTest, StandardOutputCarriesThePngAndNothingElse) {
  // This render to a file gives the picture that the streamed one is compared with.
  ASSERT_EQ(render(kTwoNodes, {"--size", "60x40"}).status, 0);
  const PngImage file = output();
  writeText(folder.path / "in.json", kTwoNodes);
  // With "-" as the output, the PNG bytes go to standard output. The path that is printed there
  // after a render to a file must not appear, and standard error has to be empty as well.
  const RunResult run = runRender({"in.json", "-o", "-", "--size", "60x40"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A second folder, so that saving the captured bytes does not add a file to the one whose
  // contents are checked at the end.
  TemporaryFolder streamed;
  writeText(streamed.path / "stdout.png", run.out);
  const PngImage image = PngImage::load((streamed.path / "stdout.png").string());
  EXPECT_EQ(image.width, 60u);
  // Compared inside EXPECT_TRUE so that a difference does not make gtest print thousands of bytes.
  EXPECT_TRUE(image.pixels == file.pixels);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", "out.png"}));
}

TEST_F(RenderHostTest, BothCompressionsGiveThePixelsAndSmallTheSmallerFile) {
  ASSERT_EQ(render(kTwoNodes, {"--size", "300x300", "--compression", "fast"}).status, 0);
  const PngImage fast = output();
  // Taken now because the second render replaces the same file.
  const std::uintmax_t fastSize = fs::file_size(folder.path / "out.png");
  // This run uses the "--name=value" spelling and the one before the two-word form, so both ways
  // of giving the value are covered.
  ASSERT_EQ(render(kTwoNodes, {"--size", "300x300", "--compression=small"}).status, 0);
  EXPECT_TRUE(output().pixels == fast.pixels);
  EXPECT_LT(fs::file_size(folder.path / "out.png"), fastSize);
}

TEST_F(RenderHostTest, AnExistingOutputKeepsItsPermissions) {
  writeText(folder.path / "out.png", "earlier");
  // Read and write for the owner only, mode 0600. Files are commonly created with wider
  // permissions, so an output swapped in from a new file would show a different mode unless the
  // old one is carried over.
  fs::permissions(folder.path / "out.png", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(render(kTwoNodes, {"--size", "20x20"}).status, 0);
  EXPECT_EQ(fs::status(folder.path / "out.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(output().width, 20u);
}

// Stopped while it waits for its input (a FIFO that nobody writes), after
// it has made the output's temporary: the signal ends the program and takes
// the temporary with it.
TEST_F(RenderHostTest, TerminatedRenderLeavesNoTemporary) {
  // Opening a FIFO for reading blocks until someone opens it for writing, which holds the program
  // at a known point for as long as the test needs.
  ASSERT_EQ(mkfifo((folder.path / "in.json").c_str(), 0600), 0);
  // The test forks by itself and does not use runRender because it needs the process id while the
  // program is still running, to send it a signal.
  const pid_t child = fork();
  if (child == 0) {
    // The child's two output streams go to /dev/null, so nothing it prints mixes with the test's
    // own report.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0 || chdir(folder.path.c_str()) != 0)
      _exit(127);
    execl(QVL_RENDER_EXECUTABLE, QVL_RENDER_EXECUTABLE, "in.json", "-o", "out.png", nullptr);
    // Reached only if execl fails. _exit skips the destructors and exit handlers of the copied
    // test process, which would otherwise delete the parent's temporary folder or flush its
    // buffers twice. The parent then sees a normal exit with 127, and the check for death by
    // signal fails.
    _exit(127);
  }
  bool temporaryMade = false;
  // Looks up to 1000 times with 10 ms between, 10 seconds at most, and stops as soon as the
  // temporary appears. A signal sent before that would prove nothing about its removal.
  for (int wait = 0; wait < 1000 && !temporaryMade; ++wait) {
    for (const std::string& name : folder.names())
      temporaryMade = temporaryMade || name.starts_with("out.png.tmp-");
    usleep(10000);
  }
  // Sent even when no temporary was seen, and before any assertion can leave the test: the child
  // would otherwise stay blocked on the FIFO and waitpid would never return.
  kill(child, SIGTERM);
  int status = 0;
  // Waiting for the child to end also makes sure that its clean-up is over before the folder is
  // listed below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(temporaryMade) << "no temporary within 10 s";
  // The program has to die of the signal itself. One that caught SIGTERM, cleaned up and then
  // called exit would fail here, whatever status it chose, since its parent could not tell that it
  // was terminated.
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json"}));
}

TEST_F(RenderHostTest, HelpAndVersion) {
  RunResult run = runRender({"--help"}, folder.path);
  EXPECT_EQ(run.status, 0);
  // rfind with start position 0 can match only at the very beginning, so this tests a prefix; the
  // rest of the usage text is free to change.
  EXPECT_EQ(run.out.rfind("Usage: qvl-render [INPUT] [-o OUT.png]", 0), 0u) << run.out;
  // The line break is part of the expected text, so wrapping this list differently in the help has
  // to be followed here.
  EXPECT_NE(run.out.find("json (.json, .geojson), dot (.gv, .dot), graphml (.graphml),\n"
                         "gexf (.gexf), gml (.gml), csv (.csv), tsv (.tsv)."),
            std::string::npos)
      << "the input formats are listed";
  run = runRender({"--version"}, folder.path);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "qvl-render 5.0.0\n");
  // Neither option may start a render, though a run without an input file would otherwise draw the
  // built-in graph.
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(RenderHostTest, OutputDefaultsToTheInputsName) {
  fs::create_directory(folder.path / "maps");
  writeText(folder.path / "maps/world.geojson", kMap);
  // No -o is given. The output's name is the input's without its folder and with the extension
  // replaced: maps/world.geojson becomes world.png, and it is not placed beside the input in
  // maps/.
  const RunResult run = runRender({"maps/world.geojson", "--size", "30x10"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder.path / "world.png")) << "in the current folder";
}

} // namespace
