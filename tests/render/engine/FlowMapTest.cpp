// SPDX-License-Identifier: Apache-2.0
// Flow maps: a GeoJSON FeatureCollection's "links", naming features by "id"
// or by a property, drawn as edges between the features' nearest parts,
// ending on their outlines, with arrowheads when the collection is directed.
// Judged on the picture: where the link's colour lies against the regions'
// fills, found by their exact colours.
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Three invented regions: Westland, Eastmark in two parts (one beside
// Westland, one far above it) and Southmoor (known by its id) below it.
constexpr const char* FLOWS = R"({"type": "FeatureCollection", "directed": true,
 "features": [
  {"type": "Feature", "properties": {"name": "Westland", "fill": "#00aa00"},
   "geometry": {"type": "Polygon", "coordinates": [[[0,0],[10,0],[10,10],[0,10],[0,0]]]}},
  {"type": "Feature", "properties": {"name": "Eastmark", "fill": "#0000aa"},
   "geometry": {"type": "MultiPolygon", "coordinates": [
     [[[30,0],[40,0],[40,10],[30,10],[30,0]]],
     [[[30,60],[40,60],[40,70],[30,70],[30,60]]]]}},
  {"type": "Feature", "id": "south", "properties": {"name": "Southmoor", "fill": "#aaaa00"},
   "geometry": {"type": "Polygon", "coordinates": [[[0,-40],[10,-40],[10,-30],[0,-30],[0,-40]]]}}],
 "links": [
  {"source": "Westland", "target": "Eastmark", "viewColor": "#ff0000", "viewSize": 3},
  {"source": "south", "target": "Westland", "viewColor": "#ff00ff", "viewSize": 2}]})";

// The box of the pixels that pass a test.
struct Box {
  // The sides start inside out, left and top above any pixel index and right and bottom below 0,
  // so the first pixel that passes sets all four through min and max.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  // Columns start at 0, so right stays at -1 only while no pixel has passed.
  bool empty() const { return right < 0; }
};

// Both ends of the returned box are inclusive. Columns run over [fromX, toX) cut to the image's
// width, so the default toX means up to the right edge. The test gets red, green and blue; alpha
// is ignored.
template <typename Test>
Box boxOf(const qvl::PngImage& image, Test test, int fromX = 0, int toX = 1 << 30) {
  Box box;
  for (int y = 0; y < int(image.height); ++y)
    for (int x = fromX; x < std::min(int(image.width), toX); ++x) {
      // Four bytes a pixel, rows stored one after another: in an image 400 wide, (3, 2) starts at
      // byte (2 * 400 + 3) * 4 = 3212.
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
      if (test(p[0], p[1], p[2])) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  return box;
}

// Red pixels in column x.
int redInColumn(const qvl::PngImage& image, int x) {
  // The column must lie inside the image, since x is not checked here. The thresholds are those of
  // the red test used for the link's box, so a pixel counted here also lies in that box.
  int count = 0;
  for (unsigned y = 0; y < image.height; ++y) {
    const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
    count += p[0] > 200 && p[1] < 80 && p[2] < 80;
  }
  return count;
}

TEST(FlowMapTest, LinksJoinTheNearestPartsOnTheirOutlinesWithArrowheads) {
  const TemporaryFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the renderer reads it.
  std::ofstream(folder.path / "flows.geojson") << FLOWS;
  const RunResult run = runRender(
      {"flows.geojson", "-o", "flows.png", "--size", "400x400", "--labels", "none"}, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load((folder.path / "flows.png").string());
  // The inner lambda copies the wanted colour, because it outlives the call that made it. Exact
  // equality leaves out pixels blended at a region's edge, so these boxes hold pure fill only.
  const auto exactly = [](int r, int g, int b) {
    return [=](int pr, int pg, int pb) { return pr == r && pg == g && pb == b; };
  };
  const Box west = boxOf(image, exactly(0, 0xaa, 0));
  const Box south = boxOf(image, exactly(0xaa, 0xaa, 0));
  // Eastmark's part beside Westland: its blue right of Westland, in its rows.
  const Box eastNear = boxOf(image, exactly(0, 0, 0xaa), west.right + 1);
  const auto red = [](int r, int g, int b) { return r > 200 && g < 80 && b < 80; };
  const Box flow = boxOf(image, red);
  // This must stop the test before the sums below: an empty box has right at -1, and redInColumn
  // would then read outside the image.
  ASSERT_FALSE(west.empty() || south.empty() || eastNear.empty() || flow.empty());

  // Rows count from the top, so a link to the far part, at y = 60 to 70, would climb above
  // Westland's top at y = 10 and make flow.top smaller than west.top.
  EXPECT_GE(flow.top, west.top) << "the link runs to the part beside Westland, not the far one";
  EXPECT_LE(flow.bottom, west.bottom);
  EXPECT_NEAR(flow.left, west.right, 3) << "it leaves Westland at its outline";
  EXPECT_NEAR(flow.right, eastNear.left, 3) << "its arrowhead's tip touches Eastmark's outline";
  const int middle = (west.right + eastNear.left) / 2;
  // Four columns back from the tip the head must be at least twice as tall as the shaft halfway
  // across: for a shaft of 3 red pixels, 6 or more.
  EXPECT_GE(redInColumn(image, flow.right - 4), 2 * redInColumn(image, middle))
      << "an arrowhead, wider than the line, at the target";

  // The link by id: from Southmoor up to Westland, between their outlines.
  const auto magenta = [](int r, int g, int b) { return r > 200 && g < 80 && b > 200; };
  // Magenta needs blue above 200 and red needs it below 80, so no pixel counts for both links.
  const Box second = boxOf(image, magenta);
  ASSERT_FALSE(second.empty());
  // Southmoor is lower in the picture, so the link's largest row meets Southmoor's smallest, and
  // its smallest row meets Westland's largest.
  EXPECT_NEAR(second.bottom, south.top, 3);
  EXPECT_NEAR(second.top, west.bottom, 3);
  EXPECT_GE(second.left, west.left);
  EXPECT_LE(second.right, west.right);
}

// One bad document: links is the JSON array pasted in as the value of "links", and error is text
// that the renderer's error output must contain.
struct FlowFault {
  const char* name;
  std::string links;
  std::string error;
};

TEST(FlowMapTest, LinksNamingNoFeatureAreFaults) {
  const FlowFault rows[] = {
      {"NoSuchFeature", R"([{"source": "Westland", "target": "Atlantis"}])",
       "link #0: \"target\" \"Atlantis\" names no feature (by \"id\" or by \"name\")"},
      {"FeatureWithoutAPolygon", R"([{"source": "Westland", "target": "Point"}])",
       "link #0: \"target\" \"Point\" names a feature without a polygon"},
  };
  for (const FlowFault& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row keeps one row's files from affecting the next.
    const TemporaryFolder folder;
    std::ofstream(folder.path / "f.geojson") << R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "Westland"},
   "geometry": {"type": "Polygon", "coordinates": [[[0,0],[1,0],[1,1],[0,0]]]}},
  {"type": "Feature", "properties": {"name": "Point"},
   "geometry": {"type": "Point", "coordinates": [5, 5]}}],
 "links": )" << row.links << "}";
    const RunResult run = runRender({"f.geojson", "-o", "f.png"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
  }
}

// The same file is rendered twice, and only the options differ: the links' "AAA" and "BBB" match
// no name, but they do match the "iso" property.
TEST(FlowMapTest, LinkKeyNamesFeaturesByAnotherProperty) {
  const TemporaryFolder folder;
  std::ofstream(folder.path / "f.geojson") << R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "A", "iso": "AAA", "fill": "#00aa00"},
   "geometry": {"type": "Polygon", "coordinates": [[[0,0],[10,0],[10,10],[0,10],[0,0]]]}},
  {"type": "Feature", "properties": {"name": "B", "iso": "BBB", "fill": "#0000aa"},
   "geometry": {"type": "Polygon", "coordinates": [[[30,0],[40,0],[40,10],[30,10],[30,0]]]}}],
 "links": [{"source": "AAA", "target": "BBB", "viewColor": "#ff0000", "viewSize": 3}]})";
  RunResult run = runRender({"f.geojson", "-o", "f.png"}, folder.path);
  EXPECT_EQ(run.status, 1) << "by name, AAA names no feature";
  run = runRender({"f.geojson", "-o", "f.png", "--link-key", "iso", "--size", "300x300"},
                  folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const qvl::PngImage image = qvl::PngImage::load((folder.path / "f.png").string());
  // Neither fill can pass this test, as both have red at 0. Only the link's presence is checked
  // here, not its ends.
  EXPECT_FALSE(
      boxOf(image, [](int r, int g, int b) { return r > 200 && g < 80 && b < 80; }).empty());
}

} // namespace
