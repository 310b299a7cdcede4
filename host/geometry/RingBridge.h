// SPDX-License-Identifier: Apache-2.0
// A polygon with holes as one closed outline: the outer ring and every hole
// joined by zero-width bridges, so that a single "viewCoords" list carries
// them all.
//
// A bridge runs from a point m of one ring to the leftmost vertex h of a
// hole (least x, then least y), around the hole and back along the same
// segment: ..., m, h, hole ..., h, m, ... . Its two edges m→h and h→m are
// each other's reverse, which is how a border tells a bridge from a ring
// edge; an even-odd fill of the outline covers exactly the outer ring less
// its holes. Each bridge runs from h straight to the left, to the first ring
// it meets: to a vertex on that row, else to a new vertex where it meets an
// edge (x rounded to float, z interpolated), so that no bridge crosses a ring
// or another bridge and the outline fills as one simple polygon.
#ifndef QUORVEL_RENDER_RINGBRIDGE_H
#define QUORVEL_RENDER_RINGBRIDGE_H

#include <quorvel/Coord.h>

#include <vector>

namespace qvl::render {

// The outline of outer with holes bridged in, outer counter-clockwise and the
// holes clockwise (y up). Rings are open (the last point joins the first); a
// repeated closing point and consecutive repeated points are dropped, and a
// hole of fewer than 3 distinct points, of no area or with a coordinate that
// is not finite is left out. Holes are
// expected inside outer, as GeoJSON requires; one that is not is left out or
// bridged, never fatal. Without holes, outer comes back oriented; an outer
// ring of fewer than 3 distinct points, of no area or not finite comes back
// unchanged.
// O((n + h) log n) for n points and h holes: one sweep finds every bridge.
// Rings that cross each other give bridges that may cross rings, never a
// failure.
CoordList bridgeRings(const CoordList& outer, const std::vector<CoordList>& holes);

} // namespace qvl::render

#endif
