// SPDX-License-Identifier: Apache-2.0
// Labels in qvl-render's pictures: the report line, the modes of --labels,
// label colour and size, fonts that cannot be used, and text that is not
// UTF-8.
#include "support/Polylabel.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include "ViewFit.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests below rely on this example yielding 26 labels.
const fs::path HOUSEHOLDS = fs::path(QVL_EXAMPLES_DATA_DIR) / "households.json";

class LabelLayerTest : public testing::Test {
protected:
  // Runs in the test's own folder, so relative names in the arguments resolve there. The size is
  // fixed at 500x500 because tests below turn scene units into pixels with that number.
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
  // EXPECT, since a function with a result cannot use ASSERT; the early return below then keeps
  // the npos offset out of the parsing.
  EXPECT_NE(start, std::string::npos) << err;
  Counts counts;
  if (start == std::string::npos)
    return counts;
  // The first newline after the report must be the final character, so both a further line and a
  // missing newline fail.
  EXPECT_EQ(err.find('\n', start), err.size() - 1) << "the last line: " << err;
  char tail[64] = {};
  // sscanf does not report whether literal text after its last conversion matched. Ending in %1s,
  // which takes the final "t" of "out", makes the result 3 only if all the words before it matched
  // too.
  EXPECT_EQ(std::sscanf(err.c_str() + start + prefix.size(), "%zu placed, %zu left ou%1s",
                        &counts.placed, &counts.leftOut, tail),
            3)
      << err;
  return counts;
}

// Pixels whose red channel exceeds green and blue by more than 100.
std::size_t reddish(const qvl::PngImage& image) {
  // Four bytes a pixel. White and grey have equal channels and do not count; a blended edge pixel
  // such as (255, 150, 150) still does, while (255, 160, 160) does not.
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
  // Whatever the mode, placed and left out must add up to the same total: a label may be dropped
  // but not silently.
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
  // Switching labels off must give the same bytes as never asking for them. The next check shows
  // that labels do change the picture, so this equality means something.
  EXPECT_EQ(readText(folder.path / "none.png"), readText(folder.path / "unlabelled.png"));
  EXPECT_NE(readText(folder.path / "all.png"), readText(folder.path / "none.png"));
}

TEST_F(LabelLayerTest, LabelsTakeTheirColourAndSize) {
  // Only the font size varies. Node and border are white, so the red pixels can come from the
  // label alone.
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
  // Without this floor, a small picture with no red at all would let the ratio below pass on a
  // single red pixel.
  EXPECT_GT(small, 20u) << "the label is red";
  EXPECT_GT(large, small * 5) << "three times the size, about nine times the ink";
}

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
  // Offsets from the scene's centre. Image rows grow downwards, so node a, 5 units above the
  // centre, lies at about (81, 194) and node b at about (419, 306).
  const double centres[2][2] = {{250 - 15 * pixelsPerUnit, middleY - 5 * pixelsPerUnit},
                                {250 + 15 * pixelsPerUnit, middleY + 5 * pixelsPerUnit}};
  for (const auto& centre : centres) {
    double sumX = 0, sumY = 0, count = 0;
    for (std::size_t y = 0; y < image.height; ++y)
      for (std::size_t x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
        // The two centres are about 337 pixels apart, so a window of 60 to each side holds the ink
        // of one label only.
        if (std::abs(double(x) - centre[0]) < 60 && p[0] > p[1] + 100) {
          sumX += x;
          sumY += y;
          ++count;
        }
      }
    // Also keeps the averages below from dividing by zero.
    ASSERT_GT(count, 20) << "a red label near x = " << centre[0];
    EXPECT_NEAR(sumX / count, centre[0], 3);
    EXPECT_NEAR(sumY / count, centre[1], 4);
  }
}

// A map's label sits at the pole of its polygon less its holes, as shapely's
// polylabel finds it: the zero-width bridge that carries the hole, which runs
// left through that pole, is no edge to keep away from.
TEST_F(LabelLayerTest, ALabelOfAPolygonWithAHoleSitsAtThePoleOfItsRings) {
  // The widest free circle has radius 3, half the height, and fits only at (3, 3), where it
  // touches the left, top and bottom sides and the hole's edge at x = 6. A label centred on the
  // whole rectangle would sit at (5, 3) instead.
  const qvl::test::ShapelyPolygon rings = {{{0, 0}, {10, 0}, {10, 6}, {0, 6}},
                                           {{6, 2}, {7.8, 2}, {7.8, 4}, {6, 4}}};
  std::string coordinates;
  for (const auto& ring : rings) {
    coordinates += coordinates.empty() ? "[" : ", [";
    // Runs one step past the end and wraps round, which repeats the first corner: GeoJSON rings
    // must be closed, so four corners are written as five points.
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
  // Averages the dark pixels. Fill and stroke are white, so the polygon adds none of its own.
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      if (image.pixels[(y * image.width + x) * 4] < 128) {
        sumX += double(x);
        sumY += double(y);
        ++count;
      }
  ASSERT_GT(count, 10) << "the label's ink";

  const qvl::test::ShapelyPole pole = qvl::test::shapelyPoles({rings}, 1e-3)[0];
  // Rebuilds the view with the renderer's own fitting function. The extent must be that of the
  // outer ring and the 500s must match the size given in render(), or the pole would map to the
  // wrong pixel.
  qvl::render::Extent extent;
  extent.include(0, 0);
  extent.include(10, 6);
  const qvl::render::ViewBox view = qvl::render::fitView(extent, 500, 500);
  const double pixelsPerUnit = 500 / (view.right - view.left);
  const double poleX = (pole.x - view.left) * pixelsPerUnit;
  // Measured down from the top edge, as image rows grow downwards while y in the scene grows
  // upwards.
  const double poleY = (view.top - pole.y) * pixelsPerUnit;
  const double tolerance = 0.02 * 10 * pixelsPerUnit; // 2% of the polygon's width
  EXPECT_LE(std::hypot(sumX / count - poleX, sumY / count - poleY), tolerance)
      << "ink at (" << sumX / count << ", " << sumY / count << "), shapely's pole at (" << poleX
      << ", " << poleY << ")";
}

// The font is checked before the input is read: its error comes first, even
// for an input that would fail, or take long to lay out.
TEST_F(LabelLayerTest, AFontThatCannotBeReadIsOneLineErrorBeforeReading) {
  writeText(folder.path / "not-a-font.ttf", "plain text");
  fs::create_directory(folder.path / "folder.ttf");
  // Cut off in the middle of the array, this input would fail by itself; seeing the font's error
  // instead proves the order of the checks.
  writeText(folder.path / "broken.json", "{\"nodes\": [");
  for (const std::string font : {"missing.ttf", "not-a-font.ttf", "folder.ttf"})
    for (const std::string& input : {HOUSEHOLDS.string(), std::string("broken.json")}) {
      SCOPED_TRACE(font + " with " + input);
      const RunResult run = render({input, "--label-property", "name", "--font", font});
      EXPECT_EQ(run.status, 1);
      // rfind from position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(run.err.rfind("qvl-render: " + font + ": cannot be read as a font (", 0), 0u)
          << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      // Without -o the picture is named after the input's stem, so this is the file that a run
      // going too far would leave behind.
      EXPECT_FALSE(fs::exists(folder.path / (fs::path(input).stem().string() + ".png")));
    }
}

// The error names the record by its id, or by its index when it has none.
TEST_F(LabelLayerTest, ALabelThatIsNotUtf8IsOneLineErrorNamingItsNode) {
  // The column is where the text stops being UTF-8. The byte ff can never occur in it, so the
  // first row points at that byte, column 40. c3 and e9 open longer sequences, so the fault shows
  // at the byte after them, the closing quote, in columns 39 and 89. The last row has no geometry,
  // yet its label is still checked.
  const struct {
    std::string file, text, labelProperty, prefix;
  } rows[] = {
      {"bad.json", "{\"nodes\": [{\"id\": \"a\", \"viewLabel\": \"ab\xff\"}], \"links\": []}", "",
       "bad.json:1:40: node \"a\": "},
      {"d3.json",
       "{\"nodes\": [{\"name\": \"x\"}, {\"name\": \"y\xc3\", \"group\": 1}], \"links\": []}",
       "name", "d3.json:1:39: node #1: "},
      {"map.geojson",
       "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": "
       "{\"name\": \"\xe9\"}, \"geometry\": null}]}",
       "name", "map.geojson:1:89: feature 0: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    writeText(folder.path / row.file, row.text);
    std::vector<std::string> arguments = {row.file};
    // The first row carries its label in viewLabel, so it runs without the option; the other two
    // take theirs from name.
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
