// qvl::IdHashMap<VALUE>: an open-addressing hash map from element id
// (unsigned 32-bit) to VALUE.
//
// Entries (hashed id and value side by side) live in one array, split into
// groups of 15; a Fibonacci hash of the id picks its home group. Each group
// has 16 control bytes, kept apart from the entries so that those of the
// whole table stay compact: byte k is 0 when entry k is free, else 8 bits of
// its id's hash, its fingerprint, with 0 read as 1; the 16th byte has one
// overflow bit per 8th of the fingerprints, set when an insertion passed this
// group, full, with an id of that fingerprint. The entry array has 16 places
// per group, the 16th unused, so that an entry and its control byte share
// their position. A lookup compares a group's control bytes at once and reads
// an entry only where they match, and moves to the next group only when the
// overflow bit of its id is set; so a search for an absent id usually touches
// one cache line of control bytes and no entry. Erasing frees the entry in
// place.
// The table is at most seven eighths full, counting erased entries of
// overflowed groups, whose bits only a rehash clears. Any insertion may move
// entries (erasure moves none) and invalidates iterators and pointers into
// the map; the iteration order is that of the array. VALUE must be
// default-constructible and assignable.
#ifndef QUORVEL_IDHASHMAP_H
#define QUORVEL_IDHASHMAP_H

#include "Export.h"

#include <cstddef>
#include <cstdint>

namespace qvl {

template <typename VALUE>
class QVL_CORE_API IdHashMap {
public:
  // An entry keeps its key hashed: the low 32 bits of the key's hash, which
  // the key determines and which determine the key. Lookups compare those,
  // so they need nothing of the key once it is hashed, and a caller's loop of
  // lookups keeps no copy of its ids.
  struct Entry {
    uint32_t key() const { return hashedKey * KEY_FROM_HASHED; }
    uint32_t hashedKey;
    VALUE value;
  };

  // Walks the used entries in array order.
  class ConstIterator {
  public:
    ConstIterator(const IdHashMap* map, std::size_t position) : map(map), position(position) {
      skipUnused();
    }
    const Entry& operator*() const { return map->entries[position]; }
    uint32_t key() const { return map->entries[position].key(); }
    const VALUE& value() const { return map->entries[position].value; }
    ConstIterator& operator++() {
      ++position;
      skipUnused();
      return *this;
    }
    bool operator==(const ConstIterator& other) const { return position == other.position; }
    bool operator!=(const ConstIterator& other) const { return position != other.position; }

  private:
    void skipUnused() {
      while (position < map->positionCount() && !map->isUsed(position))
        ++position;
    }

    const IdHashMap* map;
    std::size_t position;
  };

  // Empty, sized so that expected entries fit without growing.
  explicit IdHashMap(std::size_t expected = 0);
  ~IdHashMap();
  IdHashMap(const IdHashMap&) = delete;
  IdHashMap& operator=(const IdHashMap&) = delete;

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Number of entries the table holds, used and free.
  std::size_t capacity() const { return (groupMask + 1) * GROUP_ENTRIES; }

  // The value held for key, or null.
  VALUE* find(uint32_t key);
  const VALUE* find(uint32_t key) const;
  // The value held for key; when key had none, a new entry holding a
  // default-constructed VALUE, and inserted becomes true. May rehash.
  VALUE& findOrInsert(uint32_t key, bool& inserted);
  // Removes key's entry and hands its value out in erased; false (erased
  // untouched) when key has none.
  bool erase(uint32_t key, VALUE& erased);
  // Grows the table so that expected entries fit without rehashing.
  void reserve(std::size_t expected);

  ConstIterator begin() const { return ConstIterator(this, 0); }
  ConstIterator end() const { return ConstIterator(this, positionCount()); }

private:
  static constexpr std::size_t GROUP_ENTRIES = 15;
  // Control bytes per group: one per entry, then the overflow byte.
  static constexpr std::size_t GROUP_BYTES = 16;
  // The control byte of a free entry.
  static constexpr uint8_t FREE_CONTROL = 0;
  static constexpr std::size_t OVERFLOW_BYTE = GROUP_ENTRIES;

  // Fibonacci hashing: the top bits of the product, which pick the home
  // group, spread nearby and strided ids alike over the whole table.
  static constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
  // Multiplies by the field multiplier, which holds MULTIPLIER: from a
  // constant, GCC makes the hash of a caller's loop index an induction
  // variable of the whole loop, even when the lookup is a branch it seldom
  // takes.
  uint64_t hash(uint32_t key) const { return uint64_t(key) * multiplier; }
  // The low 32 bits of the hash are the key times the multiplier's low half,
  // an odd number: its inverse modulo 2^32 gives the key back.
  static constexpr uint32_t inverseOf(uint32_t odd) {
    // Newton's iteration; odd is its own inverse modulo 8, and each step
    // doubles the bits that are right.
    uint32_t inverse = odd;
    for (int step = 0; step < 4; ++step)
      inverse *= 2 - odd * inverse;
    return inverse;
  }
  static constexpr uint32_t KEY_FROM_HASHED = inverseOf(uint32_t(MULTIPLIER));
  static_assert(uint32_t(MULTIPLIER) * KEY_FROM_HASHED == 1);
  static uint32_t hashedKey(uint64_t h) { return uint32_t(h); }
  // Bits of the hash below those of any home group of a table up to 2^28
  // groups. The control byte of an entry is its fingerprint, or 1 for 0,
  // which marks a free entry (detail::controlOf).
  static uint8_t fingerprint(uint64_t h) { return uint8_t(h >> 24); }
  // The top 3 bits of a fingerprint pick its overflow bit: one shift of the
  // hashed key.
  static uint8_t overflowBit(uint8_t fingerprint) { return uint8_t(1u << (fingerprint >> 5)); }
  // 1 when an insertion passed the group of these control bytes, full, with
  // an id of that fingerprint, else 0. A number rather than a bool, which GCC
  // would test a second time.
  static unsigned int overflowFlag(const uint8_t* bytes, uint8_t fingerprint) {
    return (bytes[OVERFLOW_BYTE] >> (fingerprint >> 5)) & 1u;
  }
  static std::size_t groupsFor(std::size_t expected);
  static std::size_t maxLoad(std::size_t groups) {
    return groups * GROUP_ENTRIES - groups * GROUP_ENTRIES / 8;
  }
  std::size_t homeGroup(uint64_t h) const { return static_cast<std::size_t>(h >> shift); }
  const uint8_t* controlsOf(std::size_t group) const { return controls + group * GROUP_BYTES; }
  uint8_t* controlsOf(std::size_t group) { return controls + group * GROUP_BYTES; }
  // Places of the entry array, GROUP_BYTES per group: the entry at position
  // p has control byte p, and the places of the overflow bytes hold none.
  std::size_t positionCount() const { return (groupMask + 1) * GROUP_BYTES; }
  bool isUsed(std::size_t position) const {
    return position % GROUP_BYTES != OVERFLOW_BYTE && controls[position] != FREE_CONTROL;
  }

  // Returned by positionOf for an absent key.
  static constexpr std::size_t NOT_FOUND = ~std::size_t(0);
  // The position of the entry holding the key of hash h, or NOT_FOUND.
  std::size_t positionOf(uint64_t h) const;
  // find, inlined and loop-free for the usual cases: an id absent from a home
  // group it never overflowed (a miss touches the control bytes alone), or
  // found at the first matching entry of its home group.
  inline const VALUE* findFast(uint32_t key) const;
  // The complete search for the key of hash h, out of line, for the rest.
  [[gnu::pure, gnu::noinline]] const VALUE* findSlow(uint64_t h) const;
  // Places the key of hash h (absent) in the first group from its home with
  // a free entry, marking the full groups passed; returns the entry.
  Entry& place(uint64_t h);
  void rehash(std::size_t groupCount);

  // positionCount() places.
  Entry* entries = nullptr;
  // GROUP_BYTES per group.
  uint8_t* controls = nullptr;
  std::size_t groupMask = 0;
  std::size_t count = 0;
  // Insertions left before a rehash; erasures in overflowed groups give none
  // back, so that stale overflow bits are cleared in time.
  std::size_t growthLeft = 0;
  unsigned int shift = 63;
  uint64_t multiplier = MULTIPLIER;
};

} // namespace qvl

#include "cxx/IdHashMap.cxx"

#endif
