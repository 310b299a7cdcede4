// SPDX-License-Identifier: Apache-2.0
// The edges of a scene as the renderer draws them, worked out before any
// OpenGL call: one segment per edge, cut at the outlines of the nodes it
// joins (EdgeGeometry.h), with its colour and width, and for a directed
// graph a filled arrowhead whose tip touches the target's outline. Edges
// that share their two nodes fan out as curves FAN_SPACING pixels (plus
// their widths) apart at their middles, and a loop leaves its node where its
// node's other edges leave the widest gap that has room for it (above a
// lone node), clear of the picture's margin and of other nodes, so that
// the picture tells them apart at any scale; a graph without either draws
// every edge straight, as a segment. An edge between two nodes whose
// "viewLayout" holds points (the route a layout gave it) follows them
// instead, cut at its nodes' outlines.
#ifndef QUORVEL_RENDER_EDGEDRAWING_H
#define QUORVEL_RENDER_EDGEDRAWING_H

#include "EdgeGeometry.h"

#include <quorvel/Color.h>
#include <quorvel/GlGraphInputData.h>

#include <cstdint>
#include <vector>

namespace qvl::render {

struct EdgeLine {
  EdgeSegment segment; // its ends: where it leaves its source and reaches its target
  Color color;
  float width; // in pixels
  // A curved edge's inner points, from its source end to its target end:
  // EdgeDrawing::bends[firstBend, firstBend + bendCount); none for a
  // straight one.
  std::uint32_t firstBend = 0, bendCount = 0;
};

struct EdgeArrowhead {
  Arrowhead triangle;
  Color color;
  node at;            // the node whose outline its tip touches
  std::uint32_t line; // the index of its edge's line
};

struct EdgeDrawing {
  std::vector<EdgeLine> lines;           // in the order of the graph's edges
  std::vector<EdgeArrowhead> arrowheads; // empty unless directed
  std::vector<ScenePoint> bends;         // the curved lines' inner points

  // line's points from its source end to its target end into points
  // (replacing what it held): its ends with its bends between them.
  void pointsOf(const EdgeLine& line, std::vector<ScenePoint>& points) const;
};

// Pixels between the middles of two neighbouring edges of a fan, besides
// the wider one's width.
constexpr double FAN_SPACING = 10;
// How far, in pixels, a node's first loop reaches out from its outline; each
// further loop of the node reaches FAN_SPACING (and its width) farther.
constexpr double LOOP_REACH = 24;

// An arrowhead's length and half width, in pixels, for an edge width pixels
// wide.
constexpr double arrowheadLength(double width) {
  return 8 + 4 * width;
}
constexpr double arrowheadHalfWidth(double width) {
  return 0.4 * arrowheadLength(width);
}

// The edges of input's graph: ends from "viewLayout", "viewSize",
// "viewRotation" and "viewCoords" as the glyph draws them, colour from
// "viewColor", width from the x component of "viewSize" (edge values).
// pixelsPerUnit turns the arrowheads', fans' and loops' pixel sizes into
// scene units. Large
// graphs are laid out on the available cores, nodes then edges, each part of
// them rescaling an outline once; O(nodes + edges × outline size) in all.
// arrowEnds, when not empty, gives each edge's ArrowEnds flags by edge id in
// place of directed's rule (an arrowhead at every target).
EdgeDrawing layOutEdges(const GlGraphInputData& input, bool directed, double pixelsPerUnit,
                        const std::vector<std::uint8_t>& arrowEnds = {});

} // namespace qvl::render

#endif
