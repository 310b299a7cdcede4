// SPDX-License-Identifier: Apache-2.0
// qvl::BoundingBox: an axis-aligned box given by two corners, the minimum
// first.
#ifndef QUORVEL_BOUNDINGBOX_H
#define QUORVEL_BOUNDINGBOX_H

#include "Coord.h"

namespace qvl {

struct BoundingBox : public Array<Coord, 2> {
  // The empty box: both corners at the origin.
  BoundingBox() = default;
  BoundingBox(const Coord& min, const Coord& max) {
    array[0] = min;
    array[1] = max;
  }
};

} // namespace qvl

#endif
