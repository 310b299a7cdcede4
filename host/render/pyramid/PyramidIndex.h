// SPDX-License-Identifier: Apache-2.0
// The data files of a tile pyramid's viewer, as text: for a tile, the nodes
// that reach into it ({z}/{x}/{y}.json); for the search, the ids and labels
// by the bucket their key hashes to (search/{bucket}.json). Each file has a
// twin script ({z}/{x}/{y}.js, search/{bucket}.js) holding the same JSON in
// one call, qvlData("PATH", JSON), for a page opened from file://, which may
// load scripts but not read files.
//
// Coordinates are level-0 pixels (x right, y down), written with at most
// COORDINATE_DECIMALS decimals. Every text is valid UTF-8 JSON when its
// inputs are valid UTF-8; '<', U+2028 and U+2029 are escaped, so that the
// text may stand inside a script element.
#ifndef QUORVEL_RENDER_PYRAMIDINDEX_H
#define QUORVEL_RENDER_PYRAMIDINDEX_H

#include "TilePyramid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvl::render::pyramid {

// A node is listed in the tiles of the levels where its larger side is drawn
// at least this many pixels wide: below it, a click could hardly aim at it.
constexpr double CLICKABLE_PIXELS = 4;
// A listed outline keeps at most this many of its points (every k-th), so
// that a coastline does not swell every tile it reaches.
constexpr std::size_t LISTED_OUTLINE_POINTS = 64;
constexpr int COORDINATE_DECIMALS = 4;

// What the viewer shows of a node and where it is drawn.
struct IndexedNode {
  std::string id;                   // as shown: a string id's text, a number's JSON text
  std::optional<std::string> label; // the label drawn, if any
  // Name and value (JSON text) of each attribute shown, in order.
  std::vector<std::pair<std::string, std::string>> attributes;
  double minX = 0, minY = 0, maxX = 0, maxY = 0; // the box it is drawn in
  std::vector<std::array<double, 2>> outline;    // as drawn (holes bridged in); may be empty
};

// A node's object in a tile's data: {"id": ..., "label": ..., "attributes":
// {...}, "box": [x0, y0, x1, y1], "outline": [[x, y], ...]}; "label" only
// when there is one, "outline" only with 3 finite points or more. Empty for
// a node whose box is not finite, which is listed nowhere. The same at every
// level, so that it is made once per node.
std::string nodeData(const IndexedNode& node);

// {"nodes": [...]}: the objects nodeData made, in drawing order (the last
// drawn on top), empty ones left out.
std::string tileData(const std::vector<const std::string*>& nodes);

// The twin script of the data file at path (relative, without extension):
// qvlData("path", json);
std::string dataScript(std::string_view path, std::string_view json);

// The search key of a text: without surrounding spaces, tabs or line ends,
// ASCII letters in lower case (other characters as they are).
std::string searchKey(std::string_view text);
// The bucket of key among buckets: FNV-1a (32 bits) of its bytes, modulo.
std::uint32_t searchBucket(std::string_view key, std::uint32_t buckets);
// How many buckets the search of nodeCount nodes is spread over: about 256
// nodes each, from 1 to 65536.
std::uint32_t searchBucketCount(std::size_t nodeCount);

// The search files of nodes: for each bucket that some key falls in, its
// number and its text, [[key, id, label or null, centre x, centre y, larger
// side], ...], one entry per distinct key of a node (its id's, its label's),
// in the order of nodes. In the order of the buckets.
std::vector<std::pair<std::uint32_t, std::string>> searchData(const std::vector<IndexedNode>& nodes,
                                                              std::uint32_t buckets);

// A JSON string of text (valid UTF-8), escaped as above.
std::string jsonString(std::string_view text);
// A finite number with at most COORDINATE_DECIMALS decimals, no trailing zeros.
std::string jsonNumber(double value);

} // namespace qvl::render::pyramid

#endif
