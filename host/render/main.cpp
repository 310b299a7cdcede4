// SPDX-License-Identifier: Apache-2.0
// qvl-render: draws a graph with the "2D - Polygon" glyph, offscreen, and
// writes it as a PNG, an SVG or a PDF (to standard output for "-o -"). See
// usageText() in CommandLine.cpp for the usage.
#include "CommandLine.h"
#include "Cores.h"
#include "DefaultGraph.h"
#include "GraphDocument.h"
#include "GraphLayout.h"
#include "OutputFile.h"
#include "PdfWriter.h"
#include "PluginFolder.h"
#include "PngStreamWriter.h"
#include "Progress.h"
#include "Renderer.h"
#include "Scene.h"
#include "SvgWriter.h"
#include "TextShaper.h"
#include "VectorRenderer.h"

#include <quorvel/PluginLister.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using namespace qvl::render;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string readFile(const std::string& path) {
  // A folder opens as a stream that reads nothing.
  if (std::error_code ignored; std::filesystem::is_directory(path, ignored))
    throw Failure(path + ": cannot read: " + std::strerror(EISDIR));
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw Failure(path + ": cannot read: " + std::strerror(errno));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad())
    throw Failure(path + ": cannot read: " + std::strerror(errno));
  return std::move(text).str();
}

GraphDocument readDocument(const std::string& sourceName, std::string_view text,
                           const DocumentOptions& reading) {
  Progress progress("reading", text.size());
  ParseOutcome outcome = parseGraphDocument(text, sourceName, reading,
                                            [&](std::size_t read) { progress.update(read); });
  if (!outcome.document)
    throw Failure(outcome.error);
  for (const std::string& warning : outcome.warnings)
    std::cerr << "qvl-render: warning: " << warning << '\n';
  return std::move(*outcome.document);
}

void loadGlyph(const RenderOptions& options) {
  const std::string folder = options.pluginFolder.value_or(defaultPluginFolder());
  for (const std::string& failure : loadPluginFolder(folder))
    std::cerr << "qvl-render: warning: " << failure << '\n';
  if (qvl::PluginLister::pluginInformation(GLYPH_NAME) == nullptr)
    throw Failure("no plug-in module in " + folder + " registers \"" + GLYPH_NAME + "\"");
}

// Mesa's software rasteriser runs as many threads as there are cores for
// each context; the drawers' contexts share the cores instead, unless the
// user chose a count. Called before any context is made, by the only thread.
void shareRasteriserThreads(unsigned drawers) {
  const std::string share = std::to_string(std::max(1u, availableCores() / drawers));
  setenv("LP_NUM_THREADS", share.c_str(), 0);
}

// Draws the picture with drawers and writes it band by band as it is drawn.
void renderPng(const Scene& scene, const RenderOptions& options, TileDrawers& drawers,
               OutputFile& output) {
  const PixelRegion region =
      options.region.value_or(PixelRegion{0, 0, options.width, options.height});
  PngStreamWriter png(output, std::uint32_t(region.width), std::uint32_t(region.height),
                      options.compression, AlphaForm::Premultiplied);
  drawers.draw(scene,
               [&](const std::uint8_t* rows, unsigned rowCount) { png.writeRows(rows, rowCount); });
  png.finish();
  output.commit();
}

// Streams the picture into output as it is drawn.
void writeVector(const Scene& scene, const RenderOptions& options, OutputFile& output) {
  std::unique_ptr<VectorWriter> writer;
  if (options.format == OutputFormat::SVG)
    writer = std::make_unique<SvgWriter>(output, options.width, options.height, options.background);
  else
    writer = std::make_unique<PdfWriter>(output, options.width, options.height, options.background,
                                         options.compression);
  renderVector(scene, options, *writer);
  output.commit();
}

int render(const RenderOptions& options) {
  // The output checked, and its temporary made, and the font checked, before
  // anything is read, laid out or drawn.
  OutputFile output(options.output, options.input);
  if (options.font)
    checkFontFile(*options.font);
  // Their OpenGL contexts are made while the input is read.
  std::optional<TileDrawers> drawers;
  if (options.format == OutputFormat::PNG) {
    shareRasteriserThreads(TileDrawers::drawersFor(options));
    drawers.emplace(options);
  }
  Scene scene;
  if (options.input) {
    GraphDocument document =
        readDocument(*options.input, readFile(*options.input), options.reading);
    layOutDocument(document, options.layout);
    const std::string base = std::filesystem::path(*options.input).parent_path().string();
    scene = buildScene(document, base, *options.input, std::cerr, options.textureRoot.value_or(""));
  } else {
    const std::string name(DEFAULT_GRAPH_NAME);
    scene = buildScene(readDocument(name, defaultGraphText(), options.reading), resourceFolder(),
                       name, std::cerr, options.textureRoot.value_or(""));
  }
  loadGlyph(options);
  if (options.format == OutputFormat::PNG)
    renderPng(scene, options, *drawers, output);
  else
    writeVector(scene, options, output);
  if (!output.isStandardOutput())
    std::cout << std::filesystem::absolute(options.output).lexically_normal().string() << '\n';
  return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLineOutcome command = parseCommandLine(arguments);
  if (!command.options) {
    std::cerr << "qvl-render: " << command.error << "\nTry 'qvl-render --help'.\n";
    return EXIT_USAGE;
  }
  const RenderOptions& options = *command.options;
  if (options.help) {
    std::cout << usageText();
    return EXIT_SUCCESS;
  }
  if (options.version) {
    std::cout << "qvl-render " << QVL_RENDER_VERSION << '\n';
    return EXIT_SUCCESS;
  }
  try {
    return render(options);
  } catch (const std::exception& e) {
    std::cerr << "qvl-render: " << e.what() << '\n';
    return EXIT_FAILED;
  }
}
