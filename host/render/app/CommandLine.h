// SPDX-License-Identifier: Apache-2.0
// The command line of qvl-render: what to read, where to write, how large,
// on which background, and from which plug-in folder.
#ifndef QUORVEL_RENDER_COMMANDLINE_H
#define QUORVEL_RENDER_COMMANDLINE_H

#include "DataSizes.h"
#include "DrawOptions.h"
#include "GraphDocument.h"
#include "GraphLayout.h"
#include "InputFormat.h"
#include "InputText.h"
#include "PngStreamWriter.h"
#include "TilePyramid.h"

#include <quorvel/Color.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// What the output file holds.
enum class OutputFormat { PNG, SVG, PDF };

// The drawing options (size, region, background, font, labels) and what
// only the program needs.
struct RenderOptions : DrawOptions {
  std::optional<std::string> input; // absent: the embedded default graph; "-": standard input
  std::string output;               // the file to write; "-": standard output
  OutputFormat format = OutputFormat::PNG;
  std::optional<std::string> pluginFolder; // absent: the default folders
  std::optional<std::string> textureRoot;  // absent: the input's folder
  Compression compression = Compression::Fast;
  DocumentOptions reading;                    // --label-property, --color-property, ...
  SizeOptions sizing;                         // --node-size PX (the picture's size filled in)
  LayoutOptions layout;                       // --layout NAME, --seed N
  std::uint64_t maxInput = DEFAULT_MAX_INPUT; // --max-input BYTES: the input's largest size
  // --tiles DIR: the folder of the tile pyramid written instead of a picture,
  // its tiles tileSide pixels a side (--tile-size, 256 by default there).
  std::optional<std::string> tilesFolder;
  std::optional<int> maxZoom;             // --max-zoom N: the pyramid's deepest level at most
  pyramid::Shard shard;                   // --shard K/N: the part of the pyramid drawn
  std::optional<InputFormat> inputFormat; // --input-format NAME: wins over extension and content
  std::optional<std::string> nodeTable;   // --nodes FILE: an edge list's node table
  bool help = false;
  bool version = false;
};

// The largest picture side accepted: the picture is drawn in tiles, so any
// side up to this works.
constexpr int MAX_IMAGE_SIDE = 65535;

// The options, or (options empty) one line saying what is wrong with the
// usage. The format is --format's, else the output's extension (".png",
// ".svg", ".pdf", any case; another extension is a usage error), else PNG.
// Without -o the output is the input's file name with the format's
// extension, in the current folder ("default-graph.png" for the default
// graph, "stdin.png" for standard input).
struct CommandLineOutcome {
  std::optional<RenderOptions> options;
  std::string error;
};

// arguments excludes the program name.
CommandLineOutcome parseCommandLine(const std::vector<std::string_view>& arguments);

// The text of --help.
std::string usageText();

} // namespace qvl::render

#endif
