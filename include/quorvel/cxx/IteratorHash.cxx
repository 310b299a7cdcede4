// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::IteratorHash; included by IteratorHash.h only.

namespace qvl {

template <typename TYPE>
IteratorHash<TYPE>::IteratorHash(const TYPE& value, bool equal, const Map* map)
    : _value(value), _equal(equal), hData(map), it(map->begin()) {
  // Between calls the iterator rests on a match or at the end. Filtering the first entry here is
  // what lets hasNext() be a plain end test.
  skipMismatches();
}

template <typename TYPE>
bool IteratorHash<TYPE>::hasNext() {
  return it != hData->end();
}

template <typename TYPE>
unsigned int IteratorHash<TYPE>::next() {
  const unsigned int id = it->first;
  advance();
  return id;
}

template <typename TYPE>
unsigned int IteratorHash<TYPE>::nextValue(DataMem& holder) {
  // The value is read before next() moves off the entry. The cast is unchecked, so holder must
  // really be a TypedValueContainer of this TYPE.
  static_cast<TypedValueContainer<TYPE>&>(holder).value = StoredType<TYPE>::get(it->second);
  return next();
}

template <typename TYPE>
void IteratorHash<TYPE>::advance() {
  ++it;
  skipMismatches();
}

template <typename TYPE>
void IteratorHash<TYPE>::skipMismatches() {
  const typename Map::const_iterator end = hData->end();
  while (it != end && StoredType<TYPE>::equal(it->second, _value) != _equal)
    ++it;
}

} // namespace qvl
