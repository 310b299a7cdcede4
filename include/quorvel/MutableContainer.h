// SPDX-License-Identifier: Apache-2.0
// qvl::MutableContainer<TYPE>: the values of one kind that the elements of a
// graph hold, by element id, with one default.
//
// An id without a value of its own reads as the default. The container holds
// its values in one of two shapes and chooses by itself, on every write of a
// value other than the default, from how densely the ids of the written range
// hold values: VECT, a contiguous double-ended sequence of slots from minIndex
// to maxIndex, or HASH, a hash map holding only the ids with a value of their
// own. In VECT an id without a value of its own has a default slot, which
// holds the default itself (for by-pointer kinds, the very pointer
// defaultValue). The container owns every value it holds and the default;
// values are held by pointer for by-pointer kinds and never move, so a
// reference handed out by get stays valid until that value is overwritten,
// erased or dropped by setAll (for the default: setAll or setDefault).
// Reads never change the container; it is not copyable.
#ifndef QUORVEL_MUTABLECONTAINER_H
#define QUORVEL_MUTABLECONTAINER_H

#include "DoubleEndedVector.h"
#include "Export.h"
#include "IdMap.h"
#include "Iterator.h"
#include "IteratorValue.h"
#include "StoredType.h"

#include <type_traits>
#include <utility>

namespace qvl {

template <typename TYPE>
class QVL_CORE_API MutableContainer {
public:
  // An empty dense container whose default is StoredType<TYPE>::defaultValue().
  MutableContainer();
  // Frees every held value and the default.
  ~MutableContainer();

  // Gives id i the value (a copy). Writing a value equal to the default erases
  // i's own value instead. Amortised constant time; may switch the shape first.
  void set(const unsigned int i, typename StoredType<TYPE>::ReturnedConstValue value);
  // Drops every value: every id then reads as value, the new default. value may
  // be a reference into this container. Linear in the number of slots.
  void setAll(typename StoredType<TYPE>::ReturnedConstValue value);
  // Replaces the default; values of their own stay held and counted, even one
  // that equals the new default. Linear in the number of dense slots.
  void setDefault(typename StoredType<TYPE>::ReturnedConstValue value);
  // The value of id i: its own or the default. Constant time: one range test
  // in VECT, one hash lookup in HASH.
  typename StoredType<TYPE>::ReturnedConstValue get(const unsigned int i) const;
  // The same, mutable for by-pointer kinds; notDefault becomes whether i holds
  // a value of its own. Writing through the reference bypasses the container.
  typename StoredType<TYPE>::ReturnedValue get(const unsigned int i, bool& notDefault) const;
  // A new iterator, owned by the caller, over the ids whose value equals value
  // (equal true) or differs from it (equal false); null when asked for the
  // default with equal true. In VECT every id of the range is examined,
  // default slots included; in HASH only the ids with a value of their own.
  Iterator<unsigned int>* findAll(typename StoredType<TYPE>::ReturnedConstValue value,
                                  bool equal = true) const;
  // The number of ids holding a value of their own.
  unsigned int numberOfNonDefaultValues() const;
  // The default, mutable for by-pointer kinds.
  typename StoredType<TYPE>::ReturnedValue getDefault() const;
  // Whether id i holds a value of its own.
  bool hasNonDefaultValue(const unsigned int i) const;
  // Adds value to i's value (its own or the default); numeric kinds only.
  void add(const unsigned int i,
           TYPE value) requires(std::is_arithmetic_v<TYPE> && !std::is_same_v<TYPE, bool>);

private:
  using Value = typename StoredType<TYPE>::Value;
  using Slots = DoubleEndedVector<Value>;
  using Map = detail::IdMap<Value>;

  enum State : int { VECT = 0, HASH = 1 };

  // The id that no element has; an empty range has it as both bounds.
  static constexpr unsigned int NO_ID = 0xFFFFFFFF;
  // Ranges of at most this many ids (max - min < 10) are never examined for a
  // switch.
  static constexpr unsigned int SMALLEST_EXAMINED_SPAN = 10;

  MutableContainer(const MutableContainer&) = delete;
  MutableContainer& operator=(const MutableContainer&) = delete;

  // Switches shape when [min, max] (more than 10 ids) holds values too
  // sparsely (VECT) or densely enough (HASH) for nbElements values.
  void compress(unsigned int min, unsigned int max, unsigned int nbElements);
  // Stores value, which the container takes over, at id i of the sequence,
  // growing the range as needed.
  void vectset(const unsigned int i, Value value);
  // Moves every value into a new map; default slots are dropped.
  void vecttohash();
  // Moves every value into a new sequence spanning exactly the held ids.
  void hashtovect();
  // The search behind findAll; null when no iterator is made.
  IteratorValue* findAllValues(typename StoredType<TYPE>::ReturnedConstValue value,
                               bool equal) const;
  typename StoredType<TYPE>::ReturnedConstValue operator[](const unsigned int i) const;

  // Whether a dense slot holds the default rather than a value of its own.
  bool isDefaultSlot(const Value& slot) const { return slot == defaultValue; }
  // In VECT, the slot of id i or, for an id outside the range, the default
  // itself, which reads as a default slot. The mutable form is written only
  // where the slot is not a default slot.
  const Value& slotOrDefault(unsigned int i) const;
  Value& slotOrDefault(unsigned int i) {
    return const_cast<Value&>(std::as_const(*this).slotOrDefault(i));
  }

  Slots* vData;
  Map* hData;
  unsigned int minIndex;
  unsigned int maxIndex;
  Value defaultValue;
  State state;
  unsigned int elementInserted;
  // Density threshold of compress: sparse below ratio values per id.
  double ratio;
  bool compressing;
};

} // namespace qvl

#include "cxx/MutableContainer.cxx"

#endif
