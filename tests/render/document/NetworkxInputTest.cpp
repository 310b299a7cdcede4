// SPDX-License-Identifier: Apache-2.0
// GraphML, GEXF and GML as networkx writes them, from graphs it bundles, each with
// positions, sizes and colours: qvl-render draws each exactly as it draws the
// node-link JSON that the same script writes with the same values (which the
// JSON reader's own tests vouch for), from a file, from a file without an
// extension and from standard input.
#include "support/ProgramRun.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"
#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::PngImage;

// The script's palette, the colours of the nodes in turn.
const std::vector<qvl::Color> PALETTE = {
    {214, 39, 40}, {31, 119, 180}, {44, 160, 44}, {148, 103, 189}, {255, 127, 14}};

std::size_t countExactly(const PngImage& image, const qvl::Color& color) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    count += image.pixels[i] == color[0] && image.pixels[i + 1] == color[1] &&
             image.pixels[i + 2] == color[2];
  return count;
}

class NetworkxInputTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    written = new TemporaryFolder;
    const RunResult run = runProgram(QVL_SYSTEM_PYTHON, {QVL_NETWORKX_SCRIPT, "."}, written->path);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream names(run.out);
    for (std::string name; std::getline(names, name);)
      graphs.push_back(name);
  }
  static void TearDownTestSuite() {
    delete written;
    written = nullptr;
  }

  // Draws input (in the folder of the written graphs) into out.png.
  static PngImage draw(const std::string& input, const std::string& out) {
    const RunResult run =
        runRender({input, "-o", out, "--size", "300x300", "--labels", "none"}, written->path);
    EXPECT_EQ(run.status, 0) << input << ": " << run.err;
    return PngImage::load((written->path / out).string());
  }

  static TemporaryFolder* written;
  static std::vector<std::string> graphs;
};

TemporaryFolder* NetworkxInputTest::written = nullptr;
std::vector<std::string> NetworkxInputTest::graphs;

TEST_F(NetworkxInputTest, GraphMlGexfAndGmlDrawAsTheSameGraphInJson) {
  ASSERT_EQ(graphs.size(), 5u) << "every bundled graph written";
  for (const std::string& name : graphs) {
    SCOPED_TRACE(name);
    const PngImage json = draw(name + ".json", name + "-json.png");
    for (const qvl::Color& color : PALETTE)
      EXPECT_GT(countExactly(json, color), 0u) << "the nodes are drawn in their colours";
    for (const char* extension : {".graphml", ".gexf", ".gml"}) {
      SCOPED_TRACE(extension);
      const PngImage xml = draw(name + extension, name + extension + ".png");
      ASSERT_EQ(xml.width, json.width);
      EXPECT_TRUE(xml.pixels == json.pixels) << "the picture differs from the JSON's";
    }
  }
}

TEST_F(NetworkxInputTest, TheContentTellsTheFormatWithoutAnExtension) {
  const std::string name = "karate";
  fs::copy_file(written->path / (name + ".gexf"), written->path / "karate-gexf");
  fs::copy_file(written->path / (name + ".gml"), written->path / "karate-gml");
  const PngImage json = draw(name + ".json", "by-extension.png");
  EXPECT_TRUE(draw("karate-gexf", "by-content.png").pixels == json.pixels);
  EXPECT_TRUE(draw("karate-gml", "gml-by-content.png").pixels == json.pixels);
  const std::string render =
      std::string("'") + QVL_RENDER_EXECUTABLE + "' - --size 300x300 --labels none";
  const RunResult piped = runProgram("/bin/sh",
                                     {"-c", render + " -o piped.png < karate.graphml && " + render +
                                                " -o piped-gml.png < karate.gml"},
                                     written->path);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(PngImage::load((written->path / "piped.png").string()).pixels == json.pixels)
      << "standard input is read as the file is";
  EXPECT_TRUE(PngImage::load((written->path / "piped-gml.png").string()).pixels == json.pixels);
}

} // namespace
