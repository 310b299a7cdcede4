// SPDX-License-Identifier: Apache-2.0
#include "XmlGraph.h"

#include "PrintableText.h"
#include "RecordValues.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <expat.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace qvl::render {

namespace {

// The bytes handed to expat at once.
constexpr std::size_t CHUNK = std::size_t(1) << 16;

// Heterogeneous lookup by std::string_view.
struct TextHash {
  using is_transparent = void;
  // A string and a view of the same characters hash alike, so with std::equal_to<> the maps can be
  // searched by a view of expat's text without building a std::string for the lookup.
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};
using IdMap = boost::unordered_flat_map<std::string, std::size_t, TextHash, std::equal_to<>>;
using IdSet = boost::unordered_flat_set<std::string, TextHash, std::equal_to<>>;

// A fault of the document, at the place of the record (or token) it
// concerns; the reader stops expat on it.
struct XmlFault {
  // Both count from 1. Expat's lines already do, but its columns start at 0, so the code that
  // takes a column from expat adds 1.
  std::size_t line, column;
  std::string message;
};

// The name of an element without its name-space prefix ("viz:color" is
// "color"), so that any prefix bound to GEXF's viz or yEd's graphics works.
std::string_view localName(const XML_Char* name) {
  // The result is a view into expat's own name, to be used within the handler call. The cut is at
  // the first colon, and a name without one is returned whole.
  const std::string_view text(name);
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The value of the attribute name in expat's NULL-terminated pairs.
const char* attribute(const XML_Char** attributes, std::string_view name) {
  // The array alternates names and values, hence the step of two. Names are compared in full,
  // prefix included, unlike element names, which go through localName. The pointer returned is
  // expat's, so a value that must outlive the handler has to be copied.
  for (; *attributes; attributes += 2)
    if (name == attributes[0])
      return attributes[1];
  return nullptr;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or blank text ends here. Past this point a last character that is not white space
  // exists, so the length computed below is at least 1.
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What the value of a declared attribute holds.
enum class ValueType { String, Integer, Real, Boolean };

ValueType valueTypeOf(std::string_view declared) {
  if (declared == "int" || declared == "long" || declared == "integer")
    return ValueType::Integer;
  if (declared == "float" || declared == "double")
    return ValueType::Real;
  // Any other type, whether "string" or a name not known here, is read as text, which typedJson
  // accepts whatever it holds.
  return declared == "boolean" ? ValueType::Boolean : ValueType::String;
}

// The attribute slots that something reads: the conventional names and the
// attributes --label-property and --color-property name. Any other attribute
// is not kept, so that a document of many attributes costs no more.
enum Slot : std::size_t {
  SLOT_X,
  SLOT_Y,
  SLOT_Z,
  SLOT_SIZE,
  SLOT_R,
  SLOT_G,
  SLOT_B,
  SLOT_COLOR,
  SLOT_LABEL,
  SLOT_WEIGHT,
  // The slots above hold an attribute's text as written; this one and the next hold JSON text. Its
  // value is also the length of CONVENTIONAL_NAMES, so a new conventional slot has to go above it,
  // with its name at the same place in that array.
  SLOT_LABEL_PROPERTY,
  SLOT_COLOR_PROPERTY,
  SLOT_COUNT,
  // One past the last index of SlotValues, so it has to be tested for before a slot is used as an
  // index.
  SLOT_NONE = SLOT_COUNT,
};

// The order must be that of Slot: slotOf returns an index into this array as the slot, and
// slotNumber finds the name by the slot. "size" at index 3 is SLOT_SIZE. The slots x, y, z and r,
// g, b must also stay consecutive, since finishNode and slotColor step through them by offset.
constexpr std::array<std::string_view, SLOT_LABEL_PROPERTY> CONVENTIONAL_NAMES{
    "x", "y", "z", "size", "r", "g", "b", "color", "label", "weight"};

// A declared attribute (a GraphML key, a GEXF attribute): its name, its
// type, the slots it fills and its default.
struct Declared {
  std::string name;
  ValueType type = ValueType::String;
  std::size_t conventional = SLOT_NONE; // the conventional slot, GraphML only
  bool labelProperty = false, colorProperty = false;
  std::optional<std::string> defaultValue;
};

// The values the current record has for each slot.
using SlotValues = std::array<std::optional<std::string>, SLOT_COUNT>;

// An outline, in units of the node's size, of a shape named by GEXF's
// viz:shape or yEd's Shape; empty for a disc or an ellipse (the default
// many-sided outline) and for names it does not know.
std::optional<CoordList> shapeOutline(std::string_view shape) {
  // The corners lie on a circle of diameter 1, and turn is the angle of the first. regular(6, 0)
  // starts at (0.5, 0) and goes on 60 degrees further at about (0.25, 0.433).
  const auto regular = [](int sides, double turn) {
    CoordList points;
    for (int i = 0; i < sides; ++i) {
      const double angle = turn + 2 * std::numbers::pi * i / sides;
      points.emplace_back(float(0.5 * std::cos(angle)), float(0.5 * std::sin(angle)), 0.f);
    }
    return points;
  };
  if (shape == "square" || shape == "rectangle" || shape == "roundrectangle")
    return CoordList{
        {-0.5f, -0.5f, 0.f}, {0.5f, -0.5f, 0.f}, {0.5f, 0.5f, 0.f}, {-0.5f, 0.5f, 0.f}};
  if (shape == "diamond")
    return CoordList{{0.f, -0.5f, 0.f}, {0.5f, 0.f, 0.f}, {0.f, 0.5f, 0.f}, {-0.5f, 0.f, 0.f}};
  if (shape == "triangle")
    return CoordList{{-0.5f, -0.5f, 0.f}, {0.5f, -0.5f, 0.f}, {0.f, 0.5f, 0.f}};
  if (shape == "hexagon")
    return regular(6, 0);
  // The turn of 22.5 degrees gives the octagon flat sides at the top, bottom, left and right,
  // where without it there would be corners.
  if (shape == "octagon")
    return regular(8, std::numbers::pi / 8);
  return std::nullopt;
}

// What an open element is, as far as the reader cares.
enum class Element {
  Root,       // <graphml> or <gexf>
  Graph,      // the graph read
  Key,        // GraphML <key>, GEXF <attribute>
  KeyDefault, // its <default>
  Node,
  Edge,
  Data,       // GraphML <data> of a node or edge, GEXF <attvalues>
  DataValue,  // the text of a <data> that fills a slot
  Graphics,   // yEd's graphics within a node's <data>
  LabelText,  // yEd's <NodeLabel>
  Attributes, // GEXF <attributes>
  Nested,     // a nested graph and what it holds, left out
  Skipped,    // anything else, and what it holds
};

enum class Dialect { None, GraphMl, Gexf };

class XmlGraphReader {
public:
  XmlGraphReader(std::string_view sourceName, const DocumentOptions& options,
                 const ReadProgress& progress)
      : sourceName(sourceName), options(options), progress(progress),
        parser(XML_ParserCreate(nullptr)) {
    if (!parser)
      throw std::bad_alloc();
    // Expat keeps this address and hands it to the handlers, so the reader has to stay where it
    // is. The deleted copy operations ensure that, as they also suppress the implicit moves.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlGraphReader::onStart, &XmlGraphReader::onEnd);
    XML_SetCharacterDataHandler(parser, &XmlGraphReader::onText);
    XML_SetEntityDeclHandler(parser, &XmlGraphReader::onEntityDeclaration);
  }
  ~XmlGraphReader() { XML_ParserFree(parser); }
  XmlGraphReader(const XmlGraphReader&) = delete;
  XmlGraphReader& operator=(const XmlGraphReader&) = delete;

  // Reads the chunks read gives (0 at the end) into the outcome.
  ParseOutcome read(const std::function<std::size_t(char*, std::size_t)>& readChunk);

private:
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL onEnd(void* self, const XML_Char* name);
  static void XMLCALL onText(void* self, const XML_Char* text, int length);
  static void XMLCALL onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*,
                                          const XML_Char*);

  // Each handler runs its step, and stops the parser on a fault.
  template <typename Step>
  void guarded(Step step);
  [[noreturn]] void fail(std::string message) const;
  [[noreturn]] void failAt(std::size_t line, std::size_t column, std::string message) const;
  void warn(std::string message);
  // Gives link the arrowheads of its own direction (GraphML's "directed",
  // "true" or "false"; GEXF's "type", "directed", "undirected" or "mutual"),
  // else (ownDirection null) those of the graph's.
  void setEnds(LinkRecord& link, const char* ownDirection) const;

  void start(std::string_view name, const XML_Char** attributes);
  void end();
  Element startRoot(std::string_view name, const XML_Char** attributes);
  Element startInRoot(std::string_view name, const XML_Char** attributes);
  Element startInGraph(std::string_view name, const XML_Char** attributes);
  Element startInRecord(std::string_view name, const XML_Char** attributes);
  Element startInData(std::string_view name, const XML_Char** attributes);
  void declareGraphMlKey(const XML_Char** attributes);
  void declareGexfAttribute(const XML_Char** attributes);
  void readGraph(const XML_Char** attributes);
  void startNode(const XML_Char** attributes);
  void startEdge(const XML_Char** attributes);
  // A GEXF node's or edge's "label" attribute, into the slots a "label"
  // value fills (and --label-property's and --color-property's when they
  // name it).
  void takeGexfLabel(const XML_Char** attributes);
  void readDataStart(const XML_Char** attributes);
  void readAttValue(const XML_Char** attributes);
  void readViz(std::string_view name, const XML_Char** attributes);
  void readYedGraphics(std::string_view name, const XML_Char** attributes);
  void finishNode();
  void finishEdge();
  void declareDefault();
  void applySlots(bool isNode);
  std::string typedJson(const Declared& declared, const std::string& value) const;
  double slotNumber(std::size_t slot) const;
  std::optional<Color> slotColor() const;
  std::size_t slotOf(const Declared& declared) const;
  std::size_t endIndex(const char* id, bool isSource, std::size_t link);
  void resolveLinks();
  std::string recordName() const;

  std::string sourceName;
  // options and progress are held by reference and must outlive the reader, whereas sourceName is
  // a copy. Both parseXmlGraph functions use the reader up within their own call, so their
  // arguments last long enough.
  const DocumentOptions& options;
  const ReadProgress& progress;
  XML_Parser parser;
  // Set by guarded for the first fault and not replaced, as later handlers return early. read()
  // turns it into the message of the outcome.
  std::optional<XmlFault> fault;
  std::exception_ptr escaped; // an exception a handler met, such as std::bad_alloc
  std::vector<std::string> warnings;

  Dialect dialect = Dialect::None;
  // One entry for each open element, skipped ones included, so that end() can pop exactly one for
  // each end tag. While start() classifies a new element, the last entry is its parent.
  std::vector<Element> open;
  std::size_t graphsRead = 0;
  bool inRecord = false, recordIsNode = false;
  std::size_t recordLine = 0, recordColumn = 0;
  bool gexfEdgeAttributes = false;          // within GEXF <attributes class="edge">
  // One buffer serves KeyDefault, DataValue and LabelText, because these cannot hold one another:
  // a child of any of them is Skipped. It is cleared when such an element starts.
  std::string text;                         // the text of the element whose text is read
  std::size_t textLine = 0, textColumn = 0; // where that element starts
  // Points into nodeKeys or edgeKeys, whose elements move when the map grows. It stays valid
  // because no attribute can be declared while a <data> is open. Null again once the element has
  // ended.
  const Declared* dataKey = nullptr;        // the declared attribute of the open <data>
  // The declared attributes whose <default> is read (a GraphML key "for"
  // "all" is one for nodes and one for edges).
  struct KeyOpen {
    const Declared* declared;
    bool forNodes;
  };
  std::vector<KeyOpen> keysOpen;

  // GraphML keys by id for nodes and edges; GEXF attributes by id.
  boost::unordered_flat_map<std::string, Declared, TextHash, std::equal_to<>> nodeKeys, edgeKeys;
  // slots belongs to the current record and is reset by startNode and startEdge. The two sets of
  // defaults gather over the document, and applySlots takes from them when a record ends.
  SlotValues slots, nodeDefaults, edgeDefaults;
  // GEXF's viz values and yEd's graphics, which win over the slots.
  NodeAttributes viz;
  // These edge values are reset by startEdge and read by finishEdge, as viz is by startNode and
  // finishNode.
  std::optional<Color> vizEdgeColor;
  std::optional<double> vizThickness, gexfWeight;

  GraphDocument document;
  // The keys are the ids as the document writes them, while NodeRecord::id holds the JSON-quoted
  // form, so look a node up by its plain id.
  IdMap nodeIndex;
  IdSet nestedNodes; // ids of the nodes of nested graphs, left out
  struct PendingEnd {
    std::size_t link;
    bool isSource;
    std::string id;
    std::size_t line, column;
  };
  // Ends whose node had not been read when the edge was. An edge may come before its nodes, so
  // resolveLinks settles these once the whole input has been parsed.
  std::vector<PendingEnd> pendingEnds;
  std::size_t nestedLeftOut = 0, hyperedgesLeftOut = 0, graphsLeftOut = 0;
  NamedMembers named; // whether the attributes the options name are declared
  // The arrowheads of the graph's default direction (edgedefault,
  // defaultedgetype): ArrowEnds flags.
  std::uint8_t defaultEnds = 0;
};

template <typename Step>
void XmlGraphReader::guarded(Step step) {
  // Expat may still call some handlers after XML_StopParser, such as the one for the end of an
  // empty element. Without this return, end() could pop an entry that start() never pushed, and a
  // later fault could replace the first.
  if (fault || escaped)
    return;
  try {
    step();
  } catch (const XmlFault& e) {
    fault = e;
    // XML_FALSE makes the stop final: the parser cannot be resumed, and XML_ParseBuffer reports an
    // error to read().
    XML_StopParser(parser, XML_FALSE);
  } catch (...) {
    // No exception may cross expat's C frames: it is thrown again once
    // XML_ParseBuffer has returned.
    escaped = std::current_exception();
    XML_StopParser(parser, XML_FALSE);
  }
}

// Places the fault at the event expat is handling, which suits a bad start tag. The checks in
// finishNode and finishEdge run at the end tag instead, so they call failAt with the place where
// the record starts.
void XmlGraphReader::fail(std::string message) const {
  failAt(XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1,
         std::move(message));
}

void XmlGraphReader::failAt(std::size_t line, std::size_t column, std::string message) const {
  // Faults raised before inRecord is set get no prefix, so startNode's checks of the id put the
  // node's number or id into the message themselves.
  if (inRecord)
    message = recordName() + ": " + message;
  throw XmlFault{line, column, std::move(message)};
}

void XmlGraphReader::warn(std::string message) {
  // The place is that of the current event. The record is not named here, so a caller that wants
  // it in the message, as startInRecord does, adds recordName() itself.
  warnings.push_back(sourceName + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ":" +
                     std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                     printableLine(message));
}

std::string XmlGraphReader::recordName() const {
  // Names the record added last. For an edge the number is the count of links less 1, so startEdge
  // has to append its link before it sets inRecord, or the subtraction would wrap for the first
  // edge.
  if (recordIsNode)
    return "node " + (document.nodes.empty() ? std::string("#0") : document.nodes.back().id);
  return "edge #" + std::to_string(document.links.size() - 1);
}

void XMLCALL XmlGraphReader::onStart(void* self, const XML_Char* name,
                                     const XML_Char** attributes) {
  auto* reader = static_cast<XmlGraphReader*>(self);
  reader->guarded([&] { reader->start(localName(name), attributes); });
}

void XMLCALL XmlGraphReader::onEnd(void* self, const XML_Char*) {
  auto* reader = static_cast<XmlGraphReader*>(self);
  reader->guarded([&] { reader->end(); });
}

void XMLCALL XmlGraphReader::onText(void* self, const XML_Char* text, int length) {
  auto* reader = static_cast<XmlGraphReader*>(self);
  // Text in any other element, such as the white space between tags, is dropped here without being
  // gathered.
  const Element element = reader->open.empty() ? Element::Skipped : reader->open.back();
  if (element != Element::KeyDefault && element != Element::DataValue &&
      element != Element::LabelText)
    return;
  reader->guarded([&] {
    // Expat may deliver one text in several pieces, so the total is checked before each is
    // appended. The fault points to where the element starts, since the current position is
    // somewhere inside the text.
    if (reader->text.size() + std::size_t(length) > MAX_XML_TOKEN)
      reader->failAt(reader->textLine, reader->textColumn,
                     "a text of more than " + std::to_string(MAX_XML_TOKEN >> 20) + " MiB");
    reader->text.append(text, std::size_t(length));
  });
}

void XMLCALL XmlGraphReader::onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*,
                                                 int, const XML_Char*, const XML_Char*,
                                                 const XML_Char*, const XML_Char*) {
  auto* reader = static_cast<XmlGraphReader*>(self);
  // The first declaration ends the reading, so no declared entity is ever expanded. The predefined
  // ones, such as amp and lt, need no declaration and still work.
  reader->guarded([&] {
    reader->fail("an entity declaration: entities are not read (no graph format needs them)");
  });
}

// Classifies an element by its parent and name, and does the work its start tag calls for.
// Whatever no case claims is Skipped, and so is everything below it, since a Skipped parent falls
// to the default case.
void XmlGraphReader::start(std::string_view name, const XML_Char** attributes) {
  // With MAX_XML_DEPTH elements open the next one is a fault, which bounds the stack of open
  // elements.
  if (open.size() >= MAX_XML_DEPTH)
    fail("elements nested more than " + std::to_string(MAX_XML_DEPTH) + " deep");
  Element element = Element::Skipped;
  if (open.empty())
    element = startRoot(name, attributes);
  else
    switch (open.back()) {
    case Element::Root:
      element = startInRoot(name, attributes);
      break;
    case Element::Graph:
      element = startInGraph(name, attributes);
      break;
    case Element::Attributes:
      if (name == "attribute") {
        declareGexfAttribute(attributes);
        element = Element::Key;
      }
      break;
    case Element::Key:
      // keysOpen is empty when no option or conventional name wants the key; its default is then
      // skipped without being read or checked.
      if (name == "default" && !keysOpen.empty()) {
        text.clear();
        element = Element::KeyDefault;
      }
      break;
    case Element::Node:
    case Element::Edge:
      element = startInRecord(name, attributes);
      break;
    case Element::Data:
    case Element::Graphics:
      element = startInData(name, attributes);
      break;
    case Element::Nested:
      // All descendants inherit Nested, so nothing inside a nested graph becomes a record. Node
      // ids are collected at any depth, which lets resolveLinks tell an edge to a node that was
      // left out from an edge to an id that exists nowhere.
      element = Element::Nested;
      if (name == "node")
        if (const char* id = attribute(attributes, "id"))
          nestedNodes.emplace(id);
      break;
    default:
      break;
    }
  if (element == Element::KeyDefault || element == Element::DataValue ||
      element == Element::LabelText) {
    textLine = XML_GetCurrentLineNumber(parser);
    textColumn = XML_GetCurrentColumnNumber(parser) + 1;
  }
  // Pushed last, because the steps above need open.back() to be the parent. A step that throws
  // pushes nothing, which is harmless because guarded ignores the handlers that follow.
  open.push_back(element);
}

Element XmlGraphReader::startRoot(std::string_view name, const XML_Char**) {
  // The dialect is set here and nowhere else, and later choices between GraphML's and GEXF's names
  // rest on it. The prefix is already cut off, so a root element with a prefix is recognised too.
  if (name == "graphml")
    dialect = Dialect::GraphMl;
  else if (name == "gexf")
    dialect = Dialect::Gexf;
  else
    fail("not a GraphML or GEXF document: its root element is <" + std::string(name) + ">");
  return Element::Root;
}

Element XmlGraphReader::startInRoot(std::string_view name, const XML_Char** attributes) {
  // Attributes are looked up as the data is read, so a key that comes after the graph has no
  // effect on the graph's records.
  if (name == "key" && dialect == Dialect::GraphMl) {
    declareGraphMlKey(attributes);
    return Element::Key;
  }
  if (name != "graph")
    return Element::Skipped;
  // Counts the graphs left out as well, and read() tests it for zero to report a document without
  // a graph. The warning is given for the first extra graph and not repeated.
  if (graphsRead++ > 0) {
    ++graphsLeftOut;
    if (graphsLeftOut == 1)
      warn("a second graph is left out: only a document's first graph is drawn");
    return Element::Skipped;
  }
  readGraph(attributes);
  return Element::Graph;
}

Element XmlGraphReader::startInGraph(std::string_view name, const XML_Char** attributes) {
  if (dialect == Dialect::Gexf) {
    // Because these wrappers count as Graph too, their children come back to this function, and
    // "node" and "edge" are handled alike in both dialects.
    if (name == "nodes" || name == "edges")
      return Element::Graph; // their members are read as the graph's
    if (name == "attributes") {
      const char* kind = attribute(attributes, "class");
      // A missing class, like any value but "edge", declares node attributes.
      gexfEdgeAttributes = kind && std::string_view(kind) == "edge";
      return Element::Attributes;
    }
  }
  if (name == "node") {
    startNode(attributes);
    return Element::Node;
  }
  if (name == "edge") {
    startEdge(attributes);
    return Element::Edge;
  }
  if (name == "hyperedge" && ++hyperedgesLeftOut == 1)
    warn("a hyperedge is left out: hyperedges are not drawn");
  return Element::Skipped;
}

Element XmlGraphReader::startInRecord(std::string_view name, const XML_Char** attributes) {
  if (name == "data" && dialect == Dialect::GraphMl) {
    readDataStart(attributes);
    // A <data> whose key fills a slot is read as text. Any other <data> of a node may hold yEd's
    // graphics, so its children go on to startInData, while that of an edge is skipped with all it
    // holds.
    if (dataKey) {
      text.clear();
      return Element::DataValue;
    }
    return recordIsNode ? Element::Graphics : Element::Skipped;
  }
  if (dialect == Dialect::Gexf) {
    if (name == "attvalues")
      return Element::Data;
    readViz(name, attributes);
  }
  // The nested graph is a "graph" element in GraphML and a "nodes" element in GEXF. The node that
  // holds it is kept and finished as usual at its own end tag. The first nested graph gives a
  // warning with its place, and read() adds the number of the others.
  if (recordIsNode && (name == "graph" || name == "nodes")) {
    if (++nestedLeftOut == 1)
      warn(recordName() + ": its nested graph is left out: nested graphs are not drawn");
    return Element::Nested;
  }
  return Element::Skipped;
}

Element XmlGraphReader::startInData(std::string_view name, const XML_Char** attributes) {
  if (dialect == Dialect::Gexf) {
    if (name == "attvalue")
      readAttValue(attributes);
    return Element::Skipped;
  }
  // The first label wins even when it is blank, because end() sets viz.label in any case. A later
  // NodeLabel goes on to readYedGraphics, which ignores that name.
  if (name == "NodeLabel" && !viz.label) {
    text.clear();
    return Element::LabelText;
  }
  readYedGraphics(name, attributes);
  // Returning Graphics whatever the element is called lets Geometry, Fill and Shape be found at
  // any depth below the <data>, including inside wrapper elements.
  return Element::Graphics;
}

// The slot a declared attribute fills, by its name.
std::size_t XmlGraphReader::slotOf(const Declared& declared) const {
  for (std::size_t i = 0; i < CONVENTIONAL_NAMES.size(); ++i)
    if (declared.name == CONVENTIONAL_NAMES[i])
      return i;
  return SLOT_NONE;
}

void XmlGraphReader::declareGraphMlKey(const XML_Char** attributes) {
  // Cleared before anything is declared: the pointers left from the previous key may become
  // invalid when the maps change, and a key that is not kept must not pass its default to the
  // previous one.
  keysOpen.clear();
  const char* id = attribute(attributes, "id");
  if (!id)
    fail("a <key> without an \"id\"");
  const char* name = attribute(attributes, "attr.name");
  const char* type = attribute(attributes, "attr.type");
  const char* domain = attribute(attributes, "for");
  const std::string_view kind = domain ? domain : "all";
  Declared declared;
  declared.name = name ? name : "";
  declared.type = valueTypeOf(type ? type : "string");
  declared.conventional = slotOf(declared);
  // An empty option means that it was not given. Without the first test, a key that has no
  // "attr.name" would match it.
  declared.labelProperty = !options.labelProperty.empty() && declared.name == options.labelProperty;
  declared.colorProperty = !options.colorProperty.empty() && declared.name == options.colorProperty;
  named.label |= declared.labelProperty;
  named.category |= declared.colorProperty;
  // A key nothing reads is not kept (yEd's graphics keys carry no name:
  // their <data> is read as graphics).
  const bool kept =
      declared.conventional != SLOT_NONE || declared.labelProperty || declared.colorProperty;
  // A "for" of "all", or none, declares the key for nodes and for edges; one that is neither
  // "all", "node" nor "edge" declares it for neither.
  for (const bool forNodes : {true, false}) {
    if (kind != "all" && kind != (forNodes ? "node" : "edge"))
      continue;
    auto& keys = forNodes ? nodeKeys : edgeKeys;
    // A later declaration of an id replaces the earlier one, which emplace alone would leave in
    // place. The old entry goes even when the new key is not kept.
    keys.erase(std::string_view(id));
    // At most one entry is added to each map, and its address is taken after that insertion, so
    // the pointer is still valid when the key's <default> is read.
    if (kept)
      keysOpen.push_back(KeyOpen{&keys.emplace(id, declared).first->second, forNodes});
  }
}

void XmlGraphReader::declareGexfAttribute(const XML_Char** attributes) {
  keysOpen.clear();
  const char* id = attribute(attributes, "id");
  const char* title = attribute(attributes, "title");
  const char* type = attribute(attributes, "type");
  if (!id)
    fail("an <attribute> without an \"id\"");
  Declared declared;
  // An attribute without a title can be named by its id. No conventional slot is set for GEXF, so
  // an attribute titled "size" does not size the nodes unless some other rule reads it.
  declared.name = title ? title : id;
  declared.type = valueTypeOf(type ? type : "string");
  declared.labelProperty = !options.labelProperty.empty() && declared.name == options.labelProperty;
  declared.colorProperty = !options.colorProperty.empty() && declared.name == options.colorProperty;
  named.label |= declared.labelProperty;
  named.category |= declared.colorProperty;
  auto& keys = gexfEdgeAttributes ? edgeKeys : nodeKeys;
  // With the entry gone, readAttValue finds no key and passes over the attribute's values.
  // keysOpen stays empty, so its default is skipped as well.
  if (!declared.labelProperty && !declared.colorProperty) {
    keys.erase(std::string_view(id));
    return;
  }
  keys.erase(std::string_view(id));
  keysOpen.push_back(KeyOpen{&keys.emplace(id, declared).first->second, !gexfEdgeAttributes});
}

// The arrowheads of a direction as GraphML and GEXF write it: "true" and
// "directed" at the target, "mutual" at both ends, anything else none.
std::uint8_t arrowEndsOf(std::string_view direction) {
  return direction == "true" || direction == "directed" ? ARROW_AT_TARGET
         : direction == "mutual"                        ? ARROW_AT_TARGET | ARROW_AT_SOURCE
                                                        : 0;
}

void XmlGraphReader::readGraph(const XML_Char** attributes) {
  const char* direction =
      attribute(attributes, dialect == Dialect::GraphMl ? "edgedefault" : "defaultedgetype");
  defaultEnds = direction ? arrowEndsOf(direction) : 0;
  // A default of "mutual" is not directed: the document counts as undirected, defaultEnds keeps
  // both flags, and setEnds then stores arrows on each edge that has no direction of its own.
  document.directed = defaultEnds == ARROW_AT_TARGET;
}

void XmlGraphReader::setEnds(LinkRecord& link, const char* ownDirection) const {
  // In a directed document an edge of type "undirected" yields 0, which differs from
  // ARROW_AT_TARGET, so 0 is stored in its arrows. An edge of type "directed" matches the document
  // and its arrows are left untouched.
  const std::uint8_t ends = ownDirection ? arrowEndsOf(ownDirection) : defaultEnds;
  // Only an edge whose ends differ from those a directed or undirected
  // document gives every edge carries its own.
  if (ends != (document.directed ? ARROW_AT_TARGET : 0))
    link.arrows = ends;
}

void XmlGraphReader::takeGexfLabel(const XML_Char** attributes) {
  if (dialect != Dialect::Gexf)
    return;
  if (const char* label = attribute(attributes, "label")) {
    // This runs at the record's start tag, so an <attvalue> read later for a declared attribute
    // titled "label" overwrites the two property slots. The plain label slot keeps this text.
    slots[SLOT_LABEL] = label;
    if (options.labelProperty == "label")
      slots[SLOT_LABEL_PROPERTY] = jsonQuoted(label);
    if (options.colorProperty == "label")
      slots[SLOT_COLOR_PROPERTY] = jsonQuoted(label);
  }
}

void XmlGraphReader::startNode(const XML_Char** attributes) {
  const char* id = attribute(attributes, "id");
  if (!id)
    fail("node #" + std::to_string(document.nodes.size()) + ": a node without an \"id\"");
  const std::string_view key(id);
  // The size is taken before the record is appended, so it is the index that emplace_back is about
  // to fill. For a repeated id emplace keeps the first entry and returns false, which becomes the
  // fault.
  if (!nodeIndex.emplace(std::string(key), document.nodes.size()).second)
    fail("node " + jsonQuoted(key) + ": duplicate id");
  NodeRecord& node = document.nodes.emplace_back();
  node.id = jsonQuoted(key);
  inRecord = true;
  recordIsNode = true;
  recordLine = XML_GetCurrentLineNumber(parser);
  recordColumn = XML_GetCurrentColumnNumber(parser) + 1;
  // Without these resets, a value the previous record had would count as this one's own and keep
  // applySlots from using the default.
  slots = {};
  viz = {};
  takeGexfLabel(attributes);
  // node.id is already JSON text, which is what the property slots hold. A value the node gives
  // for a declared attribute that is itself named "id" replaces it later.
  if (options.labelProperty == "id")
    slots[SLOT_LABEL_PROPERTY] = node.id;
  if (options.colorProperty == "id")
    slots[SLOT_COLOR_PROPERTY] = node.id;
  // "id" and "label" are XML attributes here and need no declaration, so they are marked as found
  // at this point; otherwise read() would warn that no node or edge has them.
  named.label |=
      options.labelProperty == "id" || (slots[SLOT_LABEL] && options.labelProperty == "label");
  named.category |=
      options.colorProperty == "id" || (slots[SLOT_LABEL] && options.colorProperty == "label");
}

// The node index an edge's end names, or (not yet read) a pending end.
std::size_t XmlGraphReader::endIndex(const char* id, bool isSource, std::size_t link) {
  if (const auto found = nodeIndex.find(std::string_view(id)); found != nodeIndex.end())
    return found->second;
  // The 0 returned is a placeholder. resolveLinks puts the real index in its place, drops the
  // link, or fails with the place of the edge, which is why line and column are stored along with
  // the id.
  pendingEnds.push_back(PendingEnd{link, isSource, id, recordLine, recordColumn});
  return 0;
}

void XmlGraphReader::startEdge(const XML_Char** attributes) {
  const std::size_t link = document.links.size();
  document.links.push_back(LinkRecord{0, 0, {}, {}});
  inRecord = true;
  recordIsNode = false;
  recordLine = XML_GetCurrentLineNumber(parser);
  recordColumn = XML_GetCurrentColumnNumber(parser) + 1;
  slots = {};
  vizEdgeColor.reset();
  vizThickness.reset();
  gexfWeight.reset();
  const char* source = attribute(attributes, "source");
  const char* target = attribute(attributes, "target");
  // When both are missing, the message names "source".
  if (!source || !target)
    fail(std::string("missing \"") + (source ? "target" : "source") + "\"");
  document.links[link].source = endIndex(source, true, link);
  document.links[link].target = endIndex(target, false, link);
  const char* ownDirection =
      attribute(attributes, dialect == Dialect::GraphMl ? "directed" : "type");
  setEnds(document.links[link], ownDirection);
  takeGexfLabel(attributes);
  named.label |= slots[SLOT_LABEL] && options.labelProperty == "label";
  if (dialect == Dialect::Gexf)
    if (const char* weight = attribute(attributes, "weight")) {
      // Zero and negative weights pass this check, and finishEdge decides whether the weight
      // becomes a width. Text that is not a number is a fault at once.
      gexfWeight = finiteNumber(weight);
      if (!gexfWeight)
        fail("\"weight\": " + shortQuoted(weight) + " is not a finite number");
    }
}

void XmlGraphReader::readDataStart(const XML_Char** attributes) {
  dataKey = nullptr;
  const char* key = attribute(attributes, "key");
  if (!key)
    fail("a <data> without a \"key\"");
  const auto& keys = recordIsNode ? nodeKeys : edgeKeys;
  // For a key that was never declared, or that nothing reads, dataKey stays null, and
  // startInRecord decides by that.
  if (const auto found = keys.find(std::string_view(key)); found != keys.end())
    dataKey = &found->second;
}

void XmlGraphReader::readAttValue(const XML_Char** attributes) {
  // "for" is tried first and "id" stands in for it. A missing value is a fault, while a value for
  // an attribute that is not kept is passed over below without its type being checked.
  const char* id = attribute(attributes, "for");
  if (!id)
    id = attribute(attributes, "id");
  const char* value = attribute(attributes, "value");
  if (!id || !value)
    fail("an <attvalue> needs \"for\" and \"value\"");
  const auto& keys = recordIsNode ? nodeKeys : edgeKeys;
  const auto found = keys.find(std::string_view(id));
  if (found == keys.end())
    return;
  if (found->second.labelProperty)
    slots[SLOT_LABEL_PROPERTY] = typedJson(found->second, value);
  if (found->second.colorProperty)
    slots[SLOT_COLOR_PROPERTY] = typedJson(found->second, value);
}

// A byte of a colour: a whole number from 0 to 255.
unsigned char colorByte(std::string_view text, std::string_view name,
                        const std::function<void(std::string)>& fail) {
  // fail has to throw, because the lines after each call rely on the check having held. "128"
  // gives 128, "12.5" is refused as not an integer, and "256" is refused by the range check,
  // without which the cast could not represent it.
  const std::optional<double> value = finiteNumber(text);
  if (!value || *value != std::floor(*value))
    fail("\"" + std::string(name) + "\": colour byte " + shortQuoted(text) + " is not an integer");
  if (*value < 0 || *value > 255)
    fail("\"" + std::string(name) + "\": colour byte " + std::string(trimmed(text)) +
         " is outside 0 to 255");
  return static_cast<unsigned char>(*value);
}

// GEXF's viz:color (r, g, b and a from 0 to 1, or 1.3's hex), viz:position,
// viz:size, viz:thickness and viz:shape.
void XmlGraphReader::readViz(std::string_view name, const XML_Char** attributes) {
  const auto failHere = [this](std::string message) { fail(std::move(message)); };
  // A member that is absent gives an empty result, while one that is present but malformed is a
  // fault, so the callers below need to test only for absence.
  const auto number = [&](const char* member, bool positive) -> std::optional<double> {
    const char* text = attribute(attributes, member);
    if (!text)
      return std::nullopt;
    const std::optional<double> value = finiteNumber(text);
    if (!value || (positive && !(*value > 0)))
      fail("<" + std::string(name) + "> \"" + member + "\": " + shortQuoted(text) + " is not a " +
           (positive ? "positive number" : "finite number"));
    return value;
  };
  if (name == "color") {
    Color color;
    if (const char* hex = attribute(attributes, "hex")) {
      const std::optional<Color> parsed = parseColorText(hex);
      if (!parsed)
        fail("<color> \"hex\": " + shortQuoted(hex) + " is not a colour (#rrggbb)");
      color = *parsed;
    } else {
      for (std::size_t i = 0; i < 3; ++i) {
        const char* member = i == 0 ? "r" : i == 1 ? "g" : "b";
        const char* byte = attribute(attributes, member);
        // A missing channel is 0, so a colour that gives nothing but r="255" is pure red.
        color[i] = byte ? colorByte(byte, member, failHere) : 0;
      }
    }
    if (const std::optional<double> alpha = number("a", false)) {
      if (*alpha < 0 || *alpha > 1)
        fail("<color> \"a\": " + std::to_string(*alpha) + " is outside 0 to 1");
      // Applies to both forms, so "a" also replaces the alpha of a hex colour. The range check
      // above keeps the result within a byte: 0.5 gives 127.5, which lround takes to 128.
      color[3] = static_cast<unsigned char>(std::lround(*alpha * 255));
    }
    (recordIsNode ? viz.color : vizEdgeColor) = color;
  } else if (name == "position") {
    const std::optional<double> x = number("x", false), y = number("y", false),
                                z = number("z", false);
    // A position needs both x and y, and a missing z is 0. All three have been checked by now, so
    // a malformed z is a fault even when x is absent.
    if (x && y)
      viz.layout = Coord(float(*x), float(*y), float(z.value_or(0)));
  } else if (name == "size") {
    if (const std::optional<double> size = number("value", true))
      viz.size = Coord(float(*size), float(*size), 0.f);
  } else if (name == "thickness") {
    vizThickness = number("value", true);
  } else if (name == "shape" && recordIsNode) {
    // A name that shapeOutline does not know leaves coords empty, and finishNode then sets no
    // outline.
    if (const char* shape = attribute(attributes, "value"))
      viz.coords = shapeOutline(shape);
  }
}

// yEd's node graphics: Geometry (the box's top left corner and its size, y
// downwards), Fill, and Shape.
void XmlGraphReader::readYedGraphics(std::string_view name, const XML_Char** attributes) {
  if (name == "Geometry") {
    // Unlike in readViz, a malformed number is no fault here: it counts as absent, and the test
    // below then ignores the whole box.
    const auto value = [&](const char* member) {
      const char* text = attribute(attributes, member);
      return text ? finiteNumber(text) : std::nullopt;
    };
    const std::optional<double> x = value("x"), y = value("y"), width = value("width"),
                                height = value("height");
    if (x && y && width && height && *width > 0 && *height > 0) {
      // Moves from the corner to the centre and turns y upwards. With x 10, y 20, width 30 and
      // height 40 the centre is (25, -40) and the size is (30, 40).
      viz.layout = Coord(float(*x + *width / 2), float(-(*y + *height / 2)), 0.f);
      viz.size = Coord(float(*width), float(*height), 0.f);
    }
  } else if (name == "Fill") {
    const char* color = attribute(attributes, "color");
    const char* hasColor = attribute(attributes, "hasColor");
    // A fill with hasColor="false" is not drawn, so its colour is not taken. A colour that cannot
    // be parsed is ignored rather than reported.
    if (color && !(hasColor && std::string_view(hasColor) == "false"))
      if (const std::optional<Color> parsed = parseColorText(color))
        viz.color = parsed;
  } else if (name == "Shape") {
    if (const char* shape = attribute(attributes, "type"))
      viz.coords = shapeOutline(shape);
  }
}

void XmlGraphReader::end() {
  const Element element = open.back();
  open.pop_back();
  switch (element) {
  case Element::KeyDefault:
    declareDefault();
    break;
  case Element::DataValue:
    // One attribute may fill several slots, for example a key named "label" that --label-property
    // names as well. The conventional slot gets the text as written and the property slots get it
    // as JSON, checked against the declared type.
    if (dataKey->conventional != SLOT_NONE)
      slots[dataKey->conventional] = text;
    if (dataKey->labelProperty)
      slots[SLOT_LABEL_PROPERTY] = typedJson(*dataKey, text);
    if (dataKey->colorProperty)
      slots[SLOT_COLOR_PROPERTY] = typedJson(*dataKey, text);
    dataKey = nullptr;
    break;
  case Element::LabelText:
    viz.label = std::string(trimmed(text));
    break;
  case Element::Node:
    finishNode();
    break;
  case Element::Edge:
    finishEdge();
    break;
  default:
    break;
  }
  // Reports after 4096 edges, 8192 and so on, giving the byte offset in the input that expat has
  // reached. Edges inside nested graphs do not count, since their elements are Nested. An empty
  // progress is not called.
  if (progress && element == Element::Edge && document.links.size() % 4096 == 0)
    progress(std::size_t(XML_GetCurrentByteIndex(parser)));
}

// A value as the canonical JSON text --color-property compares and
// --label-property shows: a string quoted, a number in its shortest form, a
// boolean as true or false.
std::string XmlGraphReader::typedJson(const Declared& declared, const std::string& value) const {
  switch (declared.type) {
  case ValueType::String:
    return jsonQuoted(value);
  case ValueType::Integer: {
    // Reparsing gives equal numbers one spelling, so " 007 " and "7" both become "7" and fall into
    // one category. "1.0" is refused because parsing stops at the point, and a number too large
    // for long long is refused as well.
    const std::string_view digits = trimmed(value);
    long long whole = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (error != std::errc() || end != digits.data() + digits.size())
      fail("\"" + declared.name + "\": " + shortQuoted(value) + " is not an integer");
    return std::to_string(whole);
  }
  case ValueType::Real: {
    const std::optional<double> number = finiteNumber(value);
    if (!number)
      fail("\"" + declared.name + "\": " + shortQuoted(value) + " is not a finite number");
    return nlohmann::json(*number).dump();
  }
  case ValueType::Boolean: {
    const std::string_view word = trimmed(value);
    // Both spellings give the same JSON text, so "1" and "true" are one category. Other spellings,
    // including "True", are a fault.
    if (word == "true" || word == "1")
      return "true";
    if (word == "false" || word == "0")
      return "false";
    fail("\"" + declared.name + "\": " + shortQuoted(value) + " is not a boolean");
  }
  }
  return jsonQuoted(value);
}

// The slot must be filled and must be a conventional one, since its value is dereferenced and its
// name looked up without a test. The fault points to the start of the record, because this runs at
// its end tag.
double XmlGraphReader::slotNumber(std::size_t slot) const {
  const std::optional<double> value = finiteNumber(*slots[slot]);
  if (!value)
    failAt(recordLine, recordColumn,
           "\"" + std::string(CONVENTIONAL_NAMES[slot]) + "\": " + shortQuoted(*slots[slot]) +
               " is not a finite number");
  return *value;
}

// The colour of the record's r, g and b slots (a missing byte 0), or of its
// colour slot, which wins; empty when it has none of them.
std::optional<Color> XmlGraphReader::slotColor() const {
  const auto failHere = [this](std::string message) {
    failAt(recordLine, recordColumn, std::move(message));
  };
  std::optional<Color> color;
  // One of the three is enough: g="128" alone gives red 0, green 128 and blue 0.
  if (slots[SLOT_R] || slots[SLOT_G] || slots[SLOT_B]) {
    color.emplace();
    for (std::size_t i = 0; i < 3; ++i)
      (*color)[i] = slots[SLOT_R + i]
                        ? colorByte(*slots[SLOT_R + i], CONVENTIONAL_NAMES[SLOT_R + i], failHere)
                        : 0;
  }
  if (slots[SLOT_COLOR]) {
    // This replaces a colour made from r, g and b, but those have been checked by then, so a bad
    // byte is a fault even in a record that also has a colour.
    color = parseColorText(trimmed(*slots[SLOT_COLOR]));
    if (!color)
      failHere("\"color\": " + shortQuoted(*slots[SLOT_COLOR]) +
               " is not a colour (#rrggbb or #rrggbbaa)");
  }
  return color;
}

// A declared attribute's default: the value of its slots for every record
// of its kind that has none; of several keys of one slot, the last declared.
void XmlGraphReader::declareDefault() {
  // A GraphML key for "all" has two entries here, and the same text becomes the default of nodes
  // and of edges. A property default of the wrong type is a fault now, even if no record would use
  // it.
  for (const KeyOpen& key : keysOpen) {
    SlotValues& defaults = key.forNodes ? nodeDefaults : edgeDefaults;
    const Declared& declared = *key.declared;
    if (declared.conventional != SLOT_NONE)
      defaults[declared.conventional] = text;
    if (declared.labelProperty)
      defaults[SLOT_LABEL_PROPERTY] = typedJson(declared, text);
    if (declared.colorProperty)
      defaults[SLOT_COLOR_PROPERTY] = typedJson(declared, text);
  }
}

// Fills the slots the record left empty from its kind's defaults.
void XmlGraphReader::applySlots(bool isNode) {
  const SlotValues& defaults = isNode ? nodeDefaults : edgeDefaults;
  // This runs at the record's end tag, when all its own values are in, so a default fills a gap
  // and never replaces a value. Property defaults are JSON text already and need no conversion.
  for (std::size_t i = 0; i < SLOT_COUNT; ++i)
    if (!slots[i] && defaults[i])
      slots[i] = defaults[i];
}

// The label a --label-property value gives: a string's text or a number's;
// none for a boolean, which is an error.
std::optional<std::string> labelText(const std::string& json, const std::string& name,
                                     const std::function<void(std::string)>& fail) {
  // Parsing undoes the quoting and its escapes. A number is returned as its JSON text, so 3
  // becomes the label "3". fail has to throw, or a boolean would be returned as a label.
  if (json.starts_with('"'))
    return nlohmann::json::parse(json).get<std::string>();
  if (json == "true" || json == "false")
    fail("\"" + name + "\": expected a string or a number for the label, got a boolean");
  return json;
}

void XmlGraphReader::finishNode() {
  inRecord = true;
  recordIsNode = true;
  const auto failHere = [this](std::string message) {
    failAt(recordLine, recordColumn, std::move(message));
  };
  // The order from here on sets the precedence, as later assignments win: conventional attributes
  // with their defaults, then GEXF's viz or yEd's graphics, and last the attribute that
  // --label-property names.
  applySlots(true);
  NodeAttributes& attributes = document.nodes.back().attributes;
  // Each coordinate given is checked; x and y together place the node.
  std::array<std::optional<double>, 3> position;
  for (std::size_t i = 0; i < 3; ++i)
    if (slots[SLOT_X + i])
      position[i] = slotNumber(SLOT_X + i);
  // x without y, or z alone, places nothing, and the node then has a layout only if viz gives one.
  if (position[0] && position[1])
    attributes.layout =
        Coord(float(*position[0]), float(*position[1]), float(position[2].value_or(0)));
  if (slots[SLOT_SIZE]) {
    const double size = slotNumber(SLOT_SIZE);
    if (!(size > 0))
      failHere("\"size\": " + shortQuoted(*slots[SLOT_SIZE]) + " is not a positive number");
    attributes.size = Coord(float(size), float(size), 0.f);
  }
  if (std::optional<Color> color = slotColor())
    attributes.color = color;
  if (slots[SLOT_LABEL])
    attributes.label = *slots[SLOT_LABEL];
  if (viz.layout)
    attributes.layout = viz.layout;
  if (viz.size)
    attributes.size = viz.size;
  if (viz.color)
    attributes.color = viz.color;
  if (viz.coords)
    attributes.coords = std::move(viz.coords);
  // A blank yEd label does not hide the label that a conventional attribute gave.
  if (viz.label && !viz.label->empty())
    attributes.label = viz.label;
  if (slots[SLOT_LABEL_PROPERTY])
    if (std::optional<std::string> label =
            labelText(*slots[SLOT_LABEL_PROPERTY], options.labelProperty, failHere))
      attributes.label = std::move(label);
  // The value is already the JSON text that categories are compared by. It can be moved out
  // because the slots are not read again before the next record resets them.
  if (slots[SLOT_COLOR_PROPERTY])
    document.nodes.back().category = std::move(slots[SLOT_COLOR_PROPERTY]);
  inRecord = false;
}

void XmlGraphReader::finishEdge() {
  inRecord = true;
  recordIsNode = false;
  // The precedence is as for nodes: slots, then GEXF's viz values, then --label-property for the
  // label. The --color-property slot may be filled but is not used, as an edge gets no category
  // here.
  applySlots(false);
  LinkRecord& link = document.links.back();
  if (std::optional<Color> color = slotColor())
    link.color = color;
  std::optional<double> weight = gexfWeight;
  // A declared "weight" replaces the one from GEXF's own attribute, and a viz thickness wins over
  // both. With a weight of 0 and a thickness of 3 the width is 3; with the weight alone it stays
  // unset.
  if (slots[SLOT_WEIGHT])
    weight = slotNumber(SLOT_WEIGHT);
  // Only a positive weight is a width; zero and negative weights are data.
  if (weight && *weight > 0)
    link.width = weight;
  if (vizThickness)
    link.width = vizThickness;
  if (vizEdgeColor)
    link.color = vizEdgeColor;
  if (slots[SLOT_LABEL])
    link.label = *slots[SLOT_LABEL];
  if (slots[SLOT_LABEL_PROPERTY]) {
    const auto failHere = [this](std::string message) {
      failAt(recordLine, recordColumn, std::move(message));
    };
    if (std::optional<std::string> label =
            labelText(*slots[SLOT_LABEL_PROPERTY], options.labelProperty, failHere))
      link.label = std::move(label);
  }
  inRecord = false;
}

void XmlGraphReader::resolveLinks() {
  // Stays empty until some end names a node of a nested graph, so a document without such edges
  // skips the compaction below. An edge with both ends in nested graphs is marked twice but
  // counted once.
  std::vector<bool> dropped;
  for (const PendingEnd& end : pendingEnds) {
    const auto found = nodeIndex.find(std::string_view(end.id));
    // An id of the graph that was read wins over the same id in a nested graph, so an edge is
    // dropped only when the nested graph is the one place that has it.
    if (found == nodeIndex.end() && nestedNodes.contains(std::string_view(end.id))) {
      dropped.resize(document.links.size());
      dropped[end.link] = true;
      continue;
    }
    if (found == nodeIndex.end())
      throw XmlFault{end.line, end.column,
                     "edge #" + std::to_string(end.link) + ": \"" +
                         (end.isSource ? "source" : "target") + "\" " + jsonQuoted(end.id) +
                         " names no node"};
    LinkRecord& link = document.links[end.link];
    (end.isSource ? link.source : link.target) = found->second;
  }
  if (dropped.empty())
    return;
  std::size_t kept = 0;
  // Closes the gaps in place and keeps the order: with edge 1 of 0, 1 and 2 dropped, edge 2 moves
  // to index 1. kept never passes i, so no entry is overwritten before it is read. The numbers in
  // earlier messages are the positions before this step.
  for (std::size_t i = 0; i < document.links.size(); ++i)
    if (!dropped[i])
      document.links[kept++] = document.links[i];
  warnings.push_back(sourceName + ": " + std::to_string(document.links.size() - kept) +
                     " edges to nodes of nested graphs left out");
  document.links.resize(kept);
}

ParseOutcome XmlGraphReader::read(const std::function<std::size_t(char*, std::size_t)>& readChunk) {
  const auto located = [&](const XmlFault& e) {
    // Moves the warnings out, so the outcome has to be returned at once. It holds no document,
    // even if many records had been read before the fault.
    return ParseOutcome{std::nullopt,
                        sourceName + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) +
                            ": " + printableLine(e.message),
                        std::move(warnings)};
  };
  for (;;) {
    // The input is read straight into expat's own buffer, which saves a copy. A null result means
    // that expat could not allocate it.
    void* buffer = XML_GetBuffer(parser, int(CHUNK));
    if (!buffer)
      throw std::bad_alloc();
    const std::size_t count = readChunk(static_cast<char*>(buffer), CHUNK);
    // A count of 0 marks the final call, which lets expat report elements still open at the end of
    // the input.
    const XML_Status status = XML_ParseBuffer(parser, int(count), count == 0);
    // Both are tested before the status: a handler that stopped the parser also makes the status
    // an error, and expat's text would then merely say that parsing was aborted instead of giving
    // the actual cause.
    if (escaped)
      std::rethrow_exception(escaped);
    if (fault)
      return located(*fault);
    if (status != XML_STATUS_OK) {
      std::string message = XML_ErrorString(XML_GetErrorCode(parser));
      if (inRecord)
        message = recordName() + ": " + message;
      return located(XmlFault{XML_GetCurrentLineNumber(parser),
                              XML_GetCurrentColumnNumber(parser) + 1, message});
    }
    // What expat holds unparsed: one token it has not seen the end of.
    int offset = 0, held = 0;
    // A tag whose end has not arrived calls no handler, so the limit in onText cannot catch it.
    // Checking after each chunk stops the reading while such a tag is still growing.
    XML_GetInputContext(parser, &offset, &held);
    if (std::size_t(held) > MAX_XML_TOKEN)
      return located(
          XmlFault{XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1,
                   "a tag of more than " + std::to_string(MAX_XML_TOKEN >> 20) + " MiB"});
    if (count == 0)
      break;
  }
  if (dialect == Dialect::None)
    return located(XmlFault{1, 1, "no root element"});
  if (graphsRead == 0)
    return located(XmlFault{1, 1, "no <graph> element"});
  try {
    // Called after the last chunk, when all node ids are known, both those read and those left
    // out. No handler is running, so its fault is caught here rather than by guarded.
    resolveLinks();
  } catch (const XmlFault& e) {
    return located(e);
  }
  const auto unknown = [&](const std::string& name, bool found, const char* option) {
    if (!name.empty() && !found)
      warnings.push_back(sourceName + ": no node or edge has " + jsonQuoted(name) + " (" + option +
                         ")");
  };
  unknown(options.labelProperty, named.label, "--label-property");
  unknown(options.colorProperty, named.category, "--color-property");
  // The first one already has its own warning, so 5 nested graphs add "4 more".
  if (nestedLeftOut > 1)
    warnings.push_back(sourceName + ": " + std::to_string(nestedLeftOut - 1) +
                       " more nested graphs left out");
  return ParseOutcome{std::move(document), {}, std::move(warnings)};
}

} // namespace

ParseOutcome parseXmlGraph(InputStream& input, const DocumentOptions& options,
                           const ReadProgress& progress) {
  XmlGraphReader reader(input.name(), options, progress);
  // The source is called between expat's calls and not from a handler, so an exception from
  // input.read leaves through read() directly, and the reader's destructor frees the parser.
  return reader.read([&](char* into, std::size_t count) { return input.read(into, count); });
}

ParseOutcome parseXmlGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options, const ReadProgress& progress) {
  XmlGraphReader reader(sourceName, options, progress);
  std::size_t at = 0;
  return reader.read([&](char* into, std::size_t count) {
    // at never exceeds the size, so the subtraction cannot wrap. Once the text is used up n is 0,
    // which read() takes as the end. A text of 100000 bytes is read as 65536, then 34464, then 0.
    const std::size_t n = std::min(count, text.size() - at);
    std::memcpy(into, text.data() + at, n);
    at += n;
    return n;
  });
}

} // namespace qvl::render
