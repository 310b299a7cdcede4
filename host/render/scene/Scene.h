// SPDX-License-Identifier: Apache-2.0
// The graph the render host draws, built from a validated input document:
// one node per record, one edge per link, the document's attributes as node
// values and its "defaults" as property defaults, with the host's own
// defaults where the document says nothing.
#ifndef QUORVEL_RENDER_SCENE_H
#define QUORVEL_RENDER_SCENE_H

#include "GraphDocument.h"
#include "ViewFit.h"

#include <quorvel/Graph.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qvl::render {

// The host's defaults where the document gives none.
inline const Color DEFAULT_NODE_COLOR = Color(70, 130, 180);
inline const Color DEFAULT_BORDER_COLOR = Color(0, 0, 0);
inline const Color DEFAULT_EDGE_COLOR = Color(150, 150, 150);
constexpr double DEFAULT_BORDER_WIDTH = 1;
constexpr double DEFAULT_EDGE_WIDTH = 1; // pixels
inline const Color DEFAULT_LABEL_COLOR = Color(0, 0, 0);
constexpr double DEFAULT_FONT_SIZE = 12; // pixels
// The outline of a node that neither it nor the defaults give one: a regular
// polygon of this many corners, close to a circle, inscribed in the node's box.
constexpr int DEFAULT_OUTLINE_CORNERS = 32;

// The default outline: DEFAULT_OUTLINE_CORNERS points on the circle of
// diameter 1 about the origin, counter-clockwise from (0.5, 0).
CoordList defaultNodeOutline();

// The range of drawn values. OpenGL and the glyph draw in single precision,
// and the view adds its margin, the image's aspect (up to 65535:1) and the
// tiles' windows: within these bounds every matrix entry and drawn value
// stays finite. Every point a node covers (its layout ± half the diagonal
// of its size, and |z| + its depth) lies within ±MAX_DRAWN_COORDINATE; the
// nodes' extent, unless it is flat, is at least MIN_DRAWN_EXTENT wide or
// high, so that a pixel is a finite number of units and a unit a finite
// number of pixels.
constexpr double MAX_DRAWN_COORDINATE = 1e30;
constexpr double MIN_DRAWN_EXTENT = 1e-20;

// A node whose border the host strokes itself: dashed or dotted (the glyph
// then draws its fill alone), or with outlines beyond its border, each its
// outline grown by 2 OUTLINE_GAP units in width and height over the last.
struct NodeStroke {
  std::uint32_t node; // its index in the graph's nodes
  LineStyle style;
  unsigned extraOutlines;
  Color color;
  float width; // pixels
};

struct Scene {
  std::unique_ptr<Graph> graph;
  // The rectangle every node covers (layout ± size / 2, rotation ignored).
  Extent extent;
  // The largest |z| reached by a node, for the view's depth range.
  double depth = 1;
  // Whether edges are drawn with an arrowhead at their target.
  bool directed = false;
  // When a link chose its own ends: each edge's ArrowEnds flags, by edge id,
  // instead of directed's rule.
  std::vector<std::uint8_t> arrowEnds;
  // Whether any node is drawn with a texture.
  bool textured = false;
  // The parts of each GeoJSON feature, a sub-graph of graph (which owns it)
  // named after the feature, in the order of the document.
  std::vector<std::pair<std::string, Graph*>> features;
  // The document's id of each node (JSON text, as NodeRecord::id), in the
  // order of the graph's nodes.
  std::vector<std::string> nodeIds;
  // The categories that colour nodes (--color-property), in the order they
  // first appear: each value's JSON text and its palette colour.
  std::vector<std::pair<std::string, Color>> categories;
  // The nodes whose borders the host strokes (NodeStroke), by index.
  std::vector<NodeStroke> nodeStrokes;
  // Each edge's stroke, by its index in the graph's edges; empty when every
  // edge is solid.
  std::vector<LineStyle> edgeStyles;
  // The clusters drawn, enclosing ones first, each with its box: the
  // document's, else the box of its members and nested clusters grown by
  // its margin. A cluster with neither is left out.
  std::vector<ClusterRecord> clusters;
  // The font file of each cluster's label, in the same order ("": the
  // labels' default font).
  std::vector<std::string> clusterFonts;
  // Whether each node, in the same order, has a "viewLabelColor" of its own
  // or from "defaults"; the others' labels take black or white, whichever
  // contrasts more with what lies under them.
  std::vector<bool> labelColorGiven;
  // Whether "defaults" gives a "viewLabelColor", which the links' labels
  // ("viewLabel" edge values) take too.
  bool linkLabelColorGiven = false;
};

// Builds the graph of document. A polygon with holes gets one outline, the
// holes bridged in (RingBridge.h); consecutive records of one group (the
// parts of a feature) are gathered in a sub-graph. Edge colour and width
// ("viewColor", and "viewSize" whose x is the width in pixels) come from the
// link, else the document's link defaults, else the host's. Relative texture paths are taken from
// baseFolder; a texture that cannot be read is reported once on warnings
// (naming sourceName and the first node using it) and its nodes are drawn
// untextured. Nodes without an outline get the document's default outline,
// else defaultNodeOutline(); the outline most nodes draw is "viewCoords"'s
// node default, held once, and only the nodes that draw another hold their
// own. Nodes with a
// category and no "viewColor" of their own get their category's colour
// (CategoryPalette), at a GeoJSON feature's "fill-opacity". Labels go to
// "viewLabel", "viewLabelColor" and "viewFontSize", with DEFAULT_LABEL_COLOR
// and DEFAULT_FONT_SIZE; a node's font name that fontconfig knows goes, as
// its file, to "viewFont" (else "": the labels' default font). Textures must lie inside textureRoot
// (empty: baseFolder), as TextureResolver checks. The clusters' boxes are part of the extent.
// Throws std::runtime_error, naming sourceName and the node, for a node that leaves the range of
// drawn values, and for an extent below it.
Scene buildScene(const GraphDocument& document, const std::string& baseFolder,
                 const std::string& sourceName, std::ostream& warnings,
                 const std::string& textureRoot = "");

} // namespace qvl::render

#endif
