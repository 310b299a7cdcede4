// SPDX-License-Identifier: Apache-2.0
// A fixed-size array of SIZE values of TYPE, the storage of every small
// vector of the framework (coordinates, sizes, colours, bounding boxes).
//
// It is an aggregate-like value: copying copies the SIZE values, and its
// layout is exactly SIZE consecutive TYPE values with no padding of its own.
#ifndef QUORVEL_ARRAY_H
#define QUORVEL_ARRAY_H

#include "Export.h"

#include <cassert>
#include <cstddef>
#include <ostream>

namespace qvl {

template <typename TYPE, unsigned int SIZE>
class QVL_CORE_API Array {
public:
  // Component i, 0 <= i < SIZE (checked by an assert only).
  TYPE& operator[](unsigned int i);
  const TYPE& operator[](unsigned int i) const;

  TYPE* data() { return array; }
  const TYPE* data() const { return array; }
  static constexpr unsigned int size() { return SIZE; }

protected:
  TYPE array[SIZE];
};

// Writes "(a,b,...)" with the stream's current settings.
template <typename TYPE, unsigned int SIZE>
std::ostream& operator<<(std::ostream& os, const Array<TYPE, SIZE>& a);

} // namespace qvl

#include "cxx/Array.cxx"

#endif
