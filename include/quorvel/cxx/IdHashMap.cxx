// Template bodies of qvl::IdHashMap; included by IdHashMap.h only.

#include <bit>
#include <cassert>

namespace qvl {

namespace detail {
// The smallest power-of-two table (at least 8 entries) that holds expected
// entries at a load of at most three quarters.
inline std::size_t idHashMapCapacity(std::size_t expected) {
  std::size_t capacity = 8;
  while (capacity - capacity / 4 < expected)
    capacity *= 2;
  return capacity;
}
} // namespace detail

template <typename VALUE>
IdHashMap<VALUE>::IdHashMap(std::size_t expected) {
  rehash(detail::idHashMapCapacity(expected));
}

template <typename VALUE>
std::size_t IdHashMap<VALUE>::indexOf(uint32_t key) const {
  assert(key != FREE_KEY && "the free-entry mark is never a key");
  std::size_t index = home(key);
  while (entries[index].key != key && entries[index].key != FREE_KEY)
    index = (index + 1) & mask;
  return index;
}

template <typename VALUE>
VALUE* IdHashMap<VALUE>::find(uint32_t key) {
  Entry& entry = entries[indexOf(key)];
  return entry.key == key ? &entry.value : nullptr;
}

template <typename VALUE>
const VALUE* IdHashMap<VALUE>::find(uint32_t key) const {
  const Entry& entry = entries[indexOf(key)];
  return entry.key == key ? &entry.value : nullptr;
}

template <typename VALUE>
VALUE& IdHashMap<VALUE>::findOrInsert(uint32_t key, bool& inserted) {
  std::size_t index = indexOf(key);
  inserted = entries[index].key != key;
  if (!inserted)
    return entries[index].value;
  if (count + 1 > capacity() - capacity() / 4) {
    rehash(capacity() * 2);
    index = indexOf(key);
  }
  ++count;
  entries[index].key = key;
  entries[index].value = VALUE();
  return entries[index].value;
}

template <typename VALUE>
bool IdHashMap<VALUE>::erase(uint32_t key, VALUE& erased) {
  std::size_t hole = indexOf(key);
  if (entries[hole].key != key)
    return false;
  erased = entries[hole].value;
  --count;
  // Backward shift: an entry behind the hole moves into it unless its home
  // lies cyclically between the hole and itself, where a lookup still finds it.
  for (std::size_t next = (hole + 1) & mask; entries[next].key != FREE_KEY;
       next = (next + 1) & mask) {
    const std::size_t distanceFromHome = (next - home(entries[next].key)) & mask;
    const std::size_t distanceFromHole = (next - hole) & mask;
    if (distanceFromHome < distanceFromHole)
      continue;
    entries[hole] = entries[next];
    hole = next;
  }
  entries[hole].key = FREE_KEY;
  entries[hole].value = VALUE();
  return true;
}

template <typename VALUE>
void IdHashMap<VALUE>::reserve(std::size_t expected) {
  const std::size_t needed = detail::idHashMapCapacity(expected);
  if (needed > capacity())
    rehash(needed);
}

template <typename VALUE>
void IdHashMap<VALUE>::rehash(std::size_t newCapacity) {
  Entry* const old = entries;
  const std::size_t oldCapacity = entries == nullptr ? 0 : capacity();
  entries = new Entry[newCapacity];
  for (std::size_t k = 0; k < newCapacity; ++k)
    entries[k].key = FREE_KEY;
  mask = newCapacity - 1;
  shift = 64 - static_cast<unsigned int>(std::countr_zero(newCapacity));
  for (std::size_t k = 0; k < oldCapacity; ++k)
    if (old[k].key != FREE_KEY)
      entries[indexOf(old[k].key)] = old[k];
  delete[] old;
}

} // namespace qvl
