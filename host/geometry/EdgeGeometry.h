// SPDX-License-Identifier: Apache-2.0
// Where an edge meets the nodes it joins: the segment between the two node
// centres, cut where it crosses each node's outline as the glyph draws it, and
// the arrowhead whose tip touches the target's outline. An edge that shares
// its nodes with others (EdgeFan.h) is a curve instead, bowed to one side of
// that segment, or for a loop leaving its node and coming back, cut at the
// outlines and tipped with its arrowhead the same way.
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
using ScenePoint = std::array<double, 3>;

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
  // The parameter t in [0, 1] of the point on the segment from a to b where
  // it crosses the outline for the last time (last) or the first; empty
  // when it crosses none or there is no outline. O(outline size).
  std::optional<double> crossing(const ScenePoint& a, const ScenePoint& b, bool last) const;
  // Where the ray from the centre at angle (radians, counter-clockwise from
  // the x axis) leaves the outline for the last time; the centre when it
  // does not or there is no outline.
  ScenePoint rim(double angle) const;
  // A box holding the node however it is turned.
  PlaneBox bounds() const { return placement.squareBounds(); }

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

// The quadratic Bezier curve from `from` to `to` whose middle lies offset
// units to the left of the direction from `from` to `to` (above it when the
// two are one point), as pieces + 1 points from `from` to `to`.
std::vector<ScenePoint> bowedCurve(const ScenePoint& from, const ScenePoint& to, double offset,
                                   std::size_t pieces);

// A loop from foot back to foot (a cubic Bezier curve) that leaves along
// angle - spread and comes back along angle + spread (radians), its far
// point reach units from foot along angle; pieces + 1 points, the far one in
// the middle when pieces is even.
std::vector<ScenePoint> loopCurve(const ScenePoint& foot, double angle, double spread, double reach,
                                  std::size_t pieces);

// The pieces a quadratic curve that bows bow pixels from its chord is cut
// into, so that no piece strays more than a tenth of a pixel from the curve.
std::size_t bowPieces(double bow);

// Trims a curve (at least two points) drawn from inside source to inside
// target to its part between their outlines: from its last crossing of
// source's outline among its pieces before sourceEnd to its first crossing
// of target's among its pieces from targetStart on. An end without such a
// crossing stays where it is; when the two ends would meet or pass each other
// (overlapping nodes), the whole curve stays. O(points x outline sizes).
void clipCurve(std::vector<ScenePoint>& points, const NodeShape& source, const NodeShape& target,
               std::size_t sourceEnd, std::size_t targetStart);

// The arrowhead at line's last point, as cutArrowhead's at a segment's end:
// its tip on that point, the middle of its base length back along the line,
// its sides square to the chord from base to tip; line then ends at the
// base. On a line shorter than length the arrowhead shrinks to fit it.
// Empty, the line unchanged, when the line has no length in the plane.
std::optional<Arrowhead> cutArrowhead(std::vector<ScenePoint>& line, double length,
                                      double halfWidth);

} // namespace qvl::render

#endif
