// SPDX-License-Identifier: Apache-2.0
// The render host's input model: the nodes, links and property defaults read
// from a node-link JSON document or a GeoJSON feature collection, validated
// and independent of any graph or OpenGL state.
//
// Every attribute held here has passed validation: numbers are finite, colour
// bytes lie within 0 to 255, links name nodes of the document by index. A
// reader either yields a whole document or one error line naming the place.
#ifndef QUORVEL_RENDER_GRAPHDOCUMENT_H
#define QUORVEL_RENDER_GRAPHDOCUMENT_H

#include "InputText.h"

#include <quorvel/Color.h>
#include <quorvel/Coord.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// A node's outline, or none: an immutable list that records giving the same
// outline may share (the node-link reader gives each run of nodes with equal
// outlines one copy). It reads as a std::optional<CoordList> does.
class SharedCoordList {
public:
  SharedCoordList() = default;
  SharedCoordList(std::nullopt_t) {}
  SharedCoordList(CoordList list) : list(std::make_shared<const CoordList>(std::move(list))) {}
  SharedCoordList(std::optional<CoordList> list) {
    if (list)
      *this = SharedCoordList(std::move(*list));
  }

  bool has_value() const { return list != nullptr; }
  explicit operator bool() const { return has_value(); }
  const CoordList& operator*() const { return *list; }
  const CoordList* operator->() const { return list.get(); }
  void reset() { list.reset(); }

  // Whether both hold lists of the same bytes (so equal in every reading),
  // or neither holds one.
  bool sameBytes(const SharedCoordList& other) const {
    if (!list || !other.list)
      return list == other.list;
    return list == other.list ||
           (list->size() == other.list->size() &&
            std::memcmp(list->data(), other.list->data(), list->size() * sizeof(Coord)) == 0);
  }

private:
  std::shared_ptr<const CoordList> list;
};

// The attributes a node, or the document's defaults, may set; absent ones
// are left to the graph's defaults.
struct NodeAttributes {
  std::optional<Coord> layout;
  std::optional<Coord> size;
  std::optional<double> rotation; // degrees about z
  std::optional<Color> color;
  std::optional<Color> borderColor;
  std::optional<double> borderWidth;
  std::optional<std::string> texture; // as written, relative to the input file
  SharedCoordList coords;
  std::optional<std::string> label; // "viewLabel", or the attribute named by --label-property
  std::optional<Color> labelColor;  // "viewLabelColor"
  std::optional<double> fontSize;   // "viewFontSize", in pixels
  // The label font's name (a DOT fontname), as fontconfig matches it; none,
  // or a name it does not know: the labels' default font.
  std::optional<std::string> fontName = std::nullopt;
};

// How a border or an edge is stroked.
enum class LineStyle : std::uint8_t { SOLID, DASHED, DOTTED };

// The most outlines a node draws beyond its border (DOT peripheries).
constexpr unsigned MAX_EXTRA_OUTLINES = 32;

struct NodeRecord {
  std::string id; // the id as the document wrote it (JSON text), for messages
  NodeAttributes attributes;
  // GeoJSON: the holes of this polygon, each a ring without its closing
  // position; the outer ring is attributes.coords. Empty for node-link nodes.
  std::vector<CoordList> holes;
  // GeoJSON: the feature this polygon is a part of, shared by all its parts
  // (its "name" property, else its "id", else "feature N"); empty otherwise.
  std::string group;
  // The value of the attribute named by --color-property, as JSON text.
  std::optional<std::string> category;
  // GeoJSON: the feature's "fill-opacity", which its category colour takes.
  std::optional<double> categoryOpacity;
  // The value of the attribute named by --size-property: a number from 0 up.
  std::optional<double> sizeValue;
  // Its border's stroke (DOT style dashed or dotted), and the outlines it
  // draws beyond it, up to MAX_EXTRA_OUTLINES: each its outline grown by
  // 2 OUTLINE_GAP units in width and height over the last (DOT peripheries
  // past the first), in the border's colour, width and stroke.
  LineStyle borderStyle = LineStyle::SOLID;
  unsigned extraOutlines = 0;
};

// The distance between a node's concentric outlines, in layout units
// (Graphviz's 4 points).
constexpr double OUTLINE_GAP = 4;

// What a link, or the document's link defaults, may set.
struct LinkAttributes {
  std::optional<Color> color;  // "viewColor"
  std::optional<double> width; // "viewSize" (a number, or its first component), in pixels
  std::optional<std::string> label = std::nullopt; // "viewLabel"
};

// The ends of a link that carry an arrowhead, as flags.
enum ArrowEnds : std::uint8_t { ARROW_AT_TARGET = 1, ARROW_AT_SOURCE = 2 };

struct LinkRecord {
  std::size_t source; // indices into GraphDocument::nodes
  std::size_t target;
  std::optional<Color> color;
  std::optional<double> width;
  // The value of the attribute named by --width-property: a number from 0 up.
  std::optional<double> widthValue = std::nullopt;
  // ArrowEnds flags (0: none); absent, the target's end when the document
  // is directed.
  std::optional<std::uint8_t> arrows = std::nullopt;
  // Drawn at the link's middle: its "viewLabel", else (as a node's) its
  // --label-property attribute, else its attribute "label".
  std::optional<std::string> label = std::nullopt;
  LineStyle style = LineStyle::SOLID;
  // The points of the line a layout routed it along, from its source to its
  // target (layout units), which it follows between its nodes' outlines;
  // empty: straight, or fanned out with the links that share its nodes.
  std::vector<Coord> route = {};
};

// A box drawn beneath the nodes and edges around a group of them (a DOT
// cluster). Clusters nest: a cluster comes after the one that holds it.
struct ClusterRecord {
  std::string name; // for messages and the SVG's ids
  // Its box as the document places it (left, bottom, right, top, in layout
  // units); absent: the box of its members and nested clusters, grown by
  // margin on every side (and by its label's line on the label's side).
  std::optional<std::array<double, 4>> box;
  // The nodes (indices into GraphDocument::nodes) whose innermost cluster it is.
  std::vector<std::size_t> members;
  std::optional<std::size_t> parent; // the enclosing cluster's index
  double margin = 8;                 // layout units
  std::optional<Color> fill;         // none: not filled
  Color border = Color(0, 0, 0);
  double borderWidth = 1; // pixels; 0: no border
  std::optional<std::string> label;
  bool labelAtBottom = false; // else at the top
  char labelJustified = 'c';  // 'l', 'c' or 'r' within the box
  // The label's centre as the document places it, in layout units.
  std::optional<std::array<double, 2>> labelPosition;
  double fontSize = 14; // pixels
  std::optional<Color> labelColor;
  std::optional<std::string> fontName; // as NodeAttributes::fontName
  LineStyle borderStyle = LineStyle::SOLID;
};

struct GraphDocument {
  std::vector<NodeRecord> nodes;
  std::vector<LinkRecord> links;
  std::vector<ClusterRecord> clusters; // enclosing ones before those they hold
  NodeAttributes defaults;
  LinkAttributes linkDefaults; // "defaults": {"links": {...}}
  bool directed = false;       // top-level "directed": true
};

// Without --label-property, a node (or feature) without a "viewLabel" of its
// own is labelled by its attribute of this name, when a string or a number.
inline constexpr std::string_view DEFAULT_LABEL_ATTRIBUTE = "label";

// What the reader takes from the command line; empty names read nothing.
struct DocumentOptions {
  std::string labelProperty;      // --label-property NAME: the label's attribute
  std::string colorProperty;      // --color-property NAME: the category's attribute
  std::string sizeProperty = {};  // --size-property NAME: the node's number its area follows
  std::string widthProperty = {}; // --width-property NAME: the link's number its width follows
  // --link-key NAME: the feature property by which a GeoJSON link names a
  // feature that no "id" matches.
  std::string linkKey = "name";
};

// Which of the attributes DocumentOptions names a record has.
struct NamedMembers {
  bool label = false;
  bool category = false;
  bool size = false;
  bool width = false;
};

// What a reader gives: the document, or (document empty) the error line
// "SOURCE:LINE:COLUMN: what" or "SOURCE: node ID: "attribute": what". With a
// document, the warnings, one line each: "SOURCE: no node, link or feature
// has "NAME" (--label-property)" for a name of the options that no record
// has, once for each option.
struct ParseOutcome {
  std::optional<GraphDocument> document;
  std::string error;
  std::vector<std::string> warnings;
};

// How many bytes of the text have been read; called now and then.
using ReadProgress = std::function<void(std::size_t bytesRead)>;

// Reads text as node-link JSON ({"nodes": [...], "links": [...]}) or, when
// its top-level "type" is "FeatureCollection", as GeoJSON. sourceName only
// names the input in error lines. Linear in the text's length: simdjson
// On-Demand reads it straight into the records, holding a padded copy of the
// text and no parsed tree; the links are read on a second thread, whose
// parser indexes the text again (4 bytes a token). Of several faults, the one
// reported is the first a reader meets that checks each node, link or
// feature once it has read it whole, and the rest of the document once it
// has read all of it. simdjson checks that the whole text is UTF-8 and that
// its strings are closed before anything is read, so those faults come
// first. A syntax error is placed at the token where the reading met it and
// says what is wrong in plain words.
//
// Node-link: a node's "id" (a string or a number) names it; a node without
// one is known by its index in "nodes". A link's "source" or "target" that
// is a string names the node of that id; one that is a number names the node
// whose id is that number (numbers compare by value: 1, 1.0 and 1e0 are one
// id, never equal to a string), else, when it is a whole number, the node at
// that index.
ParseOutcome parseGraphDocument(std::string_view text, std::string_view sourceName,
                                const DocumentOptions& options = {},
                                const ReadProgress& progress = {});

// As above, for an input read whole: read in place, without a copy.
ParseOutcome parseGraphDocument(const InputText& input, std::string_view sourceName,
                                const DocumentOptions& options = {},
                                const ReadProgress& progress = {});

// The text form of an outline, "((x,y,z), (x,y,z), ...)", spaces allowed
// between tokens; a coordinate may give two components (z = 0). Empty when
// the text does not parse or a component is not finite.
std::optional<CoordList> parseCoordsText(std::string_view text);

// "#rrggbb" or "#rrggbbaa" (hex digits of either case); empty otherwise.
std::optional<Color> parseColorText(std::string_view text);

} // namespace qvl::render

#endif
