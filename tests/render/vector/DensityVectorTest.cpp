// SPDX-License-Identifier: Apache-2.0
// A density picture as SVG and PDF: the density layer embedded as one image
// beneath the nodes large enough to draw, which stay vector paths, and
// nodes under 2 pixels left to the layer; rasterised by rsvg-convert and
// pdftoppm, each agrees with the PNG of the same picture.
#include "support/PictureAgreement.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using qvl::PngImage;

// 600 tiny nodes joined at random, and three large ones over them.
std::string hairball() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(0, 1000);
  std::uniform_int_distribution<int> any(0, 602);
  std::string json = R"({"defaults": {"viewSize": [1, 1, 1]}, "nodes": [)";
  for (int i = 0; i < 600; ++i)
    json += (i > 0 ? ", " : "") + std::string("{\"viewLayout\": [") + std::to_string(at(random)) +
            ", " + std::to_string(at(random)) + ", 0]}";
  for (const char* big : {"[250, 250, 0]", "[750, 500, 0]", "[400, 800, 0]"})
    json += std::string(", {\"viewLayout\": ") + big +
            R"(, "viewSize": [90, 90, 1], "viewColor": "#e03020", "viewBorderWidth": 3})";
  json += "], \"links\": [";
  for (int l = 0; l < 4000; ++l)
    json += (l > 0 ? ", " : "") + std::string("{\"source\": ") + std::to_string(any(random)) +
            ", \"target\": " + std::to_string(any(random)) + "}";
  return json + "]}";
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class DensityVectorTest : public testing::TestWithParam<const char*> {
protected:
  TemporaryFolder folder;

  void render(const std::string& output) {
    const RunResult run =
        runRender({"in.json", "--size", "400x400", "--density", "on", "-o", output}, folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
  }
};

TEST_P(DensityVectorTest, EmbedsTheLayerBeneathTheVectorNodes) {
  writeText(folder.path / "in.json", hairball());
  const std::string format = GetParam();
  render("out.png");
  render("out." + format);
  RunResult raster;
  if (format == "svg") {
    const std::string svg = readText(folder.path / "out.svg");
    EXPECT_EQ(occurrences(svg, "<image class=\"density\""), 1u);
    EXPECT_EQ(occurrences(svg, "<g class=\"node\""), 3u); // the large ones only
    raster = runProgram("rsvg-convert", {"out.svg", "-o", "raster.png"}, folder.path);
  } else {
    const std::string pdf = readText(folder.path / "out.pdf");
    EXPECT_EQ(occurrences(pdf, "/Subtype /Image"), 1u);
    raster = runProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "raster"},
                        folder.path);
  }
  ASSERT_EQ(raster.status, 0) << raster.err;
  const PngImage png = PngImage::load((folder.path / "out.png").string());
  const PngImage picture = PngImage::load((folder.path / "raster.png").string());
  ASSERT_EQ(picture.width, png.width);
  ASSERT_EQ(picture.height, png.height);
  const PictureAgreement agreement = comparePictures(png, picture, qvl::Color(255, 255, 255));
  EXPECT_GE(agreement.filledIou, 0.98);
  EXPECT_GE(agreement.colourMatch, 0.97);
}

INSTANTIATE_TEST_SUITE_P(Formats, DensityVectorTest, testing::Values("svg", "pdf"));

} // namespace
