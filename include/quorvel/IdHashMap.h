// qvl::IdHashMap<VALUE>: an open-addressing hash map from element id
// (unsigned 32-bit) to VALUE.
//
// Entries (id and value side by side) live in one power-of-two array and are
// found by linear probing from a Fibonacci hash of the id, so a lookup usually
// touches one cache line. The id 0xFFFFFFFF is never a key: it marks a free
// entry. The table is at most three quarters full; erasing shifts the entries
// behind the erased one back, so there are no tombstones and a lookup never
// probes past the first free entry. Any insertion or erasure may move entries
// and invalidates iterators and pointers into the map; the iteration order is
// that of the array. VALUE must be default-constructible and assignable.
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
    ConstIterator(const Entry* position, const Entry* end) : position(position), end(end) {
      skipFree();
    }
    const Entry& operator*() const { return *position; }
    const Entry* operator->() const { return position; }
    ConstIterator& operator++() {
      ++position;
      skipFree();
      return *this;
    }
    bool operator==(const ConstIterator& other) const { return position == other.position; }
    bool operator!=(const ConstIterator& other) const { return position != other.position; }

  private:
    void skipFree() {
      while (position != end && position->key == FREE_KEY)
        ++position;
    }

    const Entry* position;
    const Entry* end;
  };

  // Empty, sized so that expected entries fit without growing.
  explicit IdHashMap(std::size_t expected = 0);
  ~IdHashMap() { delete[] entries; }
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

  ConstIterator begin() const { return ConstIterator(entries, entries + capacity()); }
  ConstIterator end() const { return ConstIterator(entries + capacity(), entries + capacity()); }

private:
  std::size_t home(uint32_t key) const {
    // Fibonacci hashing: the top bits of the product spread nearby and strided
    // ids alike over the whole table.
    return static_cast<std::size_t>((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  std::size_t indexOf(uint32_t key) const;
  void rehash(std::size_t newCapacity);

  Entry* entries = nullptr;
  std::size_t mask = 0;
  std::size_t count = 0;
  unsigned int shift = 64;
};

} // namespace qvl

#include "cxx/IdHashMap.cxx"

#endif
