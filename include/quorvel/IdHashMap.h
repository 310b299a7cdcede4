// qvl::IdHashMap<VALUE>: an open-addressing hash map from element id
// (unsigned 32-bit) to VALUE.
//
// Entries (id and value side by side) live in one power-of-two array and are
// found by linear probing from a Fibonacci hash of the id. Beside it, one
// control byte per entry holds 7 bits of the id's hash, or marks the entry
// free; a lookup compares 16 control bytes at once and reads an entry only
// where the bits match, so a search for an absent id usually touches one
// cache line of control bytes and no entry. The table is at most
// three quarters full; erasing shifts the entries behind the erased one back,
// so there are no tombstones and a lookup never probes past the first free
// entry. Any insertion or erasure may move entries and invalidates iterators
// and pointers into the map; the iteration order is that of the arrays.
// VALUE must be default-constructible and assignable.
#ifndef QUORVEL_IDHASHMAP_H
#define QUORVEL_IDHASHMAP_H

#include "Export.h"

#include <cstddef>
#include <cstdint>

namespace qvl {

template <typename VALUE>
class QVL_CORE_API IdHashMap {
public:
  // The id that marks a free entry; never a key.
  static constexpr uint32_t FREE_KEY = 0xFFFFFFFF;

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
      while (index < map->capacity() && map->entries[index].key == FREE_KEY)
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
  std::size_t capacity() const { return mask + 1; }

  // The value held for key, or null; key is not FREE_KEY.
  VALUE* find(uint32_t key);
  const VALUE* find(uint32_t key) const;
  // The value held for key; when key had none, a new entry holding a
  // default-constructed VALUE, and inserted becomes true. May grow the table.
  VALUE& findOrInsert(uint32_t key, bool& inserted);
  // Removes key's entry and hands its value out in erased; false (erased
  // untouched) when key has none.
  bool erase(uint32_t key, VALUE& erased);
  // Grows the table so that expected entries fit without growing again.
  void reserve(std::size_t expected);

  ConstIterator begin() const { return ConstIterator(this, 0); }
  ConstIterator end() const { return ConstIterator(this, capacity()); }

private:
  // Control bytes compared at once by a lookup. The control array carries a
  // copy of its first GROUP - 1 bytes after its end, so that a group starting
  // near the end reads the wrapped bytes without a second load.
  static constexpr std::size_t GROUP = 16;
  // The control byte of a free entry; a used one holds 7 bits of its hash.
  static constexpr uint8_t FREE_CONTROL = 0x80;

  static uint64_t hash(uint32_t key) { return uint64_t(key) * 0x9E3779B97F4A7C15ull; }
  // Fibonacci hashing: the top bits of the product spread nearby and strided
  // ids alike over the whole table.
  std::size_t home(uint32_t key) const { return static_cast<std::size_t>(hash(key) >> shift); }
  // Bits of the hash below those of any home of a table up to 2^32 entries.
  static uint8_t fingerprint(uint32_t key) { return uint8_t((hash(key) >> 25) & 0x7F); }
  // The entry holding key (found true), or the free entry where a lookup for
  // it stops (found false); only in the first case is an entry read.
  std::size_t indexOf(uint32_t key, bool& found) const;
  // Writes the control byte of index, and its copy past the end if it has one.
  void setControl(std::size_t index, uint8_t control);
  void rehash(std::size_t newCapacity);

  Entry* entries = nullptr;
  uint8_t* controls = nullptr;
  std::size_t mask = 0;
  std::size_t count = 0;
  unsigned int shift = 64;
};

} // namespace qvl

#include "cxx/IdHashMap.cxx"

#endif
