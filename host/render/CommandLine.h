// SPDX-License-Identifier: Apache-2.0
// The command line of qvl-render: what to read, where to write, how large,
// on which background, and from which plug-in folder.
#ifndef QUORVEL_RENDER_COMMANDLINE_H
#define QUORVEL_RENDER_COMMANDLINE_H

#include "GraphDocument.h"
#include "GraphLayout.h"
#include "InputText.h"
#include "LabelPlacement.h"
#include "PngStreamWriter.h"

#include <quorvel/Color.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// A rectangle of the picture in pixels, from its top left corner.
struct PixelRegion {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the output file holds.
enum class OutputFormat { PNG, SVG, PDF };

struct RenderOptions {
  std::optional<std::string> input; // absent: the embedded default graph; "-": standard input
  std::string output;               // the file to write; "-": standard output
  OutputFormat format = OutputFormat::PNG;
  int width = 1024; // of the whole picture
  int height = 1024;
  // Absent: the whole picture. Else the one rectangle of it drawn and
  // written, at the whole picture's scale; it lies within the picture.
  // PNG output only.
  std::optional<PixelRegion> region;
  Color background = Color(255, 255, 255, 255);
  std::optional<std::string> pluginFolder; // absent: the default folders
  std::optional<std::string> textureRoot;  // absent: the input's folder
  Compression compression = Compression::Fast;
  DocumentOptions reading;                    // --label-property, --color-property
  LayoutOptions layout;                       // --layout NAME, --seed N
  std::optional<std::string> font;            // --font FILE; absent: the default font
  LabelMode labels = LabelMode::ALL;          // --labels MODE
  std::uint64_t maxInput = DEFAULT_MAX_INPUT; // --max-input BYTES: the input's largest size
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
