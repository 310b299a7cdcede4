// SPDX-License-Identifier: Apache-2.0
// qvl::Coord, the framework's 3-component single-precision point, and the
// coordinate list used by the coordinate-list property.
//
// Coordinates compare with the tolerance of qvl::Vector: componentwise within
// 2^-11.5 in double precision. Lists compare elementwise with that equality,
// and order lexicographically, a proper prefix being the lesser.
#ifndef QUORVEL_COORD_H
#define QUORVEL_COORD_H

#include "Vector.h"

#include <vector>

namespace qvl {

using Coord = Vector<float, 3, double, float>;
using CoordList = std::vector<Coord>;

static_assert(sizeof(Coord) == 12, "a coordinate is three packed binary32 numbers");

} // namespace qvl

#endif
