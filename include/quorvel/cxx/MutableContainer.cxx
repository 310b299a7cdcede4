// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::MutableContainer; included by MutableContainer.h only.

#include "../Diagnostics.h"
#include "../IteratorHash.h"
#include "../IteratorVect.h"

#include <algorithm>
#include <cassert>
#include <ostream>

namespace qvl {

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
    for (const auto& [id, value] : *hData)
      StoredType<TYPE>::destroy(value);
    delete hData;
    break;
  default:
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
  }
  StoredType<TYPE>::destroy(defaultValue);
}

template <typename TYPE>
const typename MutableContainer<TYPE>::Value&
MutableContainer<TYPE>::slotOrDefault(const unsigned int i) const {
  // One unsigned comparison of the offset with the size tests both bounds (in
  // std::size_t an id below the range wraps far past the end), and holds for
  // the empty range too, whose bounds are NO_ID.
  const std::size_t offset = std::size_t(i) - std::size_t(minIndex);
  return offset < vData->size() ? (*vData)[offset] : defaultValue;
}

// Declared inline: the read that callers make in their loops, expanded where
// it is made.
template <typename TYPE>
inline typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::get(const unsigned int i) const {
  if (state == VECT)
    return StoredType<TYPE>::get(slotOrDefault(i));
  if (state == HASH) {
    const typename Map::const_iterator found = hData->find(i);
    if (found != hData->end())
      return StoredType<TYPE>::get(found->second);
  } else if (maxIndex != NO_ID) {
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
  }
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedValue MutableContainer<TYPE>::get(const unsigned int i,
                                                                     bool& notDefault) const {
  notDefault = false;
  if (state == VECT) {
    const Value& slot = slotOrDefault(i);
    notDefault = !isDefaultSlot(slot);
    return StoredType<TYPE>::get(slot);
  }
  if (state == HASH) {
    const typename Map::iterator found = hData->find(i);
    if (found != hData->end()) {
      notDefault = true;
      return StoredType<TYPE>::get(found->second);
    }
  } else if (maxIndex != NO_ID) {
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
  }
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
      if (Value& slot = slotOrDefault(i); !isDefaultSlot(slot)) {
        const Value old = slot;
        slot = defaultValue;
        StoredType<TYPE>::destroy(old);
        --elementInserted;
      }
      return;
    case HASH:
      if (const typename Map::iterator found = hData->find(i); found != hData->end()) {
        StoredType<TYPE>::destroy(found->second);
        hData->erase(found);
        --elementInserted;
      }
      return;
    default:
      detail::reportUnexpectedState(__PRETTY_FUNCTION__);
      return;
    }
  }

  const Value newValue = StoredType<TYPE>::clone(value);
  switch (state) {
  case VECT:
    vectset(i, newValue);
    return;
  case HASH: {
    const auto [entry, inserted] = hData->try_emplace(i, newValue);
    if (inserted) {
      ++elementInserted;
    } else {
      StoredType<TYPE>::destroy(entry->second);
      entry->second = newValue;
    }
    maxIndex = std::max(maxIndex, i);
    minIndex = std::min(minIndex, i);
    return;
  }
  default:
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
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
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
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
  Map* const map = new Map;
  map->reserve(elementInserted);
  unsigned int newMaxIndex = 0;
  unsigned int newMinIndex = NO_ID;
  elementInserted = 0;
  unsigned int id = minIndex;
  for (const Value& slot : *vData) {
    if (!isDefaultSlot(slot)) {
      map->emplace(id, slot);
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
  for (const auto& [id, value] : *hData) {
    lowest = std::min(lowest, id);
    highest = std::max(highest, id);
  }
  for (const auto& [id, value] : *hData) {
    if (isDefaultSlot(value))
      continue;
    if (minIndex == NO_ID)
      vData->reserve(id - lowest, highest - id + 1);
    vectset(id, value);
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
    for (const auto& [id, value] : *hData)
      StoredType<TYPE>::destroy(value);
    delete hData;
    hData = nullptr;
    vData = new Slots;
    break;
  default:
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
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
    detail::reportUnexpectedState(__PRETTY_FUNCTION__);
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
