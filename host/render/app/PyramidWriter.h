// SPDX-License-Identifier: Apache-2.0
// qvl-render --tiles DIR: the tile pyramid of a scene, in the XYZ layout
// (DIR/{z}/{x}/{y}.png, TilePyramid.h), with its viewer (DIR/index.html and
// what it loads, ViewerFiles.h) and the viewer's data (PyramidIndex.h).
//
// Each level is drawn as a picture of its side whose labels are placed across
// the whole level, tile by tile, each tile with its own window on the grid of
// the tile size: so a level stitched together is, byte for byte, the picture
// of that side drawn in tiles of that size (qvl-render --size S×S
// --tile-size T). A tile that nothing reaches into, or that is drawn with
// only the background, is not written. With a shard K/N, only the K-th part
// of each level's tiles is drawn (TilePyramid.h's shardOfEach, the parts
// turned by one each level so that small levels spread too), and the
// viewer, its search data and the tiles nothing reaches belong to part 1:
// the parts together write what one process writes, and no file twice.
// Every file is written through OutputFile (a temporary, then a rename),
// 16 at a time after one flush of their file system for all of them.
#ifndef QUORVEL_RENDER_PYRAMIDWRITER_H
#define QUORVEL_RENDER_PYRAMIDWRITER_H

#include "CommandLine.h"
#include "PyramidIndex.h"
#include "Renderer.h"
#include "Scene.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace qvl::render {

// What a pyramid's writing did, for the closing line.
struct PyramidCounts {
  int topLevel = 0;
  std::size_t written = 0; // tiles written
  std::size_t skipped = 0; // tiles of this part holding only the background
};

// What the viewer shows of each node of a document, in the order of the
// scene's nodes: its id as shown, its label and attributes (the places are
// filled in by writePyramid).
std::vector<pyramid::IndexedNode> indexedNodes(const GraphDocument& document,
                                               const DocumentOptions& reading);

// The drawers of every level of options' pyramid, one per core up to
// TileDrawers::MAX_LISTED_DRAWERS, their contexts a tile large: started before
// the scene is read, so that making them overlaps the reading.
std::unique_ptr<TileDrawers> pyramidDrawers(const RenderOptions& options);

// Writes the pyramid of scene into options.tilesFolder (made when missing)
// as above, tiles options.tileSide pixels a side, drawn by drawers (from
// pyramidDrawers) level after level; nodes from indexedNodes. Tiles are
// encoded and written on other threads while the next ones are drawn.
// Throws std::runtime_error with one line when a file or folder cannot be
// written (a file already written stays). Writes one line a level to
// standard error when it is a terminal.
PyramidCounts writePyramid(const Scene& scene, std::vector<pyramid::IndexedNode> nodes,
                           const RenderOptions& options, TileDrawers& drawers);

} // namespace qvl::render

#endif
