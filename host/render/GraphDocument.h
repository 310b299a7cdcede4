// The render host's input model: the nodes, links and property defaults read
// from a node-link JSON document or a GeoJSON feature collection, validated
// and independent of any graph or OpenGL state.
//
// Every attribute held here has passed validation: numbers are finite, colour
// bytes lie within 0 to 255, links name nodes of the document by index. A
// reader either yields a whole document or one error line naming the place.
#ifndef QUORVEL_RENDER_GRAPHDOCUMENT_H
#define QUORVEL_RENDER_GRAPHDOCUMENT_H

#include <quorvel/Color.h>
#include <quorvel/Coord.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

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
  std::optional<CoordList> coords;
};

struct NodeRecord {
  std::string id; // the id as the document wrote it (JSON text), for messages
  NodeAttributes attributes;
};

struct LinkRecord {
  std::size_t source; // indices into GraphDocument::nodes
  std::size_t target;
  std::optional<Color> color;
};

struct GraphDocument {
  std::vector<NodeRecord> nodes;
  std::vector<LinkRecord> links;
  NodeAttributes defaults;
};

// What a reader gives: the document, or (document empty) the error line
// "SOURCE:LINE:COLUMN: what" or "SOURCE: node ID: "attribute": what".
struct ParseOutcome {
  std::optional<GraphDocument> document;
  std::string error;
};

// How many bytes of the text have been read; called now and then.
using ReadProgress = std::function<void(std::size_t bytesRead)>;

// Reads text as node-link JSON ({"nodes": [...], "links": [...]}) or, when
// its top-level "type" is "FeatureCollection", as GeoJSON. sourceName only
// names the input in error lines. Linear in the text's length; the parsed
// JSON of one node or feature is held at a time, never the whole tree.
ParseOutcome parseGraphDocument(std::string_view text, std::string_view sourceName,
                                const ReadProgress& progress = {});

// The text form of an outline, "((x,y,z), (x,y,z), ...)", spaces allowed
// between tokens; a coordinate may give two components (z = 0). Empty when
// the text does not parse or a component is not finite.
std::optional<CoordList> parseCoordsText(std::string_view text);

// "#rrggbb" or "#rrggbbaa" (hex digits of either case); empty otherwise.
std::optional<Color> parseColorText(std::string_view text);

} // namespace qvl::render

#endif
