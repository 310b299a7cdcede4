/*
 * Turns the argument list into RenderOptions, or into one message on what is wrong with the usage.
 * parseCommandLine walks the arguments once, left to right: it sets the flags itself, passes each
 * option that needs a value through takesValue and then applyValue, and takes what is left as the
 * input file. The first error ends the walk and drops the options filled so far, so the helpers
 * may leave them half changed when they fail. The default output name is worked out after the
 * walk, because it depends on the input.
 */
#include "CommandLine.h"

#include "GraphDocument.h"

#include <charconv>
#include <climits>
#include <filesystem>

namespace qvl::render {

namespace {

// The empty options mark the failure; the message is for the caller to show.
CommandLineOutcome usageError(std::string message) {
  return {std::nullopt, std::move(message)};
}

// The whole text must be the number: from_chars stops at the first character it can't use, so
// "800px" fails on the end check, and a number too large for int fails on ec. side may already
// hold an out-of-range number when this returns false.
bool parseSide(std::string_view text, int& side) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
  return ec == std::errc() && end == text.data() + text.size() && side >= 1 &&
         side <= MAX_IMAGE_SIDE;
}

// "WxH", both sides within 1 to MAX_IMAGE_SIDE.
bool parseSize(std::string_view text, RenderOptions& options) {
  // Splits at the first x, so in "800x600x2" the height text is "600x2", which parseSide rejects.
  // A missing side, as in "800x", is an empty text and fails there too.
  const std::size_t cross = text.find('x');
  return cross != std::string_view::npos && parseSide(text.substr(0, cross), options.width) &&
         parseSide(text.substr(cross + 1), options.height);
}

std::string defaultOutput(const std::optional<std::string>& input) {
  if (!input)
    return "default-graph.png";
  // Drops the folder and replaces only the last extension: "data/roads.v2.json" gives
  // "roads.v2.png", in the current folder.
  return std::filesystem::path(*input).filename().replace_extension(".png").string();
}

// Applies option name with its value; an empty string on success.
std::string applyValue(std::string_view name, std::string_view value, RenderOptions& options) {
  if (name == "-o" || name == "--output") {
    if (value.empty())
      return "the output file name is empty";
    options.output = value;
  } else if (name == "--size") {
    if (!parseSize(value, options))
      return "--size takes WxH, both between 1 and " + std::to_string(MAX_IMAGE_SIDE) + ", not \"" +
             std::string(value) + "\"";
  } else if (name == "--background") {
    std::optional<Color> color = parseColorText(value);
    if (!color)
      return "--background takes \"#rrggbb\" or \"#rrggbbaa\", not \"" + std::string(value) + "\"";
    options.background = *color;
  } else if (name == "--compression") {
    if (value == "fast")
      options.compression = Compression::Fast;
    else if (value == "small")
      options.compression = Compression::Small;
    else
      return "--compression takes \"fast\" or \"small\", not \"" + std::string(value) + "\"";
  } else if (name == "--label-property" || name == "--color-property") {
    if (value.empty())
      return std::string(name) + " takes an attribute name, not an empty one";
    (name == "--label-property" ? options.reading.labelProperty : options.reading.colorProperty) =
        value;
  } else if (name == "--layout") {
    const std::optional<LayoutEngine> engine = parseLayoutEngine(value);
    if (!engine)
      return "--layout takes neato, fdp, sfdp or none, not \"" + std::string(value) + "\"";
    options.layout.engine = *engine;
  } else if (name == "--seed") {
    // Parsing into an unsigned type makes from_chars refuse a minus sign, so "-1" is an error and
    // doesn't wrap round to a large seed.
    unsigned int seed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty())
      return "--seed takes a whole number from 0 to " + std::to_string(UINT_MAX) + ", not \"" +
             std::string(value) + "\"";
    options.layout.seed = seed;
  } else if (name == "--font") {
    if (value.empty())
      return "--font takes a font file, not an empty name";
    options.font = std::string(value);
  } else if (name == "--labels") {
    const std::optional<LabelMode> mode = parseLabelMode(value);
    if (!mode)
      return "--labels takes all, inside or none, not \"" + std::string(value) + "\"";
    options.labels = *mode;
  } else {
    // Only --plugins gets here, since parseCommandLine calls this just for names that takesValue
    // accepts. A name added there without a branch above would silently set the plug-in folder.
    options.pluginFolder = std::string(value);
  }
  return {};
}

// Decides whether an argument consumes a value, so it must list the same names that applyValue
// handles. A name left out here is reported as an unknown option.
bool takesValue(std::string_view name) {
  return name == "-o" || name == "--output" || name == "--size" || name == "--background" ||
         name == "--plugins" || name == "--compression" || name == "--label-property" ||
         name == "--color-property" || name == "--layout" || name == "--seed" ||
         name == "--font" || name == "--labels";
}

} // namespace

// When an option is repeated, the later value replaces the earlier one.
CommandLineOutcome parseCommandLine(const std::vector<std::string_view>& arguments) {
  RenderOptions options;
  bool outputGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // The walk goes on after this flag, so a bad argument later on the line is still a usage error
    // even with --help.
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    std::string_view name = argument, value;
    bool inlineValue = false;
    // Only long options split, at the first equals sign: "--font=a=b.ttf" has the value "a=b.ttf",
    // while "-o=x.png" stays whole and ends as an unknown option. An input file name may contain
    // an equals sign.
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      inlineValue = true;
    }
    if (takesValue(name)) {
      if (!inlineValue) {
        if (i + 1 == arguments.size())
          return usageError(std::string(name) + " needs a value");
        // Takes the next argument whatever it looks like, which lets "-o -" work, and moves i past
        // it so that the loop doesn't read it again as an input. In "--seed --size" the seed's
        // value is therefore "--size", which applyValue rejects.
        value = arguments[++i];
      }
      if (std::string error = applyValue(name, value, options); !error.empty())
        return usageError(error);
      // name is still the option here, without any inline value, so both "--output x.png" and
      // "--output=x.png" count.
      outputGiven = outputGiven || name == "-o" || name == "--output";
      continue;
    }
    // A lone "-" is let through by the size check and becomes the input. A flag with a value, such
    // as "--help=1", matches no earlier case and is refused here.
    if (argument.size() > 1 && argument.starts_with("-"))
      return usageError("unknown option " + std::string(argument));
    if (options.input)
      return usageError("more than one input file: " + *options.input + " and " +
                        std::string(argument));
    options.input = std::string(argument);
  }
  // Waits until all arguments are read, since the input may come after the options.
  if (!outputGiven)
    options.output = defaultOutput(options.input);
  return {options, {}};
}

// The defaults and limits in this text are written out by hand, so a change to RenderOptions, such
// as the 1024x1024 size, must be repeated here. The raw string needs its TEXT delimiter because
// the viewCoords example contains a closing parenthesis followed by a quote, which would end a
// plain raw string.
std::string usageText() {
  return R"TEXT(Usage: qvl-render [INPUT] [-o OUT.png] [--size WxH] [--background COLOR] [--plugins DIR]
                  [--compression fast|small] [--label-property NAME] [--color-property NAME]
                  [--layout NAME] [--seed N] [--font FILE] [--labels MODE]

Draws a graph with the "2D - Polygon" node shape and writes it as a PNG.

INPUT is node-link JSON ({"nodes": [{"id": ..., ...}], "links": [{"source": ...,
"target": ...}]}) or a GeoJSON FeatureCollection. A node without "id" is known
by its index, and a link end that is a number names the node of that id, else
the node of that index. Node attributes: "viewLayout" [x, y, z], "viewSize"
[w, h, d], "viewRotation" (degrees), "viewColor" and "viewBorderColor"
([r, g, b, a] or "#rrggbb[aa]"), "viewBorderWidth", "viewTexture" (image path
relative to INPUT), "viewCoords" ([[x, y, z], ...] or "((x,y,z), ...)"),
"viewLabel", "viewLabelColor", "viewFontSize"; link attributes: "viewColor",
"viewSize" (width). A top-level "defaults" object sets the node defaults, and
its "links" object the link defaults; "directed": true draws arrowheads.
Nodes without "viewLayout" are laid out with Graphviz (nodes that have one
keep it). Without INPUT, an embedded default graph is drawn.

  -o, --output OUT.png   the image to write (default: INPUT's name with .png);
                         - writes it to standard output
  --size WxH             image size in pixels (default 1024x1024)
  --background COLOR     "#rrggbb" or "#rrggbbaa" (default #ffffff)
  --plugins DIR          the folder of plug-in modules to load
  --compression fast|small
                         fast (the default) writes quickly, small writes
                         smaller files more slowly
  --label-property NAME  label each node with its attribute NAME (a GeoJSON
                         feature property), a string or a number
  --color-property NAME  colour nodes by the distinct values of attribute NAME
  --layout NAME          neato, fdp, sfdp or none (default: neato below 1000
                         nodes, sfdp from there; none leaves them at the origin)
  --seed N               the layout's random seed, for a different repeatable layout
  --font FILE            the label font (default: DejaVu Sans, found with fontconfig)
  --labels MODE          all (default): every label that overlaps no other, larger
                         nodes first; inside: only those that also fit inside
                         their node; none: no labels
  -h, --help             this text
  --version              the version

Exit status: 0 on success, 1 when the input or the rendering fails, 2 on bad usage.
)TEXT";
}

} // namespace qvl::render
