// SPDX-License-Identifier: Apache-2.0
// qvl::findBridgeEdges: the bridges of a closed outline, the zero-width
// passages by which one outline carries a polygon's holes (outer ring, over
// to a hole, around it, back the same way).
//
// A bridge is an edge a→b of non-zero length whose reverse b→a is also an
// edge of the outline, the points compared exactly (an edge with an end that
// is not a number is none). An even-odd fill is not
// changed by bridges (their two edges cancel); a border leaves them out.
#ifndef QUORVEL_OUTLINEBRIDGES_H
#define QUORVEL_OUTLINEBRIDGES_H

#include <quorvel/Coord.h>
#include <quorvel/Export.h>

#include <cstddef>
#include <vector>

namespace qvl {

// Sets isBridge[i], for the edge from points[i] to points[(i + 1) % count],
// to whether it is a bridge; isBridge gets count flags. Returns whether any
// edge is one. O(count log count); allocates only as isBridge and a
// per-thread scratch buffer grow.
QVL_OGL_API bool findBridgeEdges(const Coord* points, std::size_t count,
                                 std::vector<bool>& isBridge);

} // namespace qvl

#endif
