// Template bodies of qvl::MutableContainer; included by MutableContainer.h only.

#include "../Diagnostics.h"
#include "../IteratorHash.h"
#include "../IteratorVect.h"

#include <algorithm>
#include <cassert>
#include <ostream>

namespace qvl {

template <typename TYPE>
void MutableContainer<TYPE>::reportUnexpectedState(const char* signature) {
  error() << signature << "unexpected state value (serious bug)" << std::endl;
}

template <typename TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vData(new Slots), hData(nullptr), minIndex(NO_ID), maxIndex(NO_ID),
      defaultValue(StoredType<TYPE>::defaultValue()), state(VECT), elementInserted(0), ratio(0.25),
      compressing(false) {}

template <typename TYPE>
MutableContainer<TYPE>::~MutableContainer() {
  switch (state) {
  case VECT:
    for (const Value& slot : *vData)
      if (!isDefaultSlot(slot))
        StoredType<TYPE>::destroy(slot);
    delete vData;
    break;
  case HASH:
    for (const typename Map::Entry& entry : *hData)
      StoredType<TYPE>::destroy(entry.value);
    delete hData;
    break;
  default:
    reportUnexpectedState(__PRETTY_FUNCTION__);
  }
  StoredType<TYPE>::destroy(defaultValue);
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::get(const unsigned int i) const {
  // The bounds are read before any branch, from a stand-in when there is no
  // sequence, and joined with the state by multiplication rather than by a
  // condition: a loop of reads then keeps them in registers whatever the
  // shape.
  const Slots& slots = vData != nullptr ? *vData : noSlots;
  const std::size_t denseCount = slots.size() * (state == VECT);
  // A range from id 0, the usual one, is tested with one comparison.
  const std::size_t slotsFromZero = denseCount * (minIndex == 0);
  if (i < slotsFromZero) [[likely]]
    return StoredType<TYPE>::get(slots[i]);
  if (state == HASH) [[likely]] {
    if (const Value* held = hData->find(i))
      return StoredType<TYPE>::get(*held);
    return StoredType<TYPE>::get(defaultValue);
  }
  // Other ranges compare the id with both bounds, where the empty range
  // (NO_ID to NO_ID) has no count. A test of the offset instead would cost a
  // loop of reads an induction variable for the offset.
  if (denseCount != 0 && i >= minIndex && i <= maxIndex)
    return StoredType<TYPE>::get(slots[std::size_t(i) - std::size_t(minIndex)]);
  return StoredType<TYPE>::get(readOutsideRange(__PRETTY_FUNCTION__));
}

template <typename TYPE>
const typename MutableContainer<TYPE>::Value&
MutableContainer<TYPE>::readOutsideRange(const char* signature) const {
  if (state != VECT && maxIndex != NO_ID)
    reportUnexpectedState(signature);
  return defaultValue;
}

template <typename TYPE>
typename MutableContainer<TYPE>::Value* MutableContainer<TYPE>::slotOf(const unsigned int i) const {
  // One unsigned comparison of the offset with the size tests both bounds (in
  // std::size_t an id below the range wraps far past the end), and holds for
  // the empty range too, whose bounds are NO_ID.
  const std::size_t offset = std::size_t(i) - std::size_t(minIndex);
  return offset < vData->size() ? &(*vData)[offset] : nullptr;
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedValue MutableContainer<TYPE>::get(const unsigned int i,
                                                                     bool& notDefault) const {
  notDefault = false;
  if (state == VECT) {
    const Value* slot = slotOf(i);
    if (slot == nullptr)
      return StoredType<TYPE>::get(defaultValue);
    notDefault = !isDefaultSlot(*slot);
    return StoredType<TYPE>::get(*slot);
  }
  if (maxIndex == NO_ID)
    return StoredType<TYPE>::get(defaultValue);
  if (state == HASH) {
    const Value* held = hData->find(i);
    if (held == nullptr)
      return StoredType<TYPE>::get(defaultValue);
    notDefault = true;
    return StoredType<TYPE>::get(*held);
  }
  reportUnexpectedState(__PRETTY_FUNCTION__);
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::operator[](const unsigned int i) const {
  return get(i);
}

template <typename TYPE>
void MutableContainer<TYPE>::set(const unsigned int i,
                                 typename StoredType<TYPE>::ReturnedConstValue value) {
  assert(i != NO_ID && "the invalid id is never stored");
  const bool isDefault = StoredType<TYPE>::equal(defaultValue, value);
  if (!compressing && !isDefault) {
    // The density check sees the range including i and the count before this
    // write.
    compressing = true;
    compress(std::min(i, minIndex), std::max(i, maxIndex), elementInserted);
    compressing = false;
  }

  if (isDefault) {
    switch (state) {
    case VECT:
      if (Value* slot = slotOf(i); slot != nullptr && !isDefaultSlot(*slot)) {
        const Value old = *slot;
        *slot = defaultValue;
        StoredType<TYPE>::destroy(old);
        --elementInserted;
      }
      return;
    case HASH: {
      Value old;
      if (hData->erase(i, old)) {
        StoredType<TYPE>::destroy(old);
        --elementInserted;
      }
      return;
    }
    default:
      reportUnexpectedState(__PRETTY_FUNCTION__);
      return;
    }
  }

  const Value newValue = StoredType<TYPE>::clone(value);
  switch (state) {
  case VECT:
    vectset(i, newValue);
    return;
  case HASH: {
    bool inserted;
    Value& entry = hData->findOrInsert(i, inserted);
    if (inserted)
      ++elementInserted;
    else
      StoredType<TYPE>::destroy(entry);
    entry = newValue;
    maxIndex = std::max(maxIndex, i);
    minIndex = std::min(minIndex, i);
    return;
  }
  default:
    reportUnexpectedState(__PRETTY_FUNCTION__);
    // Nothing is stored, so the copy made for storing is not kept either.
    StoredType<TYPE>::destroy(newValue);
    return;
  }
}

template <typename TYPE>
void MutableContainer<TYPE>::compress(unsigned int min, unsigned int max, unsigned int nbElements) {
  if (max == NO_ID || max - min < SMALLEST_EXAMINED_SPAN)
    return;
  const double limitValue = ratio * (double(max) - double(min) + 1.0);
  switch (state) {
  case VECT:
    if (nbElements < limitValue)
      vecttohash();
    return;
  case HASH:
    // Back to dense only past 1.5 times the limit, so that a container near
    // the threshold does not switch on every write.
    if (nbElements > 1.5 * limitValue)
      hashtovect();
    return;
  default:
    reportUnexpectedState(__PRETTY_FUNCTION__);
  }
}

template <typename TYPE>
void MutableContainer<TYPE>::vectset(const unsigned int i, Value value) {
  if (minIndex == NO_ID) {
    minIndex = maxIndex = i;
    vData->pushBack(value);
    ++elementInserted;
    return;
  }
  if (i > maxIndex) {
    vData->growBack(i - maxIndex, defaultValue);
    maxIndex = i;
  } else if (i < minIndex) {
    vData->growFront(minIndex - i, defaultValue);
    minIndex = i;
  }
  Value& slot = (*vData)[i - minIndex];
  if (isDefaultSlot(slot))
    ++elementInserted;
  else
    StoredType<TYPE>::destroy(slot);
  slot = value;
}

template <typename TYPE>
void MutableContainer<TYPE>::vecttohash() {
  Map* const map = new Map(elementInserted);
  unsigned int newMaxIndex = 0;
  unsigned int newMinIndex = NO_ID;
  elementInserted = 0;
  unsigned int id = minIndex;
  for (const Value& slot : *vData) {
    if (!isDefaultSlot(slot)) {
      bool inserted;
      map->findOrInsert(id, inserted) = slot;
      newMaxIndex = std::max(newMaxIndex, id);
      newMinIndex = std::min(newMinIndex, id);
      ++elementInserted;
    }
    ++id;
  }
  maxIndex = newMaxIndex;
  minIndex = newMinIndex;
  delete vData;
  vData = nullptr;
  hData = map;
  state = HASH;
}

template <typename TYPE>
void MutableContainer<TYPE>::hashtovect() {
  vData = new Slots;
  minIndex = maxIndex = NO_ID;
  elementInserted = 0;
  state = VECT;
  // The ids bound the sequence exactly: reserve it once, so that filling it
  // in the map's order does not reallocate.
  unsigned int lowest = NO_ID;
  unsigned int highest = 0;
  for (const typename Map::Entry& entry : *hData) {
    const unsigned int id = entry.key();
    lowest = std::min(lowest, id);
    highest = std::max(highest, id);
  }
  for (const typename Map::Entry& entry : *hData) {
    if (isDefaultSlot(entry.value))
      continue;
    const unsigned int id = entry.key();
    if (minIndex == NO_ID)
      vData->reserve(id - lowest, highest - id + 1);
    vectset(id, entry.value);
  }
  delete hData;
  hData = nullptr;
}

template <typename TYPE>
void MutableContainer<TYPE>::setAll(typename StoredType<TYPE>::ReturnedConstValue value) {
  // Copied before anything is freed: value may be a reference into this
  // container.
  const Value newDefault = StoredType<TYPE>::clone(value);
  switch (state) {
  case VECT:
    for (const Value& slot : *vData)
      if (!isDefaultSlot(slot))
        StoredType<TYPE>::destroy(slot);
    vData->clear();
    break;
  case HASH:
    for (const typename Map::Entry& entry : *hData)
      StoredType<TYPE>::destroy(entry.value);
    delete hData;
    hData = nullptr;
    vData = new Slots;
    break;
  default:
    reportUnexpectedState(__PRETTY_FUNCTION__);
    // Neither structure can be trusted: both are abandoned with what they
    // hold, and the container starts over empty.
    vData = new Slots;
    hData = nullptr;
  }
  StoredType<TYPE>::destroy(defaultValue);
  defaultValue = newDefault;
  state = VECT;
  maxIndex = minIndex = NO_ID;
  elementInserted = 0;
}

template <typename TYPE>
void MutableContainer<TYPE>::setDefault(typename StoredType<TYPE>::ReturnedConstValue value) {
  const Value newDefault = StoredType<TYPE>::clone(value);
  if (state == VECT) {
    for (Value& slot : *vData) {
      if (isDefaultSlot(slot))
        slot = newDefault;
      else if (slot == newDefault)
        // An inline value equal to the new default can no longer be told from
        // a default slot: it becomes one, and the count follows. (By-pointer
        // values never compare equal to the new default's fresh pointer.)
        --elementInserted;
    }
  }
  StoredType<TYPE>::destroy(defaultValue);
  defaultValue = newDefault;
}

template <typename TYPE>
Iterator<unsigned int>*
MutableContainer<TYPE>::findAll(typename StoredType<TYPE>::ReturnedConstValue value,
                                bool equal) const {
  return findAllValues(value, equal);
}

template <typename TYPE>
IteratorValue*
MutableContainer<TYPE>::findAllValues(typename StoredType<TYPE>::ReturnedConstValue value,
                                      bool equal) const {
  if (equal && StoredType<TYPE>::equal(defaultValue, value))
    return nullptr;
  switch (state) {
  case VECT:
    return new IteratorVect<TYPE>(value, equal, vData, minIndex);
  case HASH:
    return new IteratorHash<TYPE>(value, equal, hData);
  default:
    reportUnexpectedState(__PRETTY_FUNCTION__);
    return nullptr;
  }
}

template <typename TYPE>
unsigned int MutableContainer<TYPE>::numberOfNonDefaultValues() const {
  return elementInserted;
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedValue MutableContainer<TYPE>::getDefault() const {
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE>
bool MutableContainer<TYPE>::hasNonDefaultValue(const unsigned int i) const {
  bool notDefault;
  get(i, notDefault);
  return notDefault;
}

template <typename TYPE>
void MutableContainer<TYPE>::add(const unsigned int i,
                                 TYPE value) requires(std::is_arithmetic_v<TYPE> &&
                                                      !std::is_same_v<TYPE, bool>) {
  set(i, static_cast<TYPE>(get(i) + value));
}

} // namespace qvl
