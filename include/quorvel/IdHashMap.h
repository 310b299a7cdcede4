// qvl::IdHashMap<VALUE>: an open-addressing hash map from element id
// (unsigned 32-bit) to VALUE.
//
// Entries (id and value side by side) live in one array, split into groups of
// 15; a Fibonacci hash of the id picks its home group. Each group has 16
// control bytes, kept apart from the entries so that those of the whole table
// stay compact: byte k is 0 when entry k is free, else 8 bits of its id's
// hash made nonzero; the 16th byte has one overflow bit per 8th of the
// hashes, set when an insertion passed this group, full, with an id of that
// hash. A lookup compares a group's control bytes at once and reads an entry
// only where they match, and moves to the next group only when the overflow
// bit of its id is set; so a search for an absent id usually touches one
// cache line of control bytes and no entry. Erasing frees the entry in place.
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
  struct Entry {
    uint32_t key;
    VALUE value;
  };

  // Walks the used entries in array order.
  class ConstIterator {
  public:
    ConstIterator(const IdHashMap* map, std::size_t index) : map(map), index(index) { skipFree(); }
    const Entry& operator*() const { return map->entries[index]; }
    uint32_t key() const { return map->entries[index].key; }
    const VALUE& value() const { return map->entries[index].value; }
    ConstIterator& operator++() {
      ++index;
      skipFree();
      return *this;
    }
    bool operator==(const ConstIterator& other) const { return index == other.index; }
    bool operator!=(const ConstIterator& other) const { return index != other.index; }

  private:
    void skipFree() {
      while (index < map->capacity() && map->isFree(index))
        ++index;
    }

    const IdHashMap* map;
    std::size_t index;
  };

  // Empty, sized so that expected entries fit without growing.
  explicit IdHashMap(std::size_t expected = 0);
  ~IdHashMap();
  IdHashMap(const IdHashMap&) = delete;
  IdHashMap& operator=(const IdHashMap&) = delete;

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Number of entries of the array, used and free.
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
  ConstIterator end() const { return ConstIterator(this, capacity()); }

private:
  static constexpr std::size_t GROUP_ENTRIES = 15;
  // Control bytes per group: one per entry, then the overflow byte.
  static constexpr std::size_t GROUP_BYTES = 16;
  // The control byte of a free entry.
  static constexpr uint8_t FREE_CONTROL = 0;
  static constexpr std::size_t OVERFLOW_BYTE = GROUP_ENTRIES;

  // Fibonacci hashing: the top bits of the product, which pick the home
  // group, spread nearby and strided ids alike over the whole table.
  static uint64_t hash(uint32_t key) { return uint64_t(key) * 0x9E3779B97F4A7C15ull; }
  // The control byte of a used entry: bits of the hash below those of any
  // home group of a table up to 2^28 groups, made nonzero.
  static uint8_t fingerprint(uint64_t h) {
    const uint8_t bits = uint8_t(h >> 24);
    return uint8_t(bits + (bits == FREE_CONTROL));
  }
  static uint8_t overflowBit(uint8_t fingerprint) { return uint8_t(1u << (fingerprint & 7)); }
  static std::size_t groupsFor(std::size_t expected);
  static std::size_t maxLoad(std::size_t groups) {
    return groups * GROUP_ENTRIES - groups * GROUP_ENTRIES / 8;
  }
  std::size_t homeGroup(uint64_t h) const { return static_cast<std::size_t>(h >> shift); }
  const uint8_t* controlsOf(std::size_t group) const { return controls + group * GROUP_BYTES; }
  uint8_t* controlsOf(std::size_t group) { return controls + group * GROUP_BYTES; }
  // Where the control byte of entry index (of the whole array) lies among
  // the control bytes.
  static std::size_t controlPosition(std::size_t index) {
    return index / GROUP_ENTRIES * GROUP_BYTES + index % GROUP_ENTRIES;
  }
  bool isFree(std::size_t index) const {
    return controls[controlPosition(index)] == FREE_CONTROL;
  }

  // Returned by indexOf for an absent key.
  static constexpr std::size_t NOT_FOUND = ~std::size_t(0);
  // The entry index holding key, or NOT_FOUND.
  std::size_t indexOf(uint32_t key) const;
  // find, inlined and loop-free for the usual cases: an id absent from a home
  // group it never overflowed (a miss touches the control bytes alone), or
  // found at the first matching entry of its home group.
  inline const VALUE* findFast(uint32_t key) const;
  // The complete search, out of line, for the rest.
  [[gnu::pure, gnu::noinline]] const VALUE* findSlow(uint32_t key) const;
  // Places key (absent) in the first group from its home with a free entry,
  // marking the full groups passed; returns the entry.
  Entry& place(uint32_t key, uint64_t h);
  void rehash(std::size_t groupCount);

  Entry* entries = nullptr;
  // GROUP_BYTES per group.
  uint8_t* controls = nullptr;
  std::size_t groupMask = 0;
  std::size_t count = 0;
  // Insertions left before a rehash; erasures in overflowed groups give none
  // back, so that stale overflow bits are cleared in time.
  std::size_t growthLeft = 0;
  unsigned int shift = 63;
};

} // namespace qvl

#include "cxx/IdHashMap.cxx"

#endif
