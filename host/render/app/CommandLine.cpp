// SPDX-License-Identifier: Apache-2.0
#include "CommandLine.h"

#include "GraphDocument.h"
#include "Legend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace qvl::render {

namespace {

// --node-size's range in pixels; at most half the picture's shorter side too.
constexpr double MIN_NODE_PIXELS = 1;
// This ceiling holds whatever the picture's size. The tighter limit, half the chosen picture's
// shorter side, waits for parseCommandLine, because --size may come after --node-size on the
// command line.
constexpr double MAX_NODE_PIXELS = MAX_IMAGE_SIDE / 2;

// pixels as --node-size wrote it, in its shortest form.
std::string shortPixels(double pixels) {
  // With %g at most six significant digits are kept and trailing zeros dropped, so 600.5 reads
  // "600.5" where std::to_string would give "600.500000". The longest such text, sign and exponent
  // included, fits well within 32 characters.
  char text[32];
  std::snprintf(text, sizeof text, "%g", pixels);
  return text;
}

// Pairs the message with an absent set of options, so a failed parse cannot hand on options that
// were only partly filled in.
CommandLineOutcome usageError(std::string message) {
  return {std::nullopt, std::move(message)};
}

// Comparing end with the end of the text refuses trailing characters, as in "12px", and an empty
// text fails in from_chars itself. A negative number parses but fails the range test. side may
// already hold an out-of-range number when this returns false, so callers must give up on false
// and not read it.
bool parseSide(std::string_view text, int& side) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
  return ec == std::errc() && end == text.data() + text.size() && side >= 1 &&
         side <= MAX_IMAGE_SIDE;
}

// "WxH", both sides within 1 to MAX_IMAGE_SIDE.
bool parseSize(std::string_view text, RenderOptions& options) {
  // Splits at the first lower-case x: "800x600" gives "800" and "600". In "8x6x4" the second part
  // is "6x4", which parseSide refuses because it does not end after the 6. The width is stored
  // before the height is read, so a false result can leave options half changed.
  const std::size_t cross = text.find('x');
  return cross != std::string_view::npos && parseSide(text.substr(0, cross), options.width) &&
         parseSide(text.substr(cross + 1), options.height);
}

// The lower bound is the caller's, since some counts may be 0 and others may not. The upper bound
// is fixed at MAX_IMAGE_SIDE, so callers with a smaller maximum, such as --tile-size and
// --max-zoom, test that themselves. As in parseSide, value can be overwritten even when the result
// is false.
bool parseCount(std::string_view text, int& value, int least) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && value >= least &&
         value <= MAX_IMAGE_SIDE;
}

// "X,Y,W,H": X and Y from 0, W and H from 1, all at most MAX_IMAGE_SIDE.
bool parseRegion(std::string_view text, PixelBox& region) {
  // Pointers in the order the numbers are written, so that the loop index picks both the field to
  // fill and its lower bound.
  int* const fields[] = {&region.x, &region.y, &region.width, &region.height};
  for (int i = 0; i < 4; ++i) {
    // The first three numbers must be followed by a comma; the fourth takes all that is left. For
    // "10,20,300,200" the passes read 10, 20, 300 and then "200". With a fifth number the last
    // pass sees "200,5", which parseCount refuses at the comma.
    const std::size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos ||
        !parseCount(text.substr(0, comma), *fields[i], i < 2 ? 0 : 1))
      return false;
    // On the last pass comma equals the text's length, so skipping one character more, as after a
    // real comma, would run past the end of the view.
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  // Only the form and the range of each number are settled here. Whether the rectangle lies within
  // the picture depends on --size, so parseCommandLine tests it after reading all arguments.
  return true;
}

// One row ties a format to its name, so the same table serves lookups in both directions.
struct FormatName {
  std::string_view name;
  OutputFormat format;
};
// The names serve as --format's values, as the output extensions recognised by formatOfName and as
// the extension defaultOutput writes. A new format needs its row here for all three.
constexpr FormatName FORMATS[] = {
    {"png", OutputFormat::PNG}, {"svg", OutputFormat::SVG}, {"pdf", OutputFormat::PDF}};

// The comparison is exact, capitals included. formatOfName lowers the extension before calling,
// but --format passes its value as typed, so "out.PNG" is understood while "--format PNG" is
// refused.
std::optional<OutputFormat> formatNamed(std::string_view name) {
  for (const FormatName& f : FORMATS)
    if (f.name == name)
      return f.format;
  return std::nullopt;
}

// The reverse lookup of formatNamed. A format without a row in FORMATS gives an empty name, and
// defaultOutput would then build an extension of a bare dot.
std::string_view formatName(OutputFormat format) {
  for (const FormatName& f : FORMATS)
    if (f.format == format)
      return f.name;
  return {};
}

// The format an output name's extension says: PNG when it has none (as
// "-" and "picture"), empty when it names no format.
std::optional<OutputFormat> formatOfName(const std::string& output) {
  // The path's extension is that of its last component, so the dot in "run.2/picture" does not
  // count. The cast to unsigned char in the loop below matters because std::tolower is undefined
  // for negative char values, which bytes outside ASCII can be.
  std::string extension = std::filesystem::path(output).extension().string();
  for (char& c : extension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  // Covers both no extension and a name that ends in a dot, whose extension is "." alone.
  if (extension.size() < 2)
    return OutputFormat::PNG;
  // The leading dot is dropped to match the table's names. An extension such as ".jpg" comes back
  // empty, which parseCommandLine reports as an error instead of guessing a format.
  return formatNamed(std::string_view(extension).substr(1));
}

// Called once the format is final, since the extension follows from it. Without an input, or with
// standard input, there is no file name to borrow, so a fixed stem is used.
std::string defaultOutput(const std::optional<std::string>& input, OutputFormat format) {
  const std::string extension = std::string(".").append(formatName(format));
  if (!input)
    return "default-graph" + extension;
  if (*input == STANDARD_INPUT)
    return "stdin" + extension;
  // filename() drops the folders, so the output does not land beside the input: "data/graph.json"
  // as SVG becomes plain "graph.svg". Only the last extension is replaced, so "a.b.json" becomes
  // "a.b.svg".
  return std::filesystem::path(*input).filename().replace_extension(extension).string();
}

// A byte count, whole, with an optional K, M or G (powers of 1024), from 1
// to DEFAULT_MAX_INPUT.
bool parseByteCount(std::string_view text, std::uint64_t& bytes) {
  // The number of bits the unit shifts the count by; 0 when the text ends in no unit.
  int shift = 0;
  if (!text.empty()) {
    const std::string_view units = "KMG";
    if (const std::size_t unit = units.find(text.back()); unit != std::string_view::npos) {
      // The unit's place in "KMG" gives the power: K at 0 shifts by 10, M at 1 by 20, G at 2 by
      // 30. Lower-case units are not found, stay in the text and make the number parse fail.
      shift = 10 * int(unit + 1);
      text.remove_suffix(1);
    }
  }
  // from_chars takes no minus sign for an unsigned type, so "-1" is refused instead of wrapping
  // round to a huge count.
  std::uint64_t count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The limit is shifted down instead of the count up, so a huge count cannot overflow before it
  // is compared. With a limit of 4G, "4G" compares 4 with 4 and passes, while "5G" compares 5 with
  // 4 and fails. A lone "K" has become empty by now and is refused too.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || count == 0 ||
      count > (DEFAULT_MAX_INPUT >> shift))
    return false;
  // Written only after all the tests, so a refused text leaves the caller's limit as it was.
  bytes = count << shift;
  return true;
}

// The member of reading that the attribute option name sets; null for
// another option.
std::string* propertyOption(std::string_view name, DocumentOptions& reading) {
  // Returning the member's address lets applyValue treat these options in one branch, with one
  // check for an empty value. The pointer leads into the caller's reading and is good for as long
  // as that object is.
  if (name == "--label-property")
    return &reading.labelProperty;
  if (name == "--color-property")
    return &reading.colorProperty;
  if (name == "--size-property")
    return &reading.sizeProperty;
  if (name == "--width-property")
    return &reading.widthProperty;
  // Null is the ordinary answer for the other options: applyValue's chain of tests then goes on to
  // its next branch.
  return nullptr;
}

// Colours separated by commas, at least two of them.
bool parseColorList(std::string_view text, std::vector<Color>& colors) {
  // A list replaces the colours already there instead of adding to them, so a repeated
  // --density-colors lets the last one count.
  colors.clear();
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a further comma, find gives npos, and substr(0, npos) takes the whole rest, so the
    // last colour needs no case of its own.
    const std::optional<Color> color = parseColorText(text.substr(0, comma));
    if (!color)
      return false;
    colors.push_back(*color);
    // The last colour has been stored by now, so the size is final. "#000000,#ffffff" finds its
    // comma at 7, stores one colour, then finds no comma and ends with two: true. "#000000" alone
    // ends with one: false.
    if (comma == std::string_view::npos)
      return colors.size() >= 2;
    text.remove_prefix(comma + 1);
  }
}

// The input formats' names, "json, dot, ... or tsv".
std::string inputFormatList() {
  // Built from the table so that a format added there also shows in --input-format's error
  // message. The separator goes before each name and depends on its position: three names a, b, c
  // give "a, b or c".
  constexpr std::size_t COUNT = std::size(INPUT_FORMATS);
  std::string list;
  for (std::size_t i = 0; i < COUNT; ++i)
    list += std::string(i == 0           ? ""
                        : i + 1 == COUNT ? " or "
                                         : ", ") +
            std::string(formatName(INPUT_FORMATS[i]));
  return list;
}

// Applies option name with its value; an empty string on success.
std::string applyValue(std::string_view name, std::string_view value, RenderOptions& options) {
  // Expects a name that takesValue accepts, since the last branch takes whatever the others leave.
  // Values are applied in the order given, so a repeated option overrides the earlier one. On an
  // error options may be partly changed, and the caller must drop them. Checks that involve two
  // options belong in parseCommandLine, as the other option may not have been read yet.
  if (name == "-o" || name == "--output") {
    if (value.empty())
      return "the output file name is empty";
    options.output = value;
  } else if (name == "--size") {
    if (!parseSize(value, options))
      return "--size takes WxH, both between 1 and " + std::to_string(MAX_IMAGE_SIDE) + ", not \"" +
             std::string(value) + "\"";
  } else if (name == "--region") {
    // Parsed into a local first, so that options.region is set only from a complete rectangle.
    PixelBox region;
    if (!parseRegion(value, region))
      return "--region takes X,Y,W,H in pixels (W and H at least 1), not \"" + std::string(value) +
             "\"";
    options.region = region;
  } else if (name == "--background") {
    std::optional<Color> color = parseColorText(value);
    if (!color)
      return "--background takes \"#rrggbb\" or \"#rrggbbaa\", not \"" + std::string(value) + "\"";
    options.background = *color;
  } else if (name == "--label-halo") {
    if (value == "none" || value == "auto") {
      // Only the kind changes here; the colour member matters for Kind::COLOR, whose branch below
      // sets both together.
      options.labelHalo.kind = value == "none" ? LabelHalo::Kind::NONE : LabelHalo::Kind::AUTO;
    } else if (const std::optional<Color> color = parseColorText(value)) {
      options.labelHalo = {LabelHalo::Kind::COLOR, *color};
    } else {
      return "--label-halo takes none, auto, \"#rrggbb\" or \"#rrggbbaa\", not \"" +
             std::string(value) + "\"";
    }
  } else if (name == "--format") {
    std::optional<OutputFormat> format = formatNamed(value);
    if (!format)
      return "--format takes png, svg or pdf, not \"" + std::string(value) + "\"";
    options.format = *format;
  } else if (name == "--compression") {
    if (value == "fast")
      options.compression = Compression::Fast;
    else if (value == "small")
      options.compression = Compression::Small;
    else
      return "--compression takes \"fast\" or \"small\", not \"" + std::string(value) + "\"";
  } else if (std::string* property = propertyOption(name, options.reading)) {
    // property is null for all names but the four of propertyOption, so this branch and the tests
    // after it share one chain.
    if (value.empty())
      return std::string(name) + " takes an attribute name, not an empty one";
    *property = value;
  } else if (name == "--node-size") {
    double pixels = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pixels);
    // from_chars also reads "nan" and "inf" as numbers. The lower bound is written as !(pixels >=
    // MIN_NODE_PIXELS) because a comparison with NaN is false, so NaN is refused; pixels <
    // MIN_NODE_PIXELS would let it through. Infinity fails the upper bound.
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
        !(pixels >= MIN_NODE_PIXELS) || pixels > MAX_NODE_PIXELS)
      return "--node-size takes pixels from " + std::to_string(int(MIN_NODE_PIXELS)) + " to " +
             std::to_string(int(MAX_NODE_PIXELS)) + ", not \"" + std::string(value) + "\"";
    options.sizing.nodePixels = pixels;
  } else if (name == "--layout") {
    const std::optional<LayoutEngine> engine = parseLayoutEngine(value);
    if (!engine)
      return "--layout takes neato, fdp, sfdp, dot or none, not \"" + std::string(value) + "\"";
    options.layout.engine = *engine;
  } else if (name == "--legend") {
    const std::optional<LegendPlace> place = parseLegendPlace(value);
    if (!place)
      return "--legend takes none, auto, top-left, top-right, bottom-left or bottom-right, not \"" +
             std::string(value) + "\"";
    options.legend = *place;
  } else if (name == "--overlap") {
    if (value == "auto") {
      // auto is tested before parseOverlapMode and undoes a mode set by an earlier --overlap.
      options.layout.overlap.clear();
    } else if (const std::optional<std::string> mode = parseOverlapMode(value)) {
      options.layout.overlap = *mode;
    } else {
      return "--overlap takes auto, true, false, prism, prismN, scale, scalexy, voronoi, "
             "compress, vpsc, ipsep, ortho, orthoxy, orthoyx, portho, porthoxy or porthoyx, not "
             "\"" +
             std::string(value) + "\"";
    }
  } else if (name == "--seed") {
    // Being unsigned, the seed takes no minus sign, and a number above UINT_MAX makes from_chars
    // report an error instead of wrapping.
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
      return "--labels takes all, clear, inside or none, not \"" + std::string(value) + "\"";
    options.labels = *mode;
  } else if (name == "--max-input") {
    if (!parseByteCount(value, options.maxInput))
      return "--max-input takes a byte count from 1 to 4G (K, M and G are powers of 1024), not \"" +
             std::string(value) + "\"";
  } else if (name == "--density") {
    if (value == "auto")
      options.density.mode = DensityMode::AUTO;
    else if (value == "on")
      options.density.mode = DensityMode::ON;
    else if (value == "off")
      options.density.mode = DensityMode::OFF;
    else
      return "--density takes auto, on or off, not \"" + std::string(value) + "\"";
  } else if (name == "--density-shade") {
    if (value == "eq-hist")
      options.density.shade = DensityShade::EQ_HIST;
    else if (value == "log")
      options.density.shade = DensityShade::LOG;
    else if (value == "linear")
      options.density.shade = DensityShade::LINEAR;
    else
      return "--density-shade takes eq-hist, log or linear, not \"" + std::string(value) + "\"";
  } else if (name == "--edge-raster") {
    if (value == "auto")
      options.edgeRaster = EdgeRaster::AUTO;
    else if (value == "cpu")
      options.edgeRaster = EdgeRaster::CPU;
    else if (value == "gl")
      options.edgeRaster = EdgeRaster::GL;
    else
      return "--edge-raster takes auto, cpu or gl, not \"" + std::string(value) + "\"";
  } else if (name == "--density-colors") {
    if (!parseColorList(value, options.density.colors))
      return "--density-colors takes two colours or more, \"#rrggbb\" or \"#rrggbbaa\", "
             "separated by commas, not \"" +
             std::string(value) + "\"";
  } else if (name == "--input-format") {
    options.inputFormat = inputFormatNamed(value);
    if (!options.inputFormat)
      return "--input-format takes " + inputFormatList() + ", not \"" + std::string(value) + "\"";
  } else if (name == "--link-key") {
    if (value.empty())
      return "--link-key takes a property name, not an empty one";
    options.reading.linkKey = std::string(value);
  } else if (name == "--nodes") {
    if (value.empty())
      return "--nodes takes a node table file, not an empty name";
    options.nodeTable = std::string(value);
  } else if (name == "--texture-root") {
    // Kept as written; nothing here checks that the folder exists.
    options.textureRoot = std::string(value);
  } else if (name == "--tiles") {
    if (value.empty())
      return "the tiles' folder name is empty";
    options.tilesFolder = std::string(value);
  } else if (name == "--tile-size") {
    // parseCount alone would let sizes up to MAX_IMAGE_SIDE through, hence the second test against
    // the pyramid's own maximum. It reads tileSide after parseCount has filled it, so the order of
    // the two matters.
    if (!parseCount(value, options.tileSide, pyramid::MIN_TILE_SIZE) ||
        options.tileSide > pyramid::MAX_TILE_SIZE)
      return "--tile-size takes a whole number of pixels from " +
             std::to_string(pyramid::MIN_TILE_SIZE) + " to " +
             std::to_string(pyramid::MAX_TILE_SIZE) + ", not \"" + std::string(value) + "\"";
  } else if (name == "--max-zoom") {
    int level = 0;
    // Level 0, a pyramid of a single tile, is a valid depth, so the lower bound is 0 and not 1.
    if (!parseCount(value, level, 0) || level > pyramid::MAX_LEVEL)
      return "--max-zoom takes a level from 0 to " + std::to_string(pyramid::MAX_LEVEL) +
             ", not \"" + std::string(value) + "\"";
    options.maxZoom = level;
  } else if (name == "--shard") {
    std::string error;
    // parseShard words its own error, which is passed on unchanged. The caller takes an empty
    // string for success, so parseShard must fill error whenever it returns no shard.
    const std::optional<pyramid::Shard> shard = pyramid::parseShard(value, error);
    if (!shard)
      return error;
    options.shard = *shard;
  } else {
    // What remains is --plugins. A name added to takesValue without a branch above would end up
    // here and be stored as the plug-in folder.
    options.pluginFolder = std::string(value);
  }
  return {};
}

// Decides whether parseCommandLine looks for a value at all, so the list must agree with
// applyValue's branches and propertyOption. An option handled there but left out here is reported
// as unknown.
bool takesValue(std::string_view name) {
  return name == "-o" || name == "--output" || name == "--size" || name == "--region" ||
         name == "--background" || name == "--plugins" || name == "--compression" ||
         name == "--label-property" || name == "--color-property" || name == "--layout" ||
         name == "--seed" || name == "--format" || name == "--font" || name == "--labels" ||
         name == "--label-halo" || name == "--texture-root" || name == "--max-input" ||
         name == "--node-size" || name == "--overlap" || name == "--legend" ||
         name == "--size-property" || name == "--width-property" || name == "--density" ||
         name == "--density-shade" || name == "--density-colors" || name == "--edge-raster" ||
         name == "--tiles" || name == "--tile-size" || name == "--max-zoom" || name == "--shard" ||
         name == "--input-format" || name == "--nodes" || name == "--link-key";
}

} // namespace

// Works in two passes: the loop applies each argument on its own, then the checks that compare
// options run once all are known, so the order of the arguments does not affect them. The result
// holds either options and an empty message, or no options and the message for the user.
CommandLineOutcome parseCommandLine(const std::vector<std::string_view>& arguments) {
  RenderOptions options;
  // The options cannot tell a default from the same value typed by the user, and the checks after
  // the loop depend on that difference, for instance to refuse --size beside --tiles.
  bool outputGiven = false, formatGiven = false, sizeGiven = false, tileSizeGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      // Reading goes on after --help and --version, so a bad argument elsewhere on the line is
      // still a usage error.
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    std::string_view name = argument, value;
    bool inlineValue = false;
    // Only options with two dashes can carry their value after "=", so "-o=x.png" is unknown. The
    // split is at the first "=", and a value may contain more of them: "--font=a=b.ttf" names the
    // file "a=b.ttf".
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      // A flag of its own is needed because the value may be empty: "--output=" must reach
      // applyValue as an empty name and not swallow the next argument.
      inlineValue = true;
    }
    if (takesValue(name)) {
      if (!inlineValue) {
        if (i + 1 == arguments.size())
          return usageError(std::string(name) + " needs a value");
        // The next argument is taken whatever it looks like, which lets "-o -" work. It also means
        // that in "--size --help" the second word is read as a size and refused.
        value = arguments[++i];
      }
      if (std::string error = applyValue(name, value, options); !error.empty())
        return usageError(error);
      outputGiven = outputGiven || name == "-o" || name == "--output";
      formatGiven = formatGiven || name == "--format";
      sizeGiven = sizeGiven || name == "--size";
      tileSizeGiven = tileSizeGiven || name == "--tile-size";
      continue;
    }
    // A lone "-" is too short for this test and goes on to be the input, meaning standard input.
    // Options that take no value also end up here when given one, as "--version=2".
    if (argument.size() > 1 && argument.starts_with("-"))
      return usageError("unknown option " + std::string(argument));
    if (options.input)
      return usageError("more than one input file: " + *options.input + " and " +
                        std::string(argument));
    options.input = std::string(argument);
  }
  // A region that just touches the border passes: in a picture 1024 wide, X 924 with W 100 reaches
  // 1024, while X 1000 with W 100 reaches 1100 and is refused. parseRegion has bounded each number
  // by MAX_IMAGE_SIDE, so the sums stay well within an int.
  if (const std::optional<PixelBox>& r = options.region;
      r && (r->x + r->width > options.width || r->y + r->height > options.height))
    return usageError("--region " + std::to_string(r->x) + "," + std::to_string(r->y) + "," +
                      std::to_string(r->width) + "," + std::to_string(r->height) +
                      " reaches outside the " + std::to_string(options.width) + "x" +
                      std::to_string(options.height) + " picture");
  // Tiles leave here, before the output name, the format and the picture's size are settled, as
  // none of these apply to a pyramid. The half-picture limit on --node-size is skipped as well,
  // and so is the copy of the size into options.sizing.
  if (options.tilesFolder) {
    if (outputGiven || formatGiven || sizeGiven || options.region)
      return usageError("--tiles writes a pyramid of tiles: -o, --format, --size and --region "
                        "are for pictures");
    // A pyramid has its own default tile size, which must not override one the user gave.
    if (!tileSizeGiven)
      options.tileSide = pyramid::DEFAULT_TILE_SIZE;
    return {options, {}};
  }
  // Reached only without --tiles. A shard count of 1 passes, as it divides nothing.
  if (options.maxZoom || options.shard.count > 1)
    return usageError("--max-zoom and --shard are for --tiles");
  // An explicit --format wins over the name, so "-o out.jpg --format png" is accepted although its
  // extension names no format.
  if (outputGiven && !formatGiven) {
    const std::optional<OutputFormat> format = formatOfName(options.output);
    if (!format)
      return usageError("cannot tell the format of " + options.output +
                        " by its extension: use .png, .svg or .pdf, or --format png|svg|pdf");
    options.format = *format;
  }
  // Must follow the step above: in "-o out.svg --region 0,0,10,10" the format is known to be SVG
  // only once the extension has been read.
  if (options.region && options.format != OutputFormat::PNG)
    return usageError("--region is for PNG output only");
  // Dividing by 2.0 keeps the half pixel: for a shorter side of 101 the limit is 50.5, where a
  // whole-number division would give 50.
  if (const std::optional<double> pixels = options.sizing.nodePixels;
      pixels && *pixels > std::min(options.width, options.height) / 2.0)
    return usageError("--node-size " + std::string(shortPixels(*pixels)) +
                      " is more than half the picture's shorter side (" +
                      std::to_string(std::min(options.width, options.height)) + " px)");
  // sizing keeps its own copy of the picture's size, taken here because width and height no longer
  // change.
  options.sizing.width = options.width;
  options.sizing.height = options.height;
  // Comes last because the extension depends on the format: "graph.json --format pdf" is written
  // to "graph.pdf".
  if (!outputGiven)
    options.output = defaultOutput(options.input, options.format);
  return {options, {}};
}

// The raw string needs its TEXT delimiter because the help itself contains a closing parenthesis
// followed by a quote, in the "viewCoords" example, which would end a plain raw string. Line
// breaks and spaces are printed as they stand. Limits and defaults are typed out here, while
// applyValue's messages take several of them from constants, so a changed constant needs a change
// here too.
std::string usageText() {
  return R"TEXT(Usage: qvl-render [INPUT] [-o OUT.png] [--format png|svg|pdf] [--size WxH]
                  [--region X,Y,W,H] [--background COLOR] [--plugins DIR]
                  [--compression fast|small] [--label-property NAME]
                  [--color-property NAME] [--layout NAME] [--seed N] [--font FILE]
                  [--labels MODE] [--label-halo HALO] [--texture-root DIR]
                  [--max-input BYTES]
                  [--node-size PX] [--size-property NAME] [--width-property NAME]
                  [--overlap MODE] [--legend PLACE] [--density auto|on|off]
                  [--density-shade eq-hist|log|linear] [--density-colors COLOR,COLOR,...]
                  [--edge-raster auto|cpu|gl]
                  [--tile-size N] [--tiles DIR [--max-zoom N] [--shard K/N]]
                  [--input-format NAME] [--nodes FILE] [--link-key NAME]

Draws a graph with the "2D - Polygon" node shape and writes it as a PNG, an
SVG or a PDF.

INPUT is node-link JSON ({"nodes": [{"id": ..., ...}], "links": [{"source": ...,
"target": ...}]}), a GeoJSON FeatureCollection, or a Graphviz DOT file (.gv,
.dot: its pos, width, height, shape, colours, style, label and penwidth
drawn). A node without "id" is known
by its index, and a link end that is a number names the node of that id, else
the node of that index. Node attributes: "viewLayout" [x, y, z], "viewSize"
[w, h, d], "viewRotation" (degrees), "viewColor" and "viewBorderColor"
([r, g, b, a] or "#rrggbb[aa]"), "viewBorderWidth", "viewTexture" (PNG path
relative to INPUT's folder, inside it or --texture-root), "viewCoords"
([[x, y, z], ...] or "((x,y,z), ...)"), "viewLabel", "viewLabelColor",
"viewFontSize"; link attributes: "viewColor",
"viewSize" (width). A top-level "defaults" object sets the node defaults, and
its "links" object the link defaults; "directed": true draws arrowheads.
Nodes without "viewLayout" are laid out with Graphviz (nodes that have one
keep it). Without INPUT, an embedded default graph is drawn; INPUT - reads
standard input to its end.

A GeoJSON FeatureCollection's "links" join features named by "id" or by the
property --link-key names: each edge runs between the features' nearest
parts, from outline to outline.

INPUT may also be GraphML or GEXF, told by the extension (.graphml, .gexf),
else by the content, as on standard input. GraphML's attributes x, y, size,
r, g, b, color and label (an edge's color and weight), and GEXF's viz
position, size, color, shape and thickness (else weight) set the layout, size,
colour, outline, label and width; every attribute serves --label-property and
--color-property.

INPUT may also be an edge list, CSV (.csv) or TSV (.tsv), whose header names
its "source" and "target" columns ("weight" the width, "color" the colour, a
"type" of "directed" throughout arrowheads), with --nodes naming its node
table (id, label, x, y, size, color); every column serves the attribute
options.

Input formats, chosen by --input-format, else by INPUT's extension, else by
its first bytes: json (.json, .geojson), dot (.gv, .dot), graphml (.graphml),
gexf (.gexf), gml (.gml), csv (.csv), tsv (.tsv).

INPUT may also be GML (.gml, or told by "graph [" or "Creator"): a node's id,
label and graphics x, y, w, h and fill, an edge's source, target, weight and
graphics fill and width; every other scalar serves the attribute options.

  -o, --output OUT.png   the image to write (default: INPUT's name with the
                         format's extension); - writes it to standard output
  --format FORMAT        png, svg or pdf (default: OUT's extension .png, .svg
                         or .pdf; png when OUT has none)
  --size WxH             picture size in pixels, each side up to 65535
                         (default 1024x1024)
  --region X,Y,W,H       draw and write only the W x H rectangle of the
                         picture whose top left corner is pixel (X, Y),
                         at the whole picture's scale (PNG only)
  --background COLOR     "#rrggbb" or "#rrggbbaa" (default #ffffff)
  --plugins DIR          the folder of plug-in modules to load
  --compression fast|small
                         fast (the default) writes quickly, small writes
                         smaller files more slowly
  --label-property NAME  label each node with its attribute NAME (a GeoJSON
                         feature property), a string or a number
  --color-property NAME  colour nodes by the distinct values of attribute NAME
  --legend PLACE         where the legend of those colours goes: auto (the
                         default: the corner where it covers least), top-left,
                         top-right, bottom-left, bottom-right, or none
  --node-size PX         nodes without a "viewSize" of their own are PX pixels
                         wide (default: a share of the distance between
                         neighbouring nodes, or the default "viewSize")
  --size-property NAME   a node's area follows its number NAME (from 0 up)
  --width-property NAME  a link's width follows its number NAME (from 0 up)
  --layout NAME          neato, fdp, sfdp, dot or none (default: dot for a
                         directed DOT file, else neato below 1000 nodes, sfdp
                         from there; none leaves them at the origin)
  --seed N               the layout's random seed, for a different repeatable layout
  --overlap MODE         how the layout treats overlapping nodes, as Graphviz's
                         "overlap": true keeps them, prism (or false) and scale
                         remove them, ...; auto (the default) chooses
  --font FILE            the label font (default: DejaVu Sans, found with fontconfig)
  --labels MODE          all (default): every label at the first of its places
                         (inside its node, beside it, over it) that overlaps no
                         other label, clear of other nodes where one is, larger
                         nodes first; clear: never over another node; inside:
                         only inside their node; none: no labels
  --label-halo HALO      the outline 1.5 pixels wide around each label's glyphs:
                         auto (default: the colour under the label, or black or
                         white where that is too close to the label's), none, or
                         a COLOR
  --texture-root DIR     the folder textures must lie in (default: INPUT's folder);
                         a texture outside it is drawn untextured, with a warning
  --input-format NAME    read INPUT as json, dot, graphml, gexf, gml, csv or tsv,
                         whatever its extension or content
  --nodes FILE           an edge list's node table (CSV, or TSV by .tsv)
  --link-key NAME        the feature property by which a GeoJSON "links" entry
                         names a feature no "id" matches (default name)
  --max-input BYTES      the largest input read, with K, M or G for powers of
                         1024 (default and most 4G); a larger one is refused
  --density MODE         auto (default): a density picture when the lines would
                         cover the picture several times over (said on
                         standard error); on: always; off: never. In a density
                         picture, edges and nodes under 2 pixels are counted
                         per pixel and the counts shaded through a colour ramp;
                         larger nodes and labels are drawn over it
  --density-shade SHADE  eq-hist (default): counts by their rank in the picture;
                         log: by their logarithm; linear: as they are
  --density-colors LIST  the ramp, lowest count first, two colours or more
                         (default #fde725,#5ec962,#21918c,#3b528b,#440154)
  --edge-raster WAY      how a PNG's edge lines are drawn: auto (default): by
                         the CPU when they would cover half the picture or
                         more, else by OpenGL with the nodes; cpu; gl
  --tile-size N          draw the picture in tiles of N pixels a side, 16 to
                         4096 (default 1024; 256 for --tiles)
  --tiles DIR            write a tile pyramid into DIR instead of a picture:
                         DIR/{z}/{x}/{y}.png, level 0 one tile of the whole
                         graph, each level twice the last, up to the level at
                         which the smallest node is 16 pixels wide; tiles of
                         background only are left out; DIR/index.html views it
  --max-zoom N           the pyramid's deepest level at most (0 to 12)
  --shard K/N            draw only the K-th of N parts of the pyramid (1 <= K <=
                         N), so that N processes or machines share it; the parts
                         together are the whole pyramid
  -h, --help             this text
  --version              the version

Exit status: 0 on success, 1 when the input or the rendering fails, 2 on bad usage.
)TEXT";
}

} // namespace qvl::render
