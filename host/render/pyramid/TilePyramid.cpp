// SPDX-License-Identifier: Apache-2.0
#include "TilePyramid.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qvl::render::pyramid {

PyramidShape::PyramidShape(int tileSize, int topLevel) : side(tileSize), top(topLevel) {
  assert(tileSize >= MIN_TILE_SIZE && tileSize <= MAX_TILE_SIZE && "the tile size is checked");
  assert(topLevel >= 0 && topLevel <= deepestLevel(tileSize) && "the top level is capped");
}

int PyramidShape::deepestLevel(int tileSize) {
  int z = 0;
  while (z < MAX_LEVEL && (tileSize << (z + 1)) <= MAX_LEVEL_SIDE)
    ++z;
  return z;
}

int PyramidShape::topLevelFor(double smallestSide, int tileSize, std::optional<int> maxZoom) {
  const int deepest = std::min(deepestLevel(tileSize), maxZoom.value_or(MAX_LEVEL));
  if (!(smallestSide > 0) || !std::isfinite(smallestSide))
    return 0;
  int z = 0;
  while (z < deepest && std::ldexp(smallestSide, z) < NODE_PIXELS_AT_TOP)
    ++z;
  return z;
}

namespace {

// The tiles [first, last] of one axis of a level of `across` tiles that the
// span [from, to] of level pixels reaches, or empty when it reaches none.
// Closed at both ends, as the drawing's culling is: a box that ends on a
// tile's edge reaches into it.
struct TileSpan {
  int first, last;
};

std::optional<TileSpan> spanOf(double from, double to, int tileSize, int across) {
  if (std::isnan(from) || std::isnan(to))
    return TileSpan{0, across - 1};
  const double side = double(tileSize) * across;
  if (to < 0 || from > side)
    return std::nullopt;
  const auto clamped = [&](double tile) { return int(std::clamp(tile, 0.0, double(across - 1))); };
  // A span that starts on a tile's edge reaches into the tile before it too.
  return TileSpan{clamped(std::ceil(from / tileSize) - 1), clamped(std::floor(to / tileSize))};
}

// A box placed on a level's tiles.
struct PlacedBox {
  TileSpan columns, rows;
  double work;
};

std::vector<PlacedBox> placeBoxes(const std::vector<ReachBox>& boxes, const PyramidShape& shape,
                                  int z) {
  const double scale = std::ldexp(1.0, z);
  const int across = shape.tilesAcross(z);
  std::vector<PlacedBox> placed;
  placed.reserve(boxes.size());
  for (const ReachBox& box : boxes) {
    const auto columns = spanOf(box.minX * scale - box.reach, box.maxX * scale + box.reach,
                                shape.tileSize(), across);
    const auto rows = spanOf(box.minY * scale - box.reach, box.maxY * scale + box.reach,
                             shape.tileSize(), across);
    if (columns && rows)
      placed.push_back({*columns, *rows, box.work});
  }
  // By first row, so that one sweep down the rows takes each box in as it
  // starts; stable, so that the sums below add in one order.
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedBox& a, const PlacedBox& b) {
    return a.rows.first < b.rows.first;
  });
  return placed;
}

} // namespace

std::vector<TileWork> tilesReached(const std::vector<ReachBox>& boxes, const PyramidShape& shape,
                                   int z) {
  assert(z >= 0 && z <= shape.topLevel() && "a level of the pyramid");
  const std::vector<PlacedBox> placed = placeBoxes(boxes, shape, z);
  const int across = shape.tilesAcross(z);
  // One sweep down the rows: the boxes spanning the row add their work to a
  // difference array over its columns.
  std::vector<const PlacedBox*> active;
  std::vector<double> workSteps(size_t(across) + 1);
  std::vector<long long> countSteps(size_t(across) + 1);
  std::vector<TileWork> tiles;
  size_t next = 0;
  for (int row = 0; row < across; ++row) {
    while (next < placed.size() && placed[next].rows.first == row)
      active.push_back(&placed[next++]);
    if (active.empty())
      continue;
    std::fill(workSteps.begin(), workSteps.end(), 0.0);
    std::fill(countSteps.begin(), countSteps.end(), 0);
    for (const PlacedBox* box : active) {
      workSteps[size_t(box->columns.first)] += box->work;
      workSteps[size_t(box->columns.last) + 1] -= box->work;
      ++countSteps[size_t(box->columns.first)];
      --countSteps[size_t(box->columns.last) + 1];
    }
    double work = 0;
    long long count = 0;
    for (int column = 0; column < across; ++column) {
      work += workSteps[size_t(column)];
      count += countSteps[size_t(column)];
      if (count > 0)
        tiles.push_back({{z, column, row}, TILE_WORK + std::max(work, 0.0)});
    }
    std::erase_if(active, [row](const PlacedBox* box) { return box->rows.last == row; });
  }
  return tiles;
}

namespace {

std::optional<int> parseCount(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

} // namespace

std::optional<Shard> parseShard(std::string_view text, std::string& error) {
  const size_t slash = text.find('/');
  const std::optional<int> index =
      slash == std::string_view::npos ? std::nullopt : parseCount(text.substr(0, slash));
  const std::optional<int> count =
      slash == std::string_view::npos ? std::nullopt : parseCount(text.substr(slash + 1));
  if (!index || !count) {
    error = "--shard takes K/N, two whole numbers such as 2/8, not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  if (*count < 1 || *count > MAX_SHARDS) {
    error = "--shard " + std::string(text) + ": N must be from 1 to " + std::to_string(MAX_SHARDS);
    return std::nullopt;
  }
  if (*index < 1 || *index > *count) {
    error = "--shard " + std::string(text) + ": K must be from 1 to N";
    return std::nullopt;
  }
  return Shard{*index, *count};
}

std::vector<int> shardOfEach(const std::vector<double>& works, int count) {
  assert(count >= 1 && "at least one part");
  double total = 0;
  for (const double work : works)
    total += work;
  std::vector<int> parts(works.size(), 1);
  if (!(total > 0))
    return parts;
  double before = 0;
  for (size_t i = 0; i < works.size(); ++i) {
    const double middle = before + works[i] / 2;
    parts[i] = std::clamp(1 + int(std::floor(middle / total * count)), 1, count);
    before += works[i];
  }
  return parts;
}

} // namespace qvl::render::pyramid
