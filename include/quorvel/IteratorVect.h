// SPDX-License-Identifier: Apache-2.0
// qvl::IteratorVect<TYPE>: the value search over a dense container, walking
// its slots in ascending id order.
//
// It yields the ids whose value (a slot's own value or, for a default slot,
// the default) equals the searched value (equal true) or differs from it
// (equal false). Between calls it stands on a matching slot or at the end. It
// owns only its copy of the searched value and borrows the container's
// sequence, so any write to the container invalidates it.
#ifndef QUORVEL_ITERATORVECT_H
#define QUORVEL_ITERATORVECT_H

#include "DoubleEndedVector.h"
#include "Export.h"
#include "IteratorValue.h"
#include "StoredType.h"

namespace qvl {

template <typename TYPE>
class QVL_CORE_API IteratorVect : public IteratorValue {
public:
  using Slots = DoubleEndedVector<typename StoredType<TYPE>::Value>;

  // Searches slots, whose first slot stands for id firstId; copies value and
  // moves to the first matching slot.
  IteratorVect(const TYPE& value, bool equal, Slots* slots, unsigned int firstId);

  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& holder) override;

private:
  // Moves to the next slot, then on to the first matching one.
  void advance();
  void skipMismatches();

  const TYPE _value;
  bool _equal;
  unsigned int _pos;
  Slots* vData;
  typename Slots::iterator it;
};

} // namespace qvl

#include "cxx/IteratorVect.cxx"

#endif
