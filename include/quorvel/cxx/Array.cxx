// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::Array; included by Array.h only.

namespace qvl {

template <typename TYPE, unsigned int SIZE>
TYPE& Array<TYPE, SIZE>::operator[](unsigned int i) {
  // The check exists only while assertions are enabled; with NDEBUG defined, keeping i below SIZE
  // is entirely up to the caller.
  assert(i < SIZE && "array index out of range");
  return array[i];
}

template <typename TYPE, unsigned int SIZE>
const TYPE& Array<TYPE, SIZE>::operator[](unsigned int i) const {
  assert(i < SIZE && "array index out of range");
  return array[i];
}

template <typename TYPE, unsigned int SIZE>
std::ostream& operator<<(std::ostream& os, const Array<TYPE, SIZE>& a) {
  os << '(';
  for (unsigned int i = 0; i < SIZE; ++i) {
    // The comma precedes each component but the first, so 1, 2, 3 prints as (1,2,3).
    if (i > 0)
      os << ',';
    os << a[i];
  }
  return os << ')';
}

} // namespace qvl
