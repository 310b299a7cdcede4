// SPDX-License-Identifier: Apache-2.0
// Where an edge meets the nodes it joins: the segment between the two node
// centres, cut where it crosses each node's outline as the glyph draws it, and
// the arrowhead whose tip touches the target's outline.
//
// A node's outline is its "viewCoords" in the glyph's square (unitOutline),
// placed as the renderer places the glyph (NodePlacement). Crossings are found
// in the node's own frame, where the placement is undone on the other end
// only, so an outline is rescaled once however many edges meet it. Pure geometry in double
// precision; every result is a finite point whenever the inputs are finite.
#ifndef QUORVEL_RENDER_EDGEGEOMETRY_H
#define QUORVEL_RENDER_EDGEGEOMETRY_H

#include "NodePlacement.h"

#include <quorvel/Coord.h>

#include <array>
#include <optional>
#include <vector>

namespace qvl::render {

// A node as edges see it: its placement and, when it has one, its outline in
// the glyph's square. The outline is borrowed and must outlive the shape.
class NodeShape {
public:
  // rotation in degrees about z, as "viewRotation". A null or empty outline,
  // or a size of zero on x or y, leaves the node without one: edges end at
  // its centre.
  NodeShape(const Coord& layout, const Coord& size, double rotation,
            const std::vector<PlanePoint>* outline);

  // The centre, layout, in double precision.
  const std::array<double, 3>& centre() const { return centreXYZ; }
  // The parameter t in [0, 1] of the point on the segment from the centre to
  // other where the segment crosses the outline for the last time (the
  // crossing nearest other); empty when it crosses none or there is no
  // outline. O(outline size).
  std::optional<double> lastCrossing(const std::array<double, 3>& other) const;

private:
  std::array<double, 3> centreXYZ;
  NodePlacement placement;
  const std::vector<PlanePoint>* outline; // null when edges end at the centre
};

struct EdgeSegment {
  std::array<double, 3> from, to;
};

// The drawn part of the edge from source to target: from where the segment
// between the centres last leaves the source's outline to where it first
// enters the target's. An end whose node has no outline, or that the segment
// does not cross, is the node's centre; when the two ends would meet or pass
// each other (overlapping nodes), the whole segment between the centres.
EdgeSegment clipEdge(const NodeShape& source, const NodeShape& target);

// A filled triangle: its tip and the two corners of its base.
struct Arrowhead {
  std::array<double, 3> tip, left, right;
};

// The arrowhead at segment's target end, length long and halfWidth wide on
// each side of the segment, its tip on segment.to; segment.to moves back to
// the middle of its base, so that a wide line does not show past the tip. On
// a segment shorter than length, the arrowhead shrinks to fit it. Empty, the
// segment unchanged, when the segment has no length in the plane.
std::optional<Arrowhead> cutArrowhead(EdgeSegment& segment, double length, double halfWidth);

} // namespace qvl::render

#endif
