// SPDX-License-Identifier: Apache-2.0
// A polygon with holes as one closed outline: the outer ring and every hole
// joined by zero-width bridges, so that a single "viewCoords" list carries
// them all.
//
// A bridge runs from a vertex m of the outline built so far to a vertex h of
// the hole, around the hole and back along the same segment: ..., m, h, hole
// ..., h, m, ... . Its two edges m→h and h→m are each other's reverse, which
// is how a border tells a bridge from a ring edge; an even-odd fill of the
// outline covers exactly the outer ring less its holes. Holes are bridged in
// order of their leftmost vertex, each to the nearest visible vertex on its
// left, so that no bridge crosses a ring or another bridge (up to a bound on
// the work, see bridgeRings).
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
// O(n · h) for n points and h holes, up to 10^8 vertices visited in the
// search for bridges; past that, the remaining holes are bridged straight to
// the hole before them in that order (their neighbour on the left), bridges
// that may cross rings but leave the even-odd inside and the border as they
// are, so that the whole stays O(10^8 + n log n).
CoordList bridgeRings(const CoordList& outer, const std::vector<CoordList>& holes);

} // namespace qvl::render

#endif
