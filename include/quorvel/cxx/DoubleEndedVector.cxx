// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::DoubleEndedVector; included by DoubleEndedVector.h only.

#include <algorithm>
#include <bit>
#include <utility>

namespace qvl {

namespace detail {
// The buffer size of a double-ended vector of size elements that must grow by
// count: a power of two, at least twice the size (so at least 8), which makes
// the growth geometric and the cost per element amortised constant, and keeps
// a one-ended vector as large as std::vector would be.
inline std::size_t doubleEndedCapacity(std::size_t size, std::size_t count) {
  return std::bit_ceil(std::max<std::size_t>({2 * size, size + count, 8}));
}
} // namespace detail

template <typename T>
void DoubleEndedVector<T>::growBack(std::size_t count, const T& fill) {
  if (roomBack() < count) {
    // fill may live in this very buffer: keep a copy across the move.
    const T kept = fill;
    const std::size_t extra = detail::doubleEndedCapacity(size(), count) - size() - count;
    // The front keeps at most half of the new room; it only matters to
    // sequences that grow at both ends.
    const std::size_t front = std::min(roomFront(), extra / 2);
    reallocate(front, count + extra - front);
    std::fill_n(last, count, kept);
  } else {
    std::fill_n(last, count, fill);
  }
  last += count;
}

template <typename T>
void DoubleEndedVector<T>::growFront(std::size_t count, const T& fill) {
  if (roomFront() < count) {
    const T kept = fill;
    const std::size_t extra = detail::doubleEndedCapacity(size(), count) - size() - count;
    const std::size_t back = std::min(roomBack(), extra / 2);
    reallocate(count + extra - back, back);
    std::fill_n(first - count, count, kept);
  } else {
    std::fill_n(first - count, count, fill);
  }
  first -= count;
}

template <typename T>
void DoubleEndedVector<T>::reserve(std::size_t front, std::size_t back) {
  if (roomFront() >= front && roomBack() >= back)
    return;
  reallocate(std::max(front, roomFront()), std::max(back, roomBack()));
}

template <typename T>
void DoubleEndedVector<T>::clear() {
  delete[] storage;
  storage = first = last = storageEnd = nullptr;
}

template <typename T>
void DoubleEndedVector<T>::reallocate(std::size_t front, std::size_t back) {
  const std::size_t count = size();
  T* const buffer = new T[front + count + back];
  std::move(first, last, buffer + front);
  delete[] storage;
  storage = buffer;
  first = buffer + front;
  last = first + count;
  storageEnd = last + back;
}

} // namespace qvl
