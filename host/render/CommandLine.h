// The command line of qvl-render: what to read, where to write, how large,
// on which background, and from which plug-in folder.
#ifndef QUORVEL_RENDER_COMMANDLINE_H
#define QUORVEL_RENDER_COMMANDLINE_H

#include "GraphDocument.h"
#include "GraphLayout.h"
#include "LabelPlacement.h"
#include "PngStreamWriter.h"

#include <quorvel/Color.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

struct RenderOptions {
  std::optional<std::string> input; // absent: the embedded default graph
  std::string output;               // the PNG to write; "-": standard output
  int width = 1024;
  int height = 1024;
  Color background = Color(255, 255, 255, 255);
  std::optional<std::string> pluginFolder; // absent: the default folders
  Compression compression = Compression::Fast;
  DocumentOptions reading; // --label-property, --color-property
  LayoutOptions layout;    // --layout NAME, --seed N
  std::optional<std::string> font; // --font FILE; absent: the default font
  LabelMode labels = LabelMode::ALL; // --labels MODE
  bool help = false;
  bool version = false;
};

// The largest image side accepted.
constexpr int MAX_IMAGE_SIDE = 16384;

// The options, or (options empty) one line saying what is wrong with the
// usage. Without -o the output is the input's file name with the extension
// ".png", in the current folder ("default-graph.png" for the default graph).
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
