// SPDX-License-Identifier: Apache-2.0
// The pole of inaccessibility of a polygon: the interior point farthest from
// its outline, where a label sits best (a concave polygon's centroid may lie
// outside it). Found as the polylabel algorithm does: square cells, from one
// over the bounding box, searched best-first by the farthest distance a cell
// may still hold and split in four, until no cell can beat the best point by
// more than the precision.
#ifndef QUORVEL_RENDER_POLEOFINACCESSIBILITY_H
#define QUORVEL_RENDER_POLEOFINACCESSIBILITY_H

#include "Plane.h"

#include <span>
#include <vector>

namespace qvl::render {

struct Pole {
  PlanePoint point;
  // The distance from point to the nearest edge; 0 for a polygon without area.
  double distance = 0;
};

// The smallest axis-aligned rectangle holding every point of a non-empty
// outline.
PlaneBox boundsOf(std::span<const PlanePoint> outline);

// Which edges of an outline are left out of distances: isBridge[i], for the
// edge from point i to point i + 1 (the last to the first), marks a bridge
// (qvl::findBridgeEdges), a zero-width passage to a hole and no edge of any
// ring. Empty, or marking every edge, leaves none out.
using BridgeEdges = std::vector<bool>;

// The signed distance from p to the outline's edges other than its bridges:
// positive inside (even-odd rule, which bridges do not change), negative
// outside. O(n) for n points.
double signedDistance(std::span<const PlanePoint> outline, PlanePoint p,
                      const BridgeEdges& bridges = {});

// The pole of the closed outline (n points, the closing edge implied, either
// orientation): the inside point farthest from the edges of its rings, the
// bridges left out, so that a polygon with holes bridged in has the pole of
// its outer ring less its holes. Its distance is within precision of the
// largest one (precision > 0). An outline of fewer than 3 points, or without
// area, gives the centre of its bounding box with distance 0. Cost: O(n) per
// cell tried; about size / precision cells at most for size the box's larger
// side.
Pole poleOfInaccessibility(std::span<const PlanePoint> outline, double precision,
                           const BridgeEdges& bridges = {});

} // namespace qvl::render

#endif
