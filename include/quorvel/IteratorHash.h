// SPDX-License-Identifier: Apache-2.0
// qvl::IteratorHash<TYPE>: the value search over a sparse container, walking
// its map in the map's own order.
//
// It yields the ids with a value of their own that equals the searched value
// (equal true) or differs from it (equal false); ids without an entry are
// never visited. Between calls it stands on a matching entry or at the end.
// It owns only its copy of the searched value and borrows the container's
// map, so any write to the container invalidates it.
#ifndef QUORVEL_ITERATORHASH_H
#define QUORVEL_ITERATORHASH_H

#include "Export.h"
#include "IdMap.h"
#include "IteratorValue.h"
#include "StoredType.h"

namespace qvl {

template <typename TYPE>
class QVL_CORE_API IteratorHash : public IteratorValue {
public:
  using Map = detail::IdMap<typename StoredType<TYPE>::Value>;

  // Searches map; copies value and moves to the first matching entry.
  IteratorHash(const TYPE& value, bool equal, const Map* map);

  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& holder) override;

private:
  // Moves to the next entry, then on to the first matching one.
  void advance();
  void skipMismatches();

  const TYPE _value;
  bool _equal;
  const Map* hData;
  typename Map::const_iterator it;
};

} // namespace qvl

#include "cxx/IteratorHash.cxx"

#endif
