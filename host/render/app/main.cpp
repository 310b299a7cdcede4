// SPDX-License-Identifier: Apache-2.0
// qvl-render: draws a graph with the "2D - Polygon" glyph, offscreen, and
// writes it as a PNG, an SVG or a PDF (to standard output for "-o -"). See
// usageText() in CommandLine.cpp for the usage.
#include "CommandLine.h"
#include "Cores.h"
#include "DataSizes.h"
#include "DefaultGraph.h"
#include "DotGraph.h"
#include "EdgeList.h"
#include "GmlGraph.h"
#include "GraphDocument.h"
#include "GraphLayout.h"
#include "InputFormat.h"
#include "OutputFile.h"
#include "PdfFont.h"
#include "PdfWriter.h"
#include "PluginFolder.h"
#include "PngStreamWriter.h"
#include "PrintableText.h"
#include "Progress.h"
#include "PyramidWriter.h"
#include "Renderer.h"
#include "Scene.h"
#include "SvgWriter.h"
#include "TextShaper.h"
#include "VectorRenderer.h"
#include "XmlGraph.h"

#include <quorvel/PluginLister.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace qvl::render;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::size_t sizeOf(std::string_view text) {
  return text.size();
}
std::size_t sizeOf(const InputText& input) {
  return input.text().size();
}

// The document of a reader's outcome, its warnings printed; throws its error.
GraphDocument documentOf(ParseOutcome outcome) {
  if (!outcome.document)
    throw Failure(outcome.error);
  for (const std::string& warning : outcome.warnings)
    std::cerr << "qvl-render: warning: " << warning << '\n';
  return std::move(*outcome.document);
}

// Text: a std::string_view or an InputText.
template <typename Text>
GraphDocument readDocument(const std::string& sourceName, const Text& text,
                           const DocumentOptions& reading) {
  Progress progress("reading", sizeOf(text));
  return documentOf(parseGraphDocument(text, sourceName, reading,
                                       [&](std::size_t read) { progress.update(read); }));
}

// Bad usage found only once the input is opened.
struct UsageFailure : Failure {
  using Failure::Failure;
};

// The input's format: --input-format's, else its file name's extension's,
// else its content's; JSON when none tells.
InputFormat formatOf(const std::string& path, InputStream& input,
                     const std::optional<InputFormat>& chosen) {
  if (chosen)
    return *chosen;
  if (path != STANDARD_INPUT)
    if (const std::optional<InputFormat> format = formatByExtension(path))
      return *format;
  return formatByContent(input.head()).value_or(InputFormat::Json);
}

// Reads the input in its format; a stream reader takes it chunk by chunk.
// The layout the input asks for by default (Graphviz's dot for a directed
// DOT graph without positions) goes to layout.
GraphDocument readInputDocument(const std::string& path, const RenderOptions& options,
                                LayoutOptions& layout) {
  InputStream input(path, options.maxInput);
  const InputFormat format = formatOf(path, input, options.inputFormat);
  const bool edgeList = format == InputFormat::Csv || format == InputFormat::Tsv;
  if (options.nodeTable && !edgeList)
    throw UsageFailure("--nodes " + *options.nodeTable + ": " + input.name() + " is read as " +
                       std::string(formatName(format)) +
                       ", not as an edge list (csv, tsv), which alone takes a node table");
  if (edgeList) {
    Progress progress("reading", input.size());
    std::optional<InputStream> nodes;
    if (options.nodeTable)
      nodes.emplace(*options.nodeTable, options.maxInput);
    const char delimiter = delimiterOf(format == InputFormat::Tsv);
    const std::optional<InputFormat> nodesFormat =
        options.nodeTable ? formatByExtension(*options.nodeTable) : std::nullopt;
    const char nodesDelimiter = nodesFormat == InputFormat::Tsv   ? '\t'
                                : nodesFormat == InputFormat::Csv ? ','
                                                                  : delimiter;
    return documentOf(parseEdgeList(input, delimiter, nodes ? &*nodes : nullptr, nodesDelimiter,
                                    options.reading,
                                    [&](std::size_t read) { progress.update(read); }));
  }
  if (isXml(format) || format == InputFormat::Gml) {
    Progress progress("reading", input.size());
    const ReadProgress update = [&](std::size_t read) { progress.update(read); };
    return documentOf(isXml(format) ? parseXmlGraph(input, options.reading, update)
                                    : parseGmlGraph(input, options.reading, update));
  }
  if (format == InputFormat::Dot) {
    const InputText text = input.readAll();
    Progress progress("reading", text.text().size());
    GraphDocument document = documentOf(parseDotGraph(text.text(), input.name(), options.reading));
    if (layout.engine == LayoutEngine::AUTO && prefersHierarchicalLayout(document))
      layout.engine = LayoutEngine::DOT;
    return document;
  }
  return readDocument(input.name(), input.readAll(), options.reading);
}

void loadGlyph(const RenderOptions& options) {
  const std::string folder = options.pluginFolder.value_or(defaultPluginFolder());
  for (const std::string& failure : loadPluginFolder(folder))
    std::cerr << "qvl-render: warning: " << failure << '\n';
  if (qvl::PluginLister::pluginInformation(GLYPH_NAME) == nullptr)
    throw Failure("no plug-in module in " + folder + " registers \"" + GLYPH_NAME + "\"");
}

// Mesa's software rasteriser (llvmpipe) rasterises what every context of the
// process draws on one set of threads, as many as there are cores unless
// LP_NUM_THREADS says; the drawers shape, bin and read back their tiles on
// threads of their own. The rasteriser gets the cores divided by parts (at
// least one thread), unless the user chose a count. Called before any
// context is made, by the only thread.
void shareRasteriserThreads(unsigned parts) {
  const std::string share = std::to_string(std::max(1u, availableCores() / parts));
  setenv("LP_NUM_THREADS", share.c_str(), 0);
}

// How many parts of the cores a picture drawn by drawers gives the
// rasteriser: every core to one drawer, which mostly waits for it; else
// half of them, the drawers' threads (and their line scans) taking the
// rest. Measured on 15 cores under a load of 12 to 31, with 4 drawers, in
// seconds (the fastest and the median of 3 to 4 runs) for 3 rasteriser
// threads (the cores divided by the drawers, as before), 4, 8 and 15:
//   picture, size                          3          4          8          15
//   10^5 grid nodes, 8192²                 1.09/1.43  0.60/0.77  0.45/0.92  0.60/1.25
//   10^6 grid nodes, 4000²                 2.21/2.25  3.32/3.58  2.18/3.16  1.41/4.70
//   10^5 random edges as GL lines, 8192²   11.7/11.7  8.32/10.4  4.48/6.99  4.22/7.07
//   10^5 random edges, CPU lines, 8192²    1.26/2.78  1.26/1.51  1.00/1.79  1.21/1.79
//   10^6 random edges, CPU lines, 4000²    8.40/9.64  6.44/8.65  4.77/6.27  5.14/8.13
//   a map of 14400 48-gons, 8192²          0.60/0.61  0.60/1.02  0.43/0.85  0.50/1.08
// About half the cores (8; the rule gives 7) is the fastest or within the
// noise of it on each; every core loses on the median where many small
// nodes keep the drawers' own threads busy. A picture of one tile (1000²,
// say) is as fast with 4 threads as with 15. The file is the same byte for
// byte whatever the count.
unsigned pictureRasteriserParts(unsigned drawers) {
  return drawers > 1 ? 2 : 1;
}

// Draws the picture with drawers and writes it band by band as it is drawn.
void renderPng(const Scene& scene, const RenderOptions& options, TileDrawers& drawers,
               OutputFile& output) {
  const PixelBox region = options.region.value_or(PixelBox{0, 0, options.width, options.height});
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

// The label font given for the chosen format: one FreeType opens, and for a
// PDF one that can be embedded.
void checkFont(const std::string& font, OutputFormat format) {
  checkFontFile(font);
  if (format == OutputFormat::PDF)
    const PdfFont embeddable(font);
}

// --texture-root: a folder that can be opened.
void checkTextureRoot(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw Failure("--texture-root " + folder + ": cannot open the folder: " + std::strerror(errno));
  ::close(fd);
}

// What can be checked of the command line without reading the input, each
// check cheap; throws saying what is wrong.
void checkBeforeWork(const RenderOptions& options) {
  if (options.font)
    checkFont(*options.font, options.format);
  if (options.textureRoot)
    checkTextureRoot(*options.textureRoot);
  loadGlyph(options);
}

// The scene of the input; with index, what the pyramid's viewer shows of
// each of its nodes too.
Scene readScene(const RenderOptions& options, std::vector<pyramid::IndexedNode>* index = nullptr) {
  const std::string textureRoot = options.textureRoot.value_or("");
  if (!options.input) {
    const std::string name(DEFAULT_GRAPH_NAME);
    const GraphDocument document = readDocument(name, defaultGraphText(), options.reading);
    if (index != nullptr)
      *index = indexedNodes(document, options.reading);
    return buildScene(document, resourceFolder(), name, std::cerr, textureRoot);
  }
  const std::string name = inputName(*options.input);
  LayoutOptions layout = options.layout;
  GraphDocument document = readInputDocument(*options.input, options, layout);
  SizePlan sizes = planSizes(document);
  layout.program = "/proc/self/exe"; // this program, in its layout child's role
  if (layout.overlap.empty())
    layout.overlap = defaultOverlap(document, sizesFollowLayout(sizes));
  if (layOutDocument(document, layout) != LayoutEngine::NONE && layout.overlap == "true")
    sizeFromLayout(document, sizes);
  for (const std::string& line : finishSizes(document, sizes, options.sizing, options.reading))
    std::cerr << "qvl-render: " << line << '\n';
  if (index != nullptr)
    *index = indexedNodes(document, options.reading);
  const std::string base = *options.input == STANDARD_INPUT
                               ? std::string()
                               : std::filesystem::path(*options.input).parent_path().string();
  return buildScene(document, base, name, std::cerr, textureRoot);
}

// Writes the tile pyramid of options.tilesFolder; its drawers start before
// the input is read and draw every level.
int renderTiles(const RenderOptions& options) {
  checkBeforeWork(options);
  // Half the cores rasterise the many small tiles, whose drawers prepare
  // them on the other half.
  shareRasteriserThreads(2);
  const std::unique_ptr<TileDrawers> drawers = pyramidDrawers(options);
  std::vector<pyramid::IndexedNode> nodes;
  const Scene scene = readScene(options, &nodes);
  const PyramidCounts counts = writePyramid(scene, std::move(nodes), options, *drawers);
  std::cerr << "qvl-render: tiles: " << counts.written << " written, " << counts.skipped
            << " skipped (background only), levels 0 to " << counts.topLevel << std::endl;
  std::cout << std::filesystem::absolute(*options.tilesFolder).lexically_normal().string() << '\n';
  return EXIT_SUCCESS;
}

int render(const RenderOptions& options) {
  if (options.tilesFolder)
    return renderTiles(options);
  // The output checked, and its temporary made, the font, the texture
  // folder and the plug-in folder checked, before anything is read, laid out
  // or drawn.
  const bool fromFile = options.input && *options.input != STANDARD_INPUT;
  OutputFile output(options.output, fromFile ? options.input : std::nullopt);
  checkBeforeWork(options);
  // Their OpenGL contexts are made while the input is read.
  std::optional<TileDrawers> drawers;
  if (options.format == OutputFormat::PNG) {
    shareRasteriserThreads(pictureRasteriserParts(TileDrawers::drawersFor(options)));
    drawers.emplace(options);
  }
  const Scene scene = readScene(options);
  if (options.format == OutputFormat::PNG)
    renderPng(scene, options, *drawers, output);
  else
    writeVector(scene, options, output);
  if (!output.isStandardOutput())
    std::cout << std::filesystem::absolute(options.output).lexically_normal().string() << '\n';
  return EXIT_SUCCESS;
}

// While it lives, standard error's lines pass through printableLine.
class PrintableStandardError {
public:
  PrintableStandardError() : printable(std::cerr.rdbuf()), original(std::cerr.rdbuf(&printable)) {}
  ~PrintableStandardError() {
    std::cerr.flush();
    std::cerr.rdbuf(original);
  }

private:
  PrintableLineBuffer printable;
  std::streambuf* original;
};

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == LAYOUT_CHILD_ARGUMENT)
    return runLayoutChild();
  const PrintableStandardError printableErrors;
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
  } catch (const UsageFailure& e) {
    std::cerr << "qvl-render: " << e.what() << "\nTry 'qvl-render --help'.\n";
    return EXIT_USAGE;
  } catch (const std::exception& e) {
    std::cerr << "qvl-render: " << e.what() << '\n';
    return EXIT_FAILED;
  }
}
