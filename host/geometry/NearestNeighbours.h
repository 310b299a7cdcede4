// SPDX-License-Identifier: Apache-2.0
// The distance from each point of a set to the nearest other point, by a k-d
// tree: the points' own scale, from which the render host sizes nodes that
// carry no size. Points that coincide are each other's nearest, at 0.
#ifndef QUORVEL_RENDER_NEARESTNEIGHBOURS_H
#define QUORVEL_RENDER_NEARESTNEIGHBOURS_H

#include "Plane.h"

#include <vector>

namespace qvl::render {

// For each point, the distance to the nearest other point of points (in the
// same order); empty for fewer than two points. Builds a k-d tree by median
// splits (O(n log n)) and queries it once per point (O(log n) each for points
// spread in the plane, duplicates included).
std::vector<double> nearestNeighbourDistances(const std::vector<PlanePoint>& points);

} // namespace qvl::render

#endif
