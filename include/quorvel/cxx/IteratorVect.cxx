// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::IteratorVect; included by IteratorVect.h only.

namespace qvl {

template <typename TYPE>
IteratorVect<TYPE>::IteratorVect(const TYPE& value, bool equal, Slots* slots, unsigned int firstId)
    : _value(value), _equal(equal), _pos(firstId), vData(slots), it(slots->begin()) {
  skipMismatches();
}

template <typename TYPE>
bool IteratorVect<TYPE>::hasNext() {
  // A start id of 0xFFFFFFFF means there is nothing to visit, whatever the slots hold.
  return _pos != 0xFFFFFFFF && it != vData->end();
}

template <typename TYPE>
unsigned int IteratorVect<TYPE>::next() {
  const unsigned int id = _pos;
  advance();
  return id;
}

template <typename TYPE>
unsigned int IteratorVect<TYPE>::nextValue(DataMem& holder) {
  static_cast<TypedValueContainer<TYPE>&>(holder).value = StoredType<TYPE>::get(*it);
  return next();
}

template <typename TYPE>
void IteratorVect<TYPE>::advance() {
  // The iterator and _pos must move together, here and in skipMismatches(), because the id is not
  // stored in the slot. With a first id of 5, the third slot is reported as id 7.
  ++it;
  ++_pos;
  skipMismatches();
}

template <typename TYPE>
void IteratorVect<TYPE>::skipMismatches() {
  // Slots are judged by value alone, so skipped ones still advance the id.
  const typename Slots::iterator end = vData->end();
  while (it != end && StoredType<TYPE>::equal(*it, _value) != _equal) {
    ++it;
    ++_pos;
  }
}

} // namespace qvl
