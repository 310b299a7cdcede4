// SPDX-License-Identifier: Apache-2.0
// qvl-render draws pictures larger than one tile, and any rectangle of a
// picture on its own (--region): the pieces agree with the whole, pixel for
// pixel up to rounding, wherever tile and band boundaries fall.
#include "support/PngFiles.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;

// A grid of columns x rows outlined squares, each joined to its right and
// upper neighbours, so that edges and nodes cross every tile boundary.
std::string grid(int columns, int rows) {
  std::string json = R"({"defaults": {"viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],)"
                     R"( "viewSize": [0.6, 0.6, 1], "viewBorderWidth": 2}, "nodes": [)";
  std::string links;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const int id = y * columns + x;
      json += (id > 0 ? ", " : "") + std::string("{\"id\": ") + std::to_string(id) +
              ", \"viewLayout\": [" + std::to_string(x) + ", " + std::to_string(y) +
              ", 0], \"viewRotation\": " + std::to_string(id * 7 % 90) + "}";
      const auto link = [&](int to) {
        links += (links.empty() ? "" : ", ") + std::string("{\"source\": ") + std::to_string(id) +
                 ", \"target\": " + std::to_string(to) + "}";
      };
      if (x + 1 < columns)
        link(id + 1);
      if (y + 1 < rows)
        link(id + columns);
    }
  return json + "], \"links\": [" + links + "]}";
}

class RenderTilingTest : public testing::Test {
protected:
  PngImage render(const std::string& size, const std::string& region = "") {
    std::vector<std::string> arguments = {"in.json", "-o", "out.png", "--size", size};
    if (!region.empty())
      arguments.insert(arguments.end(), {"--region", region});
    const RunResult run = runRender(arguments, folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return PngImage::load((folder.path / "out.png").string());
  }

  // The largest difference of any channel between piece and the rectangle of
  // whole whose top left corner is (x, y).
  static int largestDifference(const PngImage& whole, const PngImage& piece, unsigned x,
                               unsigned y) {
    int largest = 0;
    for (unsigned row = 0; row < piece.height; ++row)
      for (unsigned column = 0; column < piece.width; ++column)
        for (unsigned c = 0; c < 4; ++c)
          largest = std::max(largest, std::abs(int(piece.at(column, row)[c]) -
                                               int(whole.at(x + column, y + row)[c])));
    return largest;
  }

  static size_t inkedPixels(const PngImage& image) {
    size_t count = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4)
      count += image.pixels[i] != 255 || image.pixels[i + 1] != 255 ? 1 : 0;
    return count;
  }

  static int cpusAllowed() {
    cpu_set_t every;
    return sched_getaffinity(0, sizeof every, &every) == 0 ? CPU_COUNT(&every) : 1;
  }

  // Runs qvl-render with arguments on the first CPU this process may use,
  // which gives it one drawer (the child inherits the affinity).
  RunResult renderOnOneCpu(const std::vector<std::string>& arguments) {
    cpu_set_t every, one;
    EXPECT_EQ(sched_getaffinity(0, sizeof every, &every), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &every)) {
        CPU_SET(cpu, &one);
        break;
      }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    RunResult run = runRender(arguments, folder.path);
    sched_setaffinity(0, sizeof every, &every);
    return run;
  }

  TemporaryFolder folder;
};

struct PieceCase {
  const char* name;
  const char* size;
  int columns, rows; // of the grid
  std::vector<std::array<unsigned, 4>> regions;
};

class RenderRegionTest : public RenderTilingTest, public testing::WithParamInterface<PieceCase> {};

TEST_P(RenderRegionTest, PiecesMatchTheWhole) {
  const PieceCase& c = GetParam();
  writeText(folder.path / "in.json", grid(c.columns, c.rows));
  const PngImage whole = render(c.size);
  ASSERT_GT(inkedPixels(whole), whole.pixels.size() / 4 / 20) << "the grid shows";
  for (const auto& [x, y, w, h] : c.regions) {
    const std::string region = std::to_string(x) + "," + std::to_string(y) + "," +
                               std::to_string(w) + "," + std::to_string(h);
    const PngImage piece = render(c.size, region);
    ASSERT_EQ(piece.width, w) << region;
    ASSERT_EQ(piece.height, h) << region;
    EXPECT_LE(largestDifference(whole, piece, x, y), 2) << region;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RenderRegionTest,
    testing::ValuesIn(std::vector<PieceCase>{
        // Two tiles side by side, cut elsewhere by the regions.
        {"WiderThanATile",
         "2600x300",
         26,
         3,
         {{0, 0, 1000, 300}, {1000, 0, 1600, 300}, {2040, 100, 30, 30}}},
        // Bands of whole rows, one above the other.
        {"TallerThanABand", "200x4500", 2, 45, {{0, 2000, 200, 500}, {37, 4090, 100, 10}}},
        {"OnePixel", "300x300", 3, 3, {{150, 150, 1, 1}}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTilingTest, TheLargestSidesDraw) {
  // 32 tiles across: the row of nodes, fitted by its height, sits in the
  // middle, across the boundary of the two middle tiles.
  writeText(folder.path / "in.json", grid(64, 1));
  const PngImage wide = render("65535x24");
  ASSERT_EQ(wide.width, 65535u);
  ASSERT_EQ(wide.height, 24u);
  unsigned first = wide.width, last = 0;
  for (unsigned x = 0; x < wide.width; ++x)
    if (wide.at(x, 12)[0] != 255) {
      first = std::min(first, x);
      last = x;
    }
  ASSERT_LT(first, 32768u);
  EXPECT_GT(last, 32768u);
  EXPECT_NEAR(double(first + last), 65534.0, 2.0) << "centred";

  // Pieces of a picture 65535 pixels a side, at its scale.
  writeText(folder.path / "in.json", grid(64, 64));
  const PngImage outer = render("65535x65535", "59900,31900,600,600");
  const PngImage inner = render("65535x65535", "60000,32000,400,400");
  EXPECT_GT(inkedPixels(inner), 4000u);
  EXPECT_LE(largestDifference(outer, inner, 100, 100), 2);
}

// Tiles drawn by several threads at once, bands taken by the sink while
// later ones are drawn: the file is the one a single thread writes.
TEST_F(RenderTilingTest, OneDrawerAndSeveralWriteTheSameFile) {
  if (cpusAllowed() < 2)
    GTEST_SKIP() << "one CPU: one drawer either way";
  // 3 x 3 tiles, three bands.
  writeText(folder.path / "in.json", grid(26, 26));
  const std::vector<std::string> arguments = {"in.json",   "-o",           "out.png",  "--size",
                                              "2600x2600", "--background", "#ffffff80"};
  const RunResult several = runRender(arguments, folder.path);
  ASSERT_EQ(several.status, 0) << several.err;
  const std::string severalBytes = readText(folder.path / "out.png");
  const RunResult single = renderOnOneCpu(arguments);
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_GT(inkedPixels(PngImage::load((folder.path / "out.png").string())), 100000u);
  EXPECT_TRUE(readText(folder.path / "out.png") == severalBytes);
}

// However many threads rasterise (the count qvl-render picks, one, a few,
// more than the cores), the file is the same, its edges drawn by OpenGL or
// scanned by the CPU on each drawer's share of the cores.
TEST_F(RenderTilingTest, AnyCountOfRasteriserThreadsWritesTheSameFile) {
  writeText(folder.path / "in.json", grid(26, 26));
  const char* const given = std::getenv("LP_NUM_THREADS");
  const std::string kept = given != nullptr ? given : "";
  for (const char* way : {"gl", "cpu"}) {
    const std::vector<std::string> arguments = {
        "in.json",      "-o",        "out.png",       "--size", "2600x2600",
        "--background", "#ffffff80", "--edge-raster", way};
    std::vector<std::string> files;
    for (const char* threads : {"", "1", "3", "64"}) {
      if (*threads == 0)
        unsetenv("LP_NUM_THREADS");
      else
        setenv("LP_NUM_THREADS", threads, 1);
      const RunResult run = runRender(arguments, folder.path);
      ASSERT_EQ(run.status, 0) << run.err;
      files.push_back(readText(folder.path / "out.png"));
    }
    EXPECT_GT(inkedPixels(PngImage::load((folder.path / "out.png").string())), 100000u);
    for (size_t i = 1; i < files.size(); ++i)
      EXPECT_TRUE(files[i] == files[0]) << way << ", run " << i;
  }
  if (given != nullptr)
    setenv("LP_NUM_THREADS", kept.c_str(), 1);
  else
    unsetenv("LP_NUM_THREADS");
}

// Each drawer's context would hold its own copy of a texture: a textured
// picture takes the memory of one copy, however many drawers the cores allow.
TEST_F(RenderTilingTest, ATexturedPictureHoldsOneCopyOfItsTexture) {
  if (cpusAllowed() < 2)
    GTEST_SKIP() << "one CPU: one drawer either way";
  constexpr unsigned SIDE = 4096;
  PngImage texture(SIDE, SIDE);
  for (size_t i = 0; i < texture.pixels.size(); ++i)
    texture.pixels[i] = uint8_t(i % 4 == 3 ? 255 : i * 7 % 251);
  qvl::test::savePng(texture, (folder.path / "t.png").string());
  std::string json = grid(26, 26);
  json.insert(json.find("\"viewBorderWidth\""), R"("viewTexture": "t.png", )");
  writeText(folder.path / "in.json", json);
  const std::vector<std::string> arguments = {"in.json", "-o", "out.png", "--size", "2600x2600"};
  const RunResult several = runRender(arguments, folder.path);
  ASSERT_EQ(several.status, 0) << several.err;
  const RunResult single = renderOnOneCpu(arguments);
  ASSERT_EQ(single.status, 0) << single.err;
  // A second copy would add the image's bytes and its mipmaps at least.
  EXPECT_LT(several.peakResidentBytes, single.peakResidentBytes + size_t(SIDE) * SIDE * 4)
      << "one drawer: " << single.peakResidentBytes << " bytes at the peak";
}

} // namespace
