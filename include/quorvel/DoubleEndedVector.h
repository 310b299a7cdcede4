// SPDX-License-Identifier: Apache-2.0
// qvl::DoubleEndedVector<T>: a contiguous sequence that grows at both ends.
//
// The elements live in one buffer with free room before the first and after
// the last, so an index is one addition on a pointer and growing at either end
// costs amortised constant time per element. Growing past the room at an end
// reallocates and moves every element: pointers and iterators into the
// sequence are then invalid. T must be default-constructible and assignable;
// unused room holds default-constructed (for trivial T, uninitialised) Ts.
#ifndef QUORVEL_DOUBLEENDEDVECTOR_H
#define QUORVEL_DOUBLEENDEDVECTOR_H

#include "Export.h"

#include <cstddef>

namespace qvl {

template <typename T>
class QVL_CORE_API DoubleEndedVector {
public:
  using iterator = T*;
  using const_iterator = const T*;

  // Empty, with no buffer.
  DoubleEndedVector() = default;
  ~DoubleEndedVector() { delete[] storage; }
  DoubleEndedVector(const DoubleEndedVector&) = delete;
  DoubleEndedVector& operator=(const DoubleEndedVector&) = delete;

  std::size_t size() const { return static_cast<std::size_t>(last - first); }
  bool empty() const { return first == last; }
  // Room for this many elements before reallocating, both ends together.
  std::size_t capacity() const { return static_cast<std::size_t>(storageEnd - storage); }

  // Element k, counted from the front; k < size().
  T& operator[](std::size_t k) { return first[k]; }
  const T& operator[](std::size_t k) const { return first[k]; }

  iterator begin() { return first; }
  iterator end() { return last; }
  const_iterator begin() const { return first; }
  const_iterator end() const { return last; }

  // Appends count copies of fill after the last element.
  void growBack(std::size_t count, const T& fill);
  // Inserts count copies of fill before the first element; indices shift by
  // count.
  void growFront(std::size_t count, const T& fill);
  void pushBack(const T& value) { growBack(1, value); }
  void pushFront(const T& value) { growFront(1, value); }
  // Makes room for at least front elements before and back elements after the
  // current ones, so that growing by that much does not reallocate.
  void reserve(std::size_t front, std::size_t back);
  // Drops every element and releases the buffer.
  void clear();

private:
  std::size_t roomFront() const { return static_cast<std::size_t>(first - storage); }
  std::size_t roomBack() const { return static_cast<std::size_t>(storageEnd - last); }
  // Moves the elements into a new buffer with exactly front free slots before
  // them and back free slots after them.
  void reallocate(std::size_t front, std::size_t back);

  T* storage = nullptr;
  T* first = nullptr;
  T* last = nullptr;
  T* storageEnd = nullptr;
};

} // namespace qvl

#include "cxx/DoubleEndedVector.cxx"

#endif
