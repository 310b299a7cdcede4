// Template bodies of qvl::IdHashMap; included by IdHashMap.h only.

#include <bit>
#include <cassert>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qvl {

namespace detail {
// The smallest power-of-two table (at least 16 entries) that holds expected
// entries at a load of at most three quarters.
inline std::size_t idHashMapCapacity(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity - capacity / 4 < expected)
    capacity *= 2;
  return capacity;
}

// The positions, as bit masks, of the 16 control bytes at group that hold
// wanted, and of those that are free (the only ones with the top bit set).
struct ControlMatch {
  unsigned int wanted;
  unsigned int free;
};

inline ControlMatch matchControls(const uint8_t* group, uint8_t wanted) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
  return {unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(wanted))))),
          unsigned(_mm_movemask_epi8(bytes))};
#else
  ControlMatch match{0, 0};
  for (unsigned int k = 0; k < 16; ++k) {
    match.wanted |= unsigned(group[k] == wanted) << k;
    match.free |= unsigned(group[k] >> 7) << k;
  }
  return match;
#endif
}
} // namespace detail

template <typename VALUE>
IdHashMap<VALUE>::IdHashMap(std::size_t expected) {
  rehash(detail::idHashMapCapacity(expected));
}

template <typename VALUE>
IdHashMap<VALUE>::~IdHashMap() {
  delete[] entries;
  delete[] controls;
}

template <typename VALUE>
std::size_t IdHashMap<VALUE>::indexOf(uint32_t key, bool& found) const {
  assert(key != FREE_KEY && "the free-entry mark is never a key");
  const uint8_t wanted = fingerprint(key);
  std::size_t index = home(key);
  // Most ids sit at their home or just after it: fetching that entry while the
  // control bytes are compared overlaps the two memory accesses of a hit.
  __builtin_prefetch(entries + index);
  for (;;) {
    const detail::ControlMatch match = detail::matchControls(controls + index, wanted);
    // A probe from home visits the positions up to the first free one.
    const unsigned int visited = match.free == 0 ? 0xFFFF : (match.free & -match.free) - 1;
    for (unsigned int candidates = match.wanted & visited; candidates != 0;
         candidates &= candidates - 1) {
      const std::size_t candidate = (index + unsigned(std::countr_zero(candidates))) & mask;
      if (entries[candidate].key == key) {
        found = true;
        return candidate;
      }
    }
    if (match.free != 0) {
      found = false;
      return (index + unsigned(std::countr_zero(match.free))) & mask;
    }
    index = (index + GROUP) & mask;
  }
}

template <typename VALUE>
void IdHashMap<VALUE>::setControl(std::size_t index, uint8_t control) {
  controls[index] = control;
  if (index < GROUP - 1)
    controls[capacity() + index] = control;
}

template <typename VALUE>
VALUE* IdHashMap<VALUE>::find(uint32_t key) {
  bool found;
  const std::size_t index = indexOf(key, found);
  return found ? &entries[index].value : nullptr;
}

template <typename VALUE>
const VALUE* IdHashMap<VALUE>::find(uint32_t key) const {
  bool found;
  const std::size_t index = indexOf(key, found);
  return found ? &entries[index].value : nullptr;
}

template <typename VALUE>
VALUE& IdHashMap<VALUE>::findOrInsert(uint32_t key, bool& inserted) {
  bool found;
  std::size_t index = indexOf(key, found);
  inserted = !found;
  if (found)
    return entries[index].value;
  if (count + 1 > capacity() - capacity() / 4) {
    rehash(capacity() * 2);
    index = indexOf(key, found);
  }
  ++count;
  setControl(index, fingerprint(key));
  entries[index].key = key;
  entries[index].value = VALUE();
  return entries[index].value;
}

template <typename VALUE>
bool IdHashMap<VALUE>::erase(uint32_t key, VALUE& erased) {
  bool found;
  std::size_t hole = indexOf(key, found);
  if (!found)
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
    setControl(hole, controls[next]);
    hole = next;
  }
  entries[hole].key = FREE_KEY;
  entries[hole].value = VALUE();
  setControl(hole, FREE_CONTROL);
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
  uint8_t* const oldControls = controls;
  const std::size_t oldCapacity = entries == nullptr ? 0 : capacity();
  entries = new Entry[newCapacity];
  controls = new uint8_t[newCapacity + GROUP - 1];
  for (std::size_t k = 0; k < newCapacity; ++k)
    entries[k].key = FREE_KEY;
  for (std::size_t k = 0; k < newCapacity + GROUP - 1; ++k)
    controls[k] = FREE_CONTROL;
  mask = newCapacity - 1;
  shift = 64 - static_cast<unsigned int>(std::countr_zero(newCapacity));
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    if (old[k].key == FREE_KEY)
      continue;
    bool found;
    const std::size_t index = indexOf(old[k].key, found);
    entries[index] = old[k];
    setControl(index, fingerprint(old[k].key));
  }
  delete[] old;
  delete[] oldControls;
}

} // namespace qvl
