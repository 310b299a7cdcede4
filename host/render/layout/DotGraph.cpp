// SPDX-License-Identifier: Apache-2.0
#include "DotGraph.h"

#include "DotColors.h"
#include "DotShapes.h"
#include "FontLookup.h"
#include "GraphvizMessages.h"
#include "LabelText.h"
#include "PrintableText.h"
#include "TextShaper.h"
#include "Utf8.h"

#include <graphviz/cgraph.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>

namespace qvl::render {

namespace {

constexpr double POINTS_PER_INCH = 72;
constexpr double DEFAULT_WIDTH = 0.75, DEFAULT_HEIGHT = 0.5; // inches
constexpr double POINT_SIDE = 0.05;                          // inches, shape=point
constexpr double DEFAULT_FONT_SIZE = 14;                     // points
// The room about a label in a node that does not set its margin, in points
// each way: Graphviz's 0.11 x 0.055 inch a side, as it rounds it.
constexpr double LABEL_ROOM_X = 16, LABEL_ROOM_Y = 8;
// Fonts beyond this many distinct names measure labels in the default font,
// as they are drawn in it: each match costs fontconfig a search.
constexpr std::size_t MOST_FONT_NAMES = 64;
// Labels are shaped at most this size (points), and larger ones scaled.
constexpr double LARGEST_MEASURED_FONT = 512;
// The farthest a position may lie from the origin, in points: as far as the
// picture draws (and a single-precision coordinate holds).
constexpr double FARTHEST_POSITION = 1e30;
// Graphviz's narrowest node side, in inches.
constexpr double NARROWEST_SIDE = 0.01;
// The widest side read, in inches: far past any drawing, and finite in points.
constexpr double WIDEST_SIDE = 1e20;
// The widest cluster margin read, in points.
constexpr double WIDEST_MARGIN = 1e6;
// Warnings of one kind beyond the first few are counted, not listed.
constexpr std::size_t WARNINGS_LISTED = 5;
const Color TRANSPARENT(255, 255, 255, 0);
const Color LIGHT_GREY(211, 211, 211); // Graphviz's fill for style=filled alone

struct GraphCloser {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using Graph = std::unique_ptr<Agraph_t, GraphCloser>;

// A syntax or value error, carried to parseDotGraph's one line.
struct DotError {
  std::string message;
};

// libcgraph's input: the text, handed over a chunk at a time.
struct TextChannel {
  std::string_view text;
  std::size_t at = 0;
};

int readChunk(void* channel, char* buffer, int size) {
  auto* input = static_cast<TextChannel*>(channel);
  const std::size_t count = std::min(std::size_t(size), input->text.size() - input->at);
  std::memcpy(buffer, input->text.data() + input->at, count);
  input->at += count;
  return int(count);
}

// The line and column of cgraph's "syntax error in line N near 'TOKEN'":
// the column is that of TOKEN's first place on the line, else 1.
std::string syntaxError(std::string_view text, std::string_view sourceName,
                        const std::string& message) {
  const std::size_t lineAt = message.find("line ");
  if (lineAt == std::string::npos)
    return std::string(sourceName) + ": " + message;
  std::size_t line = 0;
  std::from_chars(message.data() + lineAt + 5, message.data() + message.size(), line);
  std::string token;
  if (const std::size_t near = message.find("near '"); near != std::string::npos)
    token = message.substr(near + 6, message.rfind('\'') - near - 6);
  std::size_t start = 0;
  for (std::size_t n = 1; n < line && start != std::string_view::npos; ++n)
    if ((start = text.find('\n', start)) != std::string_view::npos)
      ++start;
  std::size_t column = 1;
  if (start != std::string_view::npos && !token.empty()) {
    const std::string_view rest = text.substr(start, text.find('\n', start) - start);
    if (const std::size_t found = rest.find(token); found != std::string_view::npos)
      column = found + 1;
  }
  return std::string(sourceName) + ":" + std::to_string(std::max<std::size_t>(line, 1)) + ":" +
         std::to_string(column) + ": syntax error near '" + token + "'";
}

// The first graph of text, or a DotError.
Graph readGraph(std::string_view text, std::string_view sourceName, std::string& warnings) {
  GraphvizMessages messages;
  TextChannel channel{text};
  Agiodisc_t io{readChunk, AgIoDisc.putstr, AgIoDisc.flush};
  Agdisc_t discipline{&AgMemDisc, &AgIdDisc, &io};
  // A node's label is its name unless it sets one, as in Graphviz's
  // programs: the default every graph read from now on declares.
  agattr(nullptr, AGNODE, const_cast<char*>("label"), const_cast<char*>("\\N"));
  agreadline(1);
  Graph graph(agread(&channel, &discipline));
  if (!graph) {
    std::string first = messages.firstLine("not a DOT graph");
    if (first.starts_with("Error: "))
      first.erase(0, 7);
    throw DotError{first.find("syntax error") != std::string::npos
                       ? syntaxError(text, sourceName, first)
                       : std::string(sourceName) + ": " + first};
  }
  warnings = messages.text();
  return graph;
}

// The value of attribute name on object, empty when unset or undeclared.
std::string_view valueOf(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::optional<double> numberOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value) || end == text.data())
    return std::nullopt;
  return value;
}

// Text that is UTF-8: Latin-1 converted when the graph's charset says so,
// else every byte that is not UTF-8 replaced by U+FFFD.
std::string utf8Text(std::string_view text, bool latin1) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (latin1 && c >= 0x80) {
      result += char(0xC0 | (c >> 6));
      result += char(0x80 | (c & 0x3F));
      ++i;
    } else if (const std::size_t length = latin1 ? 1 : decodeUtf8(text, i).length; length > 0) {
      result.append(text.substr(i, length));
      i += length;
    } else {
      result += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return result;
}

// text as a JSON string, the form --color-property's categories take.
std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + '"';
}

// An HTML-like label's text: its tags left out, its five entities decoded.
std::string htmlText(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<' || c == '>') {
      inTag = c == '<';
      continue;
    }
    if (inTag)
      continue;
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool decoded = false;
    for (const auto& [entity, character] : ENTITIES)
      if (html.substr(i).starts_with(entity)) {
        text += character;
        i += entity.size() - 1;
        decoded = true;
        break;
      }
    if (!decoded)
      text += c;
  }
  return text;
}

// A record label's text: its fields' texts, separated by spaces, without
// the braces, bars and port names that lay the fields out.
std::string recordText(std::string_view label) {
  std::string text;
  bool inPort = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '\\' && i + 1 < label.size()) {
      text += label[++i];
    } else if (c == '<') {
      inPort = true;
    } else if (c == '>') {
      inPort = false;
    } else if (!inPort) {
      text += c == '{' || c == '}' || c == '|' ? ' ' : c;
    }
  }
  return text;
}

// The lines of a label as Graphviz breaks it: at \n, \l and \r (a
// backslash's own escape \\ aside) and at a line feed.
std::vector<std::string_view> labelLines(std::string_view label) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const bool escape = label[i] == '\\' && i + 1 < label.size();
    if (escape && (label[i + 1] == 'n' || label[i + 1] == 'l' || label[i + 1] == 'r')) {
      lines.push_back(label.substr(start, i - start));
      start = ++i + 1;
    } else if (escape) {
      ++i;
    } else if (label[i] == '\n') {
      lines.push_back(label.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < label.size() || lines.empty())
    lines.push_back(label.substr(start));
  return lines;
}

// The size of label text, measured with the project's own shaping in the font
// each label is drawn in. Not thread-safe.
class LabelMeasure {
public:
  // The widest of lines and their height, in points, at fontSize points in the
  // font fontName picks (the default font without one, or past
  // MOST_FONT_NAMES); nullopt when that font cannot be opened.
  std::optional<Coord> size(const std::vector<std::string>& lines,
                            const std::optional<std::string>& fontName, double fontSize) {
    TextShaper* const shaper = shaperOf(fontName);
    if (shaper == nullptr)
      return std::nullopt;
    // Shaped within the sizes a face takes, then scaled: unhinted
    // advances grow in proportion to the size.
    const double shapedSize = std::clamp(fontSize, 1.0, LARGEST_MEASURED_FONT);
    double width = 0, height = 0;
    for (const std::string& line : lines) {
      const ShapedText shaped = shaper->shape(boundLabelText(line).text, shapedSize);
      width = std::max(width, shaped.advance);
      height += shaped.ascent + shaped.descent;
    }
    const double scale = fontSize / shapedSize;
    return Coord(float(std::min(width * scale, WIDEST_SIDE)),
                 float(std::min(height * scale, WIDEST_SIDE)), 0.f);
  }

private:
  TextShaper* shaperOf(const std::optional<std::string>& fontName) {
    std::string file;
    if (fontName) {
      auto found = fileOfName.find(*fontName);
      if (found == fileOfName.end() && fileOfName.size() < MOST_FONT_NAMES)
        found = fileOfName.emplace(*fontName, fontFileOfName(*fontName)).first;
      if (found != fileOfName.end())
        file = found->second;
    }
    auto found = shapers.find(file);
    if (found == shapers.end()) {
      std::unique_ptr<TextShaper> shaper;
      try {
        shaper = std::make_unique<TextShaper>(file.empty() ? defaultFontFile() : file);
      } catch (const std::runtime_error&) {
        // no font to measure in: the node keeps its given size
      }
      found = shapers.emplace(file, std::move(shaper)).first;
    }
    return found->second.get();
  }

  std::unordered_map<std::string, std::string> fileOfName;              // "": no such font
  std::unordered_map<std::string, std::unique_ptr<TextShaper>> shapers; // by file, "": the default
};

// A label's escapes resolved: \N the node's name, \G the graph's, \n, \l
// and \r line ends (drawn as spaces: a label is one line), \\ and \" the
// character.
std::string escapedText(std::string_view label, std::string_view nodeName,
                        std::string_view graphName) {
  std::string text;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '\\' || i + 1 == label.size()) {
      text += label[i];
      continue;
    }
    const char next = label[++i];
    if (next == 'N')
      text += nodeName;
    else if (next == 'G')
      text += graphName;
    else if (next == 'n' || next == 'l' || next == 'r')
      text += ' ';
    else
      text += next;
  }
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// What the reader collects besides the document: warnings by kind, each
// kind listed a few times and then counted.
class Warnings {
public:
  explicit Warnings(std::string_view sourceName) : source(sourceName) {}

  void add(const std::string& kind, const std::string& line) {
    std::size_t& count = counts[kind];
    if (++count <= WARNINGS_LISTED)
      lines.push_back(printableLine(source + ": " + line));
  }

  std::vector<std::string> take() {
    for (const auto& [kind, count] : counts)
      if (count > WARNINGS_LISTED)
        lines.push_back(printableLine(source + ": " + std::to_string(count - WARNINGS_LISTED) +
                                      " more of: " + kind));
    return std::move(lines);
  }

private:
  std::string source;
  std::map<std::string, std::size_t> counts;
  std::vector<std::string> lines;
};

// Whether a style list ("filled,bold") holds word.
bool hasStyle(std::string_view style, std::string_view word) {
  while (!style.empty()) {
    const std::size_t comma = style.find(',');
    std::string_view item = style.substr(0, comma);
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ')
      item.remove_suffix(1);
    if (item == word)
      return true;
    if (comma == std::string_view::npos)
      break;
    style.remove_prefix(comma + 1);
  }
  return false;
}

// The stroke a style list asks for: dashed, dotted, else solid.
LineStyle lineStyleOf(std::string_view style) {
  return hasStyle(style, "dashed")   ? LineStyle::DASHED
         : hasStyle(style, "dotted") ? LineStyle::DOTTED
                                     : LineStyle::SOLID;
}

// Maps one graph's nodes and edges onto a document.
class Mapper {
public:
  Mapper(Agraph_t* graph, std::string_view sourceName, const DocumentOptions& options,
         Warnings& warnings)
      : graph(graph), source(sourceName), options(options), warnings(warnings),
        latin1(isLatin1(valueOf(graph, "charset"))), graphName(agnameof(graph)) {}

  GraphDocument map() {
    GraphDocument document;
    document.directed = agisdirected(graph) != 0;
    for (Agnode_t* n = agfstnode(graph); n != nullptr; n = agnxtnode(graph, n)) {
      if (AGSEQ(n) >= indices.size())
        indices.resize(AGSEQ(n) + 1);
      indices[AGSEQ(n)] = document.nodes.size();
      document.nodes.push_back(node(n));
    }
    for (Agedge_t* e : edgesInOrder())
      if (std::optional<LinkRecord> link = this->link(e))
        document.links.push_back(*link);
    mapClusters(document);
    return document;
  }

  NamedMembers named;

private:
  static bool isLatin1(std::string_view charset) {
    std::string lower;
    for (const char c : charset)
      lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "latin1" || lower == "latin-1" || lower == "l1" || lower == "iso-8859-1" ||
           lower == "iso_8859-1" || lower == "iso8859-1" || lower == "iso-ir-100";
  }

  std::string nodeName(Agnode_t* n) const { return utf8Text(agnameof(n), latin1); }

  std::string where(Agnode_t* n) const { return "node " + jsonString(nodeName(n)); }

  // How messages name a node, an edge or a cluster.
  std::string ownerOf(void* object) const {
    if (AGTYPE(object) == AGNODE)
      return where(static_cast<Agnode_t*>(object));
    if (AGTYPE(object) == AGRAPH)
      return "cluster " + jsonString(utf8Text(agnameof(object), latin1));
    auto* e = static_cast<Agedge_t*>(object);
    return "edge " + jsonString(nodeName(agtail(e))) + " -> " + jsonString(nodeName(aghead(e)));
  }

  [[noreturn]] void fail(Agnode_t* n, const char* attribute, const std::string& what) const {
    throw DotError{source + ": " + where(n) + ": \"" + attribute + "\": " + what};
  }

  // The attribute as a number, its default when unset; a value that is not
  // a number is a warning, as Graphviz makes it.
  double number(void* object, const char* name, double fallback) {
    const std::string_view text = value(object, name);
    if (text.empty())
      return fallback;
    if (const std::optional<double> value = numberOf(text))
      return *value;
    warnings.add(std::string("\"") + name + "\" that is not a number",
                 ownerOf(object) + ": \"" + name + "\" \"" + std::string(text) +
                     "\" is not a number");
    return fallback;
  }

  // An attribute as Graphviz reads a boolean: "true" or "yes" (any case), or
  // a whole number other than 0; false when unset or anything else.
  bool truth(void* object, const char* name) {
    const std::string_view text = value(object, name);
    if (text.empty())
      return false;
    if (strncasecmp(text.data(), "true", 5) == 0 || strncasecmp(text.data(), "yes", 4) == 0)
      return true;
    return std::isdigit(static_cast<unsigned char>(text[0])) && std::atoi(text.data()) != 0;
  }

  std::optional<Color> color(void* object, const char* name) {
    const std::string_view text = value(object, name);
    if (text.empty())
      return std::nullopt;
    if (std::optional<Color> parsed = parseDotColor(text, value(object, "colorscheme")))
      return parsed;
    warnings.add("colours that are not colours", ownerOf(object) + ": \"" + name + "\" \"" +
                                                     std::string(text) + "\" is not a colour");
    return std::nullopt;
  }

  // "x,y" or "x,y!" (a third component, z, is ignored), in points.
  std::optional<Coord> position(Agnode_t* n) {
    std::string_view text = value(n, "pos");
    if (text.empty())
      return std::nullopt;
    if (text.back() == '!')
      text.remove_suffix(1);
    const std::size_t comma = text.find(',');
    const std::optional<double> x = numberOf(text.substr(0, comma));
    const std::optional<double> y =
        comma == std::string_view::npos
            ? std::nullopt
            : numberOf(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1));
    if (!x || !y)
      fail(n, "pos", "\"" + std::string(text) + "\" is not a point \"x,y\"");
    if (std::fabs(*x) > FARTHEST_POSITION || std::fabs(*y) > FARTHEST_POSITION)
      fail(n, "pos",
           "\"" + std::string(text) + "\" lies beyond the largest coordinate drawn (1e+30)");
    return Coord(float(*x), float(*y), 0.f);
  }

  PolygonShape polygon(Agnode_t* n) {
    PolygonShape shape;
    shape.sides = int(std::clamp(number(n, "sides", 4), 0.0, 100.0));
    shape.skew = std::clamp(number(n, "skew", 0), -100.0, 100.0);
    shape.distortion = std::clamp(number(n, "distortion", 0), -100.0, 100.0);
    shape.orientation = std::fmod(number(n, "orientation", 0), 360.0);
    return shape;
  }

  // The node's outline in a node box of box's size (points), valid until
  // the next call; lastCoords holds its points, shared by every node of a
  // run with the same outline.
  const ShapeOutline& outline(Agnode_t* n, const Coord& box) {
    const std::string_view name = value(n, "shape");
    const PolygonShape shape = polygon(n);
    if (lastOutline && name == lastShapeName && shape.sides == lastShape.sides &&
        shape.skew == lastShape.skew && shape.distortion == lastShape.distortion &&
        shape.orientation == lastShape.orientation && (!lastOutline->boxSized || box == lastBox))
      return *lastOutline;
    std::optional<ShapeOutline> outline = shapeOutline(name.empty() ? "ellipse" : name, shape, box);
    if (!outline) {
      warnings.add("shapes Graphviz does not have",
                   where(n) + ": shape \"" + std::string(name) + "\" is not a shape; ellipse used");
      outline = shapeOutline("ellipse", shape, box);
    }
    lastShapeName = name;
    lastShape = shape;
    lastBox = box;
    lastOutline = std::move(outline);
    lastCoords = SharedCoordList(lastOutline->points);
    return *lastOutline;
  }

  // The node's box in points, from its width and height in inches.
  Coord size(Agnode_t* n, bool isPoint) {
    double width = number(n, "width", isPoint ? POINT_SIDE : DEFAULT_WIDTH);
    double height = number(n, "height", isPoint ? POINT_SIDE : DEFAULT_HEIGHT);
    width = std::clamp(width, NARROWEST_SIDE, WIDEST_SIDE) * POINTS_PER_INCH;
    height = std::clamp(height, NARROWEST_SIDE, WIDEST_SIDE) * POINTS_PER_INCH;
    return nodeBox(value(n, "shape"),
                   {width, height, !value(n, "width").empty(), !value(n, "height").empty()},
                   truth(n, "regular"));
  }

  // box (points) grown as Graphviz grows a node to hold its label, unless
  // the node is of fixed size, a point, or its label a record's fields or
  // an HTML table (which Graphviz lays out otherwise).
  Coord heldLabel(Agnode_t* n, std::string_view shapeName, const Coord& box) {
    const std::string_view fixed = value(n, "fixedsize");
    if (truth(n, "fixedsize") || fixed == "shape" || shapeName == "point" ||
        shapeName == "record" || shapeName == "Mrecord")
      return box;
    const std::string_view given = value(n, "label");
    char* const raw = const_cast<char*>(given.data()); // null: undeclared
    if (raw != nullptr && aghtmlstr(raw))
      return box;
    std::vector<std::string> lines;
    bool empty = true;
    for (const std::string_view line : labelLines(raw == nullptr ? "\\N" : given)) {
      lines.push_back(utf8Text(escapedText(line, agnameof(n), graphName), latin1));
      empty = empty && lines.back().empty();
    }
    if (empty)
      return box; // Graphviz pads no empty label
    // Read without a warning: the label's own reading warns of a bad one.
    const double fontSize = numberOf(value(n, "fontsize")).value_or(DEFAULT_FONT_SIZE);
    const std::optional<Coord> text =
        measure.size(lines, fontName(n), fontSize > 0 ? fontSize : DEFAULT_FONT_SIZE);
    if (!text)
      return box;
    const Coord room = labelRoom(n, shapeName);
    return grownToHold(shapeName.empty() ? "ellipse" : shapeName, polygon(n), box,
                       Coord(text->x() + room.x(), text->y() + room.y(), 0.f), truth(n, "regular"));
  }

  // The room about a node's label, in points each way: twice its "margin"
  // ("X" or "X,Y", inches), else Graphviz's default (none for plain).
  Coord labelRoom(Agnode_t* n, std::string_view shapeName) {
    const std::string_view margin = value(n, "margin");
    if (shapeName == "plain")
      return Coord(0.f, 0.f, 0.f);
    const std::size_t comma = margin.find(',');
    const std::optional<double> x = numberOf(margin.substr(0, comma));
    if (margin.empty() || !x || *x < 0)
      return Coord(float(LABEL_ROOM_X), float(LABEL_ROOM_Y), 0.f);
    const std::optional<double> y =
        comma == std::string_view::npos ? x : numberOf(margin.substr(comma + 1));
    const double side = std::min(*x, WIDEST_SIDE),
                 high = std::clamp(y.value_or(*x), 0.0, WIDEST_SIDE);
    return Coord(float(2 * side * POINTS_PER_INCH), float(2 * high * POINTS_PER_INCH), 0.f);
  }

  // The outline within a node box of box's size about the node's centre, as
  // Graphviz places it: the node drawn is the outline's bounding box, moved
  // off the centre where the outline does not reach the box's sides (a
  // triangle's base).
  static void placeOutline(const std::vector<Coord>& points, const Coord& box, NodeAttributes& a) {
    float left = 1, right = -1, bottom = 1, top = -1;
    for (const Coord& p : points) {
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      bottom = std::min(bottom, p.y());
      top = std::max(top, p.y());
    }
    const float halfWidth = box.x() / 2, halfHeight = box.y() / 2;
    a.size = Coord((right - left) * halfWidth, (top - bottom) * halfHeight, box.z());
    if (a.layout)
      a.layout = Coord(a.layout->x() + (left + right) / 2 * halfWidth,
                       a.layout->y() + (bottom + top) / 2 * halfHeight, a.layout->z());
  }

  std::optional<std::string> label(Agnode_t* n, const std::string_view shape) {
    const std::string_view given = value(n, "label");
    // A view of agxget's own string (NUL-terminated), which tells its kind.
    char* const raw = const_cast<char*>(given.data()); // null: undeclared
    std::string text = raw == nullptr ? std::string("\\N") : std::string(raw);
    if (raw != nullptr && aghtmlstr(raw))
      text = htmlText(text);
    else if (shape == "record" || shape == "Mrecord")
      text = escapedText(recordText(text), agnameof(n), graphName);
    else
      text = escapedText(text, agnameof(n), graphName);
    if (text.empty())
      return std::nullopt;
    return utf8Text(text, latin1);
  }

  // An edge's label, without one none.
  std::optional<std::string> label(Agedge_t* e) {
    const std::string_view given = value(e, "label");
    if (given.empty())
      return std::nullopt;
    char* const raw = const_cast<char*>(given.data());
    const char* const name = agnameof(e); // null for an edge without a key
    const std::string text = aghtmlstr(raw) ? htmlText(std::string(given))
                                            : escapedText(given, name ? name : "", graphName);
    if (text.empty())
      return std::nullopt;
    return utf8Text(text, latin1);
  }

  // The object's fontname, when set (Graphviz's own default, Times-Roman,
  // is the labels' default font here).
  std::optional<std::string> fontName(void* object) {
    const std::string_view name = value(object, "fontname");
    if (name.empty())
      return std::nullopt;
    return utf8Text(name, latin1);
  }

  // The attribute --label-property or --color-property names, when set.
  std::optional<std::string> namedValue(void* object, const std::string& name) {
    if (name.empty())
      return std::nullopt;
    const std::string_view text = value(object, name.c_str());
    if (text.empty())
      return std::nullopt;
    return utf8Text(text, latin1);
  }

  NodeRecord node(Agnode_t* n) {
    NodeRecord record;
    record.id = jsonString(nodeName(n));
    NodeAttributes& a = record.attributes;
    a.layout = position(n);
    const std::string_view shapeName = value(n, "shape");
    const bool isPoint = shapeName == "point";
    const Coord box = heldLabel(n, shapeName, size(n, isPoint));
    const ShapeOutline& shape = outline(n, box);
    placeOutline(shape.points, Coord(box.x() * shape.reachX, box.y() * shape.reachY, box.z()), a);
    a.coords = lastCoords;

    const std::string_view style = value(n, "style");
    const bool invisible = hasStyle(style, "invis");
    const std::optional<Color> given = color(n, "color");
    const Color border = given.value_or(Color(0, 0, 0));
    const bool filled = isPoint || hasStyle(style, "filled");
    // Filled without a fillcolor: the color, else light grey (a point: black).
    a.color = filled ? color(n, "fillcolor").value_or(given.value_or(isPoint ? border : LIGHT_GREY))
                     : TRANSPARENT;
    a.borderColor = border;
    const double peripheries = number(n, "peripheries", shape.peripheries);
    const double penwidth = number(n, "penwidth", hasStyle(style, "bold") ? 2 : 1);
    a.borderWidth = !shape.outlined || peripheries < 1 ? 0 : std::max(0.0, penwidth);
    record.borderStyle = lineStyleOf(style);
    if (shape.outlined && peripheries >= 2)
      record.extraOutlines = unsigned(std::min(peripheries - 1, double(MAX_EXTRA_OUTLINES)));
    if (invisible) {
      a.color = TRANSPARENT;
      a.borderWidth = 0;
      record.extraOutlines = 0;
    }

    if (std::optional<std::string> value = namedValue(n, options.labelProperty)) {
      a.label = std::move(value);
      named.label = true;
    } else if (!invisible && !isPoint) {
      a.label = label(n, shapeName);
    }
    if (a.label) {
      const double fontSize = number(n, "fontsize", DEFAULT_FONT_SIZE);
      a.fontSize = fontSize > 0 ? fontSize : DEFAULT_FONT_SIZE;
      a.labelColor = color(n, "fontcolor");
      a.fontName = fontName(n);
    }
    if (std::optional<std::string> value = namedValue(n, options.colorProperty)) {
      record.category = jsonString(*value);
      named.category = true;
    }
    return record;
  }

  // Whether sub-graph g is a cluster, as dot tells one: by its name.
  static bool isCluster(Agraph_t* g) {
    const char* name = agnameof(g);
    return name != nullptr && strncasecmp(name, "cluster", 7) == 0;
  }

  // Every cluster, in the file's order, each after the one that holds it
  // (those inside sub-graphs that are not clusters too), and each node a member of its innermost
  // one (of two that both hold it and neither the other, the later one). The walk keeps its own
  // stack: nesting as deep as the file is read safely.
  void mapClusters(GraphDocument& document) {
    struct Pending {
      Agraph_t* subgraph;
      std::optional<std::size_t> parent;
    };
    std::vector<Pending> stack;
    std::vector<Agraph_t*> children;
    const auto pushChildren = [&](Agraph_t* g, std::optional<std::size_t> parent) {
      children.clear();
      for (Agraph_t* sub = agfstsubg(g); sub != nullptr; sub = agnxtsubg(sub))
        children.push_back(sub);
      // In the order the file made them (libcgraph keeps them by id).
      std::sort(children.begin(), children.end(),
                [](Agraph_t* a, Agraph_t* b) { return AGSEQ(a) < AGSEQ(b); });
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        stack.push_back({*child, parent});
    };
    constexpr std::size_t NONE = std::size_t(-1);
    std::vector<std::size_t> innermost;
    pushChildren(graph, std::nullopt);
    while (!stack.empty()) {
      const Pending next = stack.back();
      stack.pop_back();
      std::optional<std::size_t> parent = next.parent;
      if (isCluster(next.subgraph)) {
        parent = document.clusters.size();
        document.clusters.push_back(cluster(next.subgraph, next.parent));
        innermost.resize(document.nodes.size(), NONE);
        for (Agnode_t* n = agfstnode(next.subgraph); n != nullptr; n = agnxtnode(next.subgraph, n))
          innermost[indices.at(AGSEQ(n))] = *parent;
      }
      pushChildren(next.subgraph, parent);
    }
    for (std::size_t i = 0; i < innermost.size(); ++i)
      if (innermost[i] != NONE)
        document.clusters[innermost[i]].members.push_back(i);
  }

  // count numbers separated by commas ("x,y", "llx,lly,urx,ury") within the
  // drawn range; empty when the text is not that.
  template <std::size_t count>
  static std::optional<std::array<double, count>> numberList(std::string_view text) {
    std::array<double, count> values{};
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t comma = text.find(',');
      if ((comma == std::string_view::npos) != (i + 1 == count))
        return std::nullopt;
      const std::optional<double> value = numberOf(text.substr(0, comma));
      if (!value || std::fabs(*value) > FARTHEST_POSITION)
        return std::nullopt;
      values[i] = *value;
      text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return values;
  }

  // The value of a cluster's name as count numbers, when set and valid; a
  // value that is not is a warning, and left unused.
  template <std::size_t count>
  std::optional<std::array<double, count>> numbers(Agraph_t* g, const char* name,
                                                   const char* what) {
    const std::string_view text = value(g, name);
    if (text.empty())
      return std::nullopt;
    std::optional<std::array<double, count>> values = numberList<count>(text);
    if (!values)
      warnings.add(std::string("\"") + name + "\" that is not " + what,
                   ownerOf(g) + ": \"" + name + "\" \"" + std::string(text) + "\" is not " + what +
                       "; unused");
    return values;
  }

  // A cluster's box, label and colours as Graphviz draws them: the border in
  // its pencolor, else its color, else black; filled (style=filled) with its
  // fillcolor, else its color, else light grey; a bgcolor fills it when
  // nothing else does; no border with peripheries=0; nothing at all with
  // style=invis. The label is at the top unless labelloc says b, centred
  // unless labeljust says l or r.
  ClusterRecord cluster(Agraph_t* g, std::optional<std::size_t> parent) {
    ClusterRecord c;
    c.name = utf8Text(agnameof(g), latin1);
    c.parent = parent;
    if (std::optional<std::array<double, 4>> box = numbers<4>(g, "bb", "a box \"x,y,x,y\"");
        box && (*box)[0] <= (*box)[2] && (*box)[1] <= (*box)[3])
      c.box = box;
    c.margin = std::clamp(number(g, "margin", c.margin), 0.0, WIDEST_MARGIN);
    const std::string_view style = value(g, "style");
    if (hasStyle(style, "invis")) {
      c.borderWidth = 0;
      return c;
    }
    const std::optional<Color> given = color(g, "color");
    c.border = color(g, "pencolor").value_or(given.value_or(Color(0, 0, 0)));
    std::optional<Color> fill = color(g, "fillcolor");
    if (!fill)
      fill = given;
    bool filled = hasStyle(style, "filled");
    if (!filled || !fill)
      if (const std::optional<Color> background = color(g, "bgcolor")) {
        fill = background;
        filled = true;
      }
    if (filled)
      c.fill = fill.value_or(LIGHT_GREY);
    const double penwidth = number(g, "penwidth", hasStyle(style, "bold") ? 2 : 1);
    c.borderWidth = number(g, "peripheries", 1) < 1 ? 0 : std::clamp(penwidth, 0.0, 1e6);
    c.borderStyle = lineStyleOf(style);

    const std::string_view givenLabel = value(g, "label");
    if (!givenLabel.empty()) {
      char* const raw = const_cast<char*>(givenLabel.data());
      const std::string text =
          aghtmlstr(raw) ? htmlText(raw) : escapedText(raw, agnameof(g), agnameof(g));
      if (!text.empty())
        c.label = utf8Text(text, latin1);
    }
    const std::string_view loc = value(g, "labelloc"), just = value(g, "labeljust");
    c.labelAtBottom = !loc.empty() && (loc.front() == 'b' || loc.front() == 'B');
    if (!just.empty() && (just.front() == 'l' || just.front() == 'r'))
      c.labelJustified = just.front();
    if (c.label && c.box)
      c.labelPosition = numbers<2>(g, "lp", "a point \"x,y\"");
    const double fontSize = number(g, "fontsize", DEFAULT_FONT_SIZE);
    c.fontSize = fontSize > 0 ? fontSize : DEFAULT_FONT_SIZE;
    c.labelColor = color(g, "fontcolor");
    c.fontName = fontName(g);
    return c;
  }

  // Every edge, in the order the file made them.
  std::vector<Agedge_t*> edgesInOrder() const {
    std::vector<Agedge_t*> edges;
    for (Agnode_t* n = agfstnode(graph); n != nullptr; n = agnxtnode(graph, n))
      for (Agedge_t* e = agfstout(graph, n); e != nullptr; e = agnxtout(graph, e))
        edges.push_back(e);
    std::sort(edges.begin(), edges.end(),
              [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
    return edges;
  }

  // Whether an end's arrowhead is drawn ("none" is not); a shape the
  // engine does not draw is drawn as the filled one, with a warning.
  bool drawsArrow(Agedge_t* e, const char* attribute) {
    const std::string_view shape = value(e, attribute);
    if (shape == "none")
      return false;
    if (!shape.empty() && shape != "normal")
      warnings.add("arrowheads drawn as \"normal\"", ownerOf(e) + ": " + attribute + " \"" +
                                                         std::string(shape) +
                                                         "\" is drawn as \"normal\"");
    return true;
  }

  // The ends of e that carry an arrowhead, by its dir (forward in a
  // digraph, none in a graph), arrowhead and arrowtail; empty when they are
  // the document's own rule (the head's end in a digraph, none in a graph).
  std::optional<std::uint8_t> arrowEnds(Agedge_t* e) {
    const bool directed = agisdirected(graph) != 0;
    std::string_view dir = value(e, "dir");
    if (dir.empty())
      dir = directed ? "forward" : "none";
    std::uint8_t ends = 0;
    if ((dir == "forward" || dir == "both") && drawsArrow(e, "arrowhead"))
      ends |= ARROW_AT_TARGET;
    if ((dir == "back" || dir == "both") && drawsArrow(e, "arrowtail"))
      ends |= ARROW_AT_SOURCE;
    if (ends == (directed ? ARROW_AT_TARGET : 0))
      return std::nullopt;
    return ends;
  }

  std::optional<LinkRecord> link(Agedge_t* e) {
    if (hasStyle(value(e, "style"), "invis"))
      return std::nullopt;
    LinkRecord link{
        indices.at(AGSEQ(agtail(e))), indices.at(AGSEQ(aghead(e))), color(e, "color"), {}};
    if (!value(e, "penwidth").empty()) {
      const double width = number(e, "penwidth", 1);
      if (!(width > 0))
        return std::nullopt; // drawn with no width: nothing to see
      link.width = width;
    }
    link.arrows = arrowEnds(e);
    link.style = lineStyleOf(value(e, "style"));
    if (std::optional<std::string> text = namedValue(e, options.labelProperty)) {
      link.label = std::move(text);
      named.label = true;
    } else {
      link.label = label(e);
    }
    if (namedValue(e, options.colorProperty))
      named.category = true;
    return link;
  }

  // The value of attribute name (a string that outlives the mapper) on
  // object, empty when unset or undeclared. Each name's symbol is looked up
  // once per kind of object, not at every read.
  std::string_view value(void* object, const char* name) {
    const int kind = AGTYPE(object) == AGINEDGE ? AGEDGE : AGTYPE(object);
    Agsym_t* symbol = nullptr;
    const auto known = std::find_if(symbols.begin(), symbols.end(), [&](const Symbol& s) {
      return s.name == name && s.kind == kind;
    });
    if (known != symbols.end()) {
      symbol = known->symbol;
    } else {
      symbol = agattr(graph, kind, const_cast<char*>(name), nullptr);
      symbols.push_back({name, kind, symbol});
    }
    if (symbol == nullptr)
      return {};
    const char* text = agxget(object, symbol);
    return text == nullptr ? std::string_view() : std::string_view(text);
  }

  std::string lastShapeName;
  PolygonShape lastShape;
  Coord lastBox;
  std::optional<ShapeOutline> lastOutline;
  SharedCoordList lastCoords;

  struct Symbol {
    const char* name;
    int kind;
    Agsym_t* symbol;
  };
  std::vector<Symbol> symbols;

  Agraph_t* graph;
  std::string source;
  const DocumentOptions& options;
  Warnings& warnings;
  bool latin1;
  std::string graphName;
  std::vector<std::size_t> indices; // of each node, by its sequence number
  LabelMeasure measure;
};

// Graphviz's own warnings while reading, each line one warning.
void addGraphvizWarnings(const std::string& messages, Warnings& warnings) {
  std::size_t start = 0;
  while (start < messages.size()) {
    const std::size_t end = std::min(messages.find('\n', start), messages.size());
    std::string line = messages.substr(start, end - start);
    if (line.starts_with("Warning: "))
      line.erase(0, 9);
    if (!line.empty())
      warnings.add("Graphviz's warnings", line);
    start = end + 1;
  }
}

void warnUnnamed(const DocumentOptions& options, const NamedMembers& named, Warnings& warnings) {
  if (!options.labelProperty.empty() && !named.label)
    warnings.add("--label-property", "no node, link or feature has \"" + options.labelProperty +
                                         "\" (--label-property)");
  if (!options.colorProperty.empty() && !named.category)
    warnings.add("--color-property", "no node, link or feature has \"" + options.colorProperty +
                                         "\" (--color-property)");
}

} // namespace

ParseOutcome parseDotGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options) {
  ParseOutcome outcome;
  Warnings warnings(sourceName);
  try {
    std::string graphvizWarnings;
    const Graph graph = readGraph(text, sourceName, graphvizWarnings);
    addGraphvizWarnings(graphvizWarnings, warnings);
    Mapper mapper(graph.get(), sourceName, options, warnings);
    outcome.document = mapper.map();
    warnUnnamed(options, mapper.named, warnings);
    outcome.warnings = warnings.take();
  } catch (const DotError& error) {
    outcome.error = printableLine(error.message);
  }
  return outcome;
}

bool prefersHierarchicalLayout(const GraphDocument& document) {
  return document.directed &&
         std::none_of(document.nodes.begin(), document.nodes.end(), [](const NodeRecord& record) {
           return record.attributes.layout.has_value();
         });
}

} // namespace qvl::render
