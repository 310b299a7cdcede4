// SPDX-License-Identifier: Apache-2.0
// The shape of a tile pyramid and how its tiles are shared out, with no
// drawing: the XYZ layout (level 0 one square tile of tileSize pixels holding
// the whole picture, each level twice the side of the last; tile (x, y) of
// level z covers columns [x T, (x + 1) T) and rows [y T, (y + 1) T) of that
// level's picture, rows counted from the top), the rule that ends it, the
// tiles that anything reaches into with the work each costs, and the split of
// those tiles into parts of about equal work.
//
// Positions are in level-0 pixels (x to the right, y down): level z's pixel
// is 2^z of them. Every function here is deterministic, so that processes
// given the same input agree on every tile and every part.
#ifndef QUORVEL_RENDER_TILEPYRAMID_H
#define QUORVEL_RENDER_TILEPYRAMID_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render::pyramid {

constexpr int DEFAULT_TILE_SIZE = 256;
constexpr int MIN_TILE_SIZE = 16;
constexpr int MAX_TILE_SIZE = 4096;
// The deepest level: 4^12 tiles, so a level's tiles are counted in one pass
// over its rows.
constexpr int MAX_LEVEL = 12;
// The largest side of a level's picture; 2^20 keeps every pixel coordinate
// and every product of two of them within the drawing's 32-bit arithmetic.
constexpr int MAX_LEVEL_SIDE = 1 << 20;
// The pyramid ends where the smallest node is drawn this wide (its larger
// side, as its level of detail counts it).
constexpr double NODE_PIXELS_AT_TOP = 16;

struct TileKey {
  int z = 0, x = 0, y = 0;
  friend bool operator==(const TileKey&, const TileKey&) = default;
};

class PyramidShape {
public:
  // tileSize within [MIN_TILE_SIZE, MAX_TILE_SIZE]; topLevel from 0 to
  // deepestLevel(tileSize).
  PyramidShape(int tileSize, int topLevel);

  int tileSize() const { return side; }
  int topLevel() const { return top; }
  int levelSide(int z) const { return side << z; }
  int tilesAcross(int z) const { return 1 << z; }

  // The deepest level a pyramid of tileSize tiles may have: MAX_LEVEL, or
  // less where the level's side would pass MAX_LEVEL_SIDE.
  static int deepestLevel(int tileSize);

  // The top level: the lowest level at which a node whose larger side is
  // smallestSide level-0 pixels reaches NODE_PIXELS_AT_TOP, or maxZoom when
  // that is lower, never beyond deepestLevel(tileSize). A smallestSide that
  // is not a positive finite number (no node has a size) gives level 0.
  static int topLevelFor(double smallestSide, int tileSize, std::optional<int> maxZoom);

private:
  int side;
  int top;
};

// What a tile is drawn for: the box of a node, an edge or a label in level-0
// pixels, grown by reach pixels of the level it is drawn at (a border, the
// anti-aliasing), and the work of drawing it. A coordinate that is not a
// number spans the whole of its axis, as the drawing's culling keeps it.
struct ReachBox {
  double minX, minY, maxX, maxY;
  double reach = 0;
  double work = 1;
};

// A tile that some box reaches into, and the work of drawing it: the work of
// the boxes that reach into it, plus TILE_WORK.
struct TileWork {
  TileKey key;
  double work;
};

// The fixed work of one tile (clearing, reading back, encoding), in units of
// one box's work (one node of a few dozen points).
constexpr double TILE_WORK = 64;

// The tiles of level z that any of boxes reaches into, by rows from the top,
// each row from the left. Tiles left out would hold only the background.
// Time O(boxes + sum of rows each box spans + 4^z), memory O(boxes + 2^z).
std::vector<TileWork> tilesReached(const std::vector<ReachBox>& boxes, const PyramidShape& shape,
                                   int z);

// One part of a pyramid's tiles: the index-th of count, from 1.
struct Shard {
  int index = 1;
  int count = 1;
};

// "K/N" with 1 <= K <= N <= MAX_SHARDS (decimal digits only), or (empty) a
// message saying what is wrong in error.
std::optional<Shard> parseShard(std::string_view text, std::string& error);
constexpr int MAX_SHARDS = 1 << 20;

// The part, from 1 to count, of each of the tiles whose works are given in
// one fixed order: runs of that order, each holding about 1 / count of the
// total work (a tile goes to the part its work's midpoint falls in), so
// parts differ by at most about the largest tile's work. Every tile has one
// part; a part may have none when there are fewer tiles than parts.
std::vector<int> shardOfEach(const std::vector<double>& works, int count);

} // namespace qvl::render::pyramid

#endif
