// SPDX-License-Identifier: Apache-2.0
// qvl::Iterator<T>: the framework's forward iterator interface.
//
// An iterator is created by the operation that returns it and deleted by the
// caller through the virtual destructor. next() may be called only after
// hasNext() answered true.
#ifndef QUORVEL_ITERATOR_H
#define QUORVEL_ITERATOR_H

namespace qvl {

template <typename T>
struct Iterator {
  virtual ~Iterator() = default;
  // The current element; then moves on.
  virtual T next() = 0;
  // Whether next() has an element to return.
  virtual bool hasNext() = 0;
};

} // namespace qvl

#endif
