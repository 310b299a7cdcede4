// Template bodies of qvl::IdHashMap; included by IdHashMap.h only.

#include <bit>
#include <cassert>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qvl {

namespace detail {
// The positions, as bit masks, of the 15 entry control bytes at group that
// hold wanted, and of those that are free (zero).
struct ControlMatch {
  unsigned int wanted;
  unsigned int free;
};

inline ControlMatch matchControls(const uint8_t* group, uint8_t wanted) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
  // Spread by a multiplication and one shuffle: plain SSE2 has no byte
  // broadcast, and _mm_set1_epi8 costs three shuffles on every lookup.
  const __m128i spread = _mm_set1_epi32(int(0x01010101u * wanted));
  return {unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, spread))) & 0x7FFF,
          unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0x7FFF};
#else
  ControlMatch match{0, 0};
  for (unsigned int k = 0; k < 15; ++k) {
    match.wanted |= unsigned(group[k] == wanted) << k;
    match.free |= unsigned(group[k] == 0) << k;
  }
  return match;
#endif
}
} // namespace detail

template <typename VALUE>
std::size_t IdHashMap<VALUE>::groupsFor(std::size_t expected) {
  std::size_t groups = 2;
  while (maxLoad(groups) < expected)
    groups *= 2;
  return groups;
}

template <typename VALUE>
IdHashMap<VALUE>::IdHashMap(std::size_t expected) {
  rehash(groupsFor(expected));
}

template <typename VALUE>
IdHashMap<VALUE>::~IdHashMap() {
  delete[] entries;
  delete[] controls;
}

template <typename VALUE>
std::size_t IdHashMap<VALUE>::indexOf(uint32_t key, uint64_t h) const {
  assert(key != FREE_KEY && "the free-entry mark is never a key");
  const uint8_t wanted = fingerprint(h);
  const uint8_t overflow = overflowBit(h);
  std::size_t group = homeGroup(h);
  for (std::size_t probes = 0; probes <= groupMask; ++probes) {
    const uint8_t* bytes = controls + group * GROUP_BYTES;
    const detail::ControlMatch match = detail::matchControls(bytes, wanted);
    for (unsigned int candidates = match.wanted; candidates != 0; candidates &= candidates - 1) {
      const std::size_t index = group * GROUP_ENTRIES + unsigned(std::countr_zero(candidates));
      if (entries[index].key == key)
        return index;
    }
    if ((bytes[GROUP_ENTRIES] & overflow) == 0)
      break;
    group = (group + 1) & groupMask;
  }
  return NOT_FOUND;
}

template <typename VALUE>
std::size_t IdHashMap<VALUE>::place(uint32_t key, uint64_t h) {
  std::size_t group = homeGroup(h);
  for (;;) {
    uint8_t* bytes = controls + group * GROUP_BYTES;
    const unsigned int free = detail::matchControls(bytes, 0).free;
    if (free != 0) {
      const unsigned int position = unsigned(std::countr_zero(free));
      bytes[position] = fingerprint(h);
      const std::size_t index = group * GROUP_ENTRIES + position;
      entries[index].key = key;
      return index;
    }
    bytes[GROUP_ENTRIES] |= overflowBit(h);
    group = (group + 1) & groupMask;
  }
}

template <typename VALUE>
inline const VALUE* IdHashMap<VALUE>::findFast(uint32_t key) const {
  assert(key != FREE_KEY && "the free-entry mark is never a key");
  const uint64_t h = hash(key);
  const std::size_t group = homeGroup(h);
  const uint8_t* bytes = controls + group * GROUP_BYTES;
  const detail::ControlMatch match = detail::matchControls(bytes, fingerprint(h));
  if (match.wanted != 0) {
    const Entry& first = entries[group * GROUP_ENTRIES + unsigned(std::countr_zero(match.wanted))];
    if (first.key == key)
      return &first.value;
  } else if ((bytes[GROUP_ENTRIES] & overflowBit(h)) == 0) {
    return nullptr;
  }
  return findSlow(key);
}

template <typename VALUE>
const VALUE* IdHashMap<VALUE>::findSlow(uint32_t key) const {
  const std::size_t index = indexOf(key, hash(key));
  return index != NOT_FOUND ? &entries[index].value : nullptr;
}

template <typename VALUE>
inline VALUE* IdHashMap<VALUE>::find(uint32_t key) {
  return const_cast<VALUE*>(findFast(key));
}

template <typename VALUE>
inline const VALUE* IdHashMap<VALUE>::find(uint32_t key) const {
  return findFast(key);
}

template <typename VALUE>
VALUE& IdHashMap<VALUE>::findOrInsert(uint32_t key, bool& inserted) {
  const uint64_t h = hash(key);
  const std::size_t found = indexOf(key, h);
  inserted = found == NOT_FOUND;
  if (!inserted)
    return entries[found].value;
  if (growthLeft == 0)
    // Doubles when more than half full; else stale overflow bits are what
    // filled the table, and a rehash at the same size clears them.
    rehash(count + 1 > maxLoad(groupMask + 1) / 2 ? 2 * (groupMask + 1) : groupMask + 1);
  const std::size_t index = place(key, h);
  ++count;
  --growthLeft;
  entries[index].value = VALUE();
  return entries[index].value;
}

template <typename VALUE>
bool IdHashMap<VALUE>::erase(uint32_t key, VALUE& erased) {
  const std::size_t index = indexOf(key, hash(key));
  if (index == NOT_FOUND)
    return false;
  erased = entries[index].value;
  entries[index].key = FREE_KEY;
  entries[index].value = VALUE();
  const std::size_t group = index / GROUP_ENTRIES;
  uint8_t* bytes = controls + group * GROUP_BYTES;
  bytes[index - group * GROUP_ENTRIES] = FREE_CONTROL;
  --count;
  if (bytes[GROUP_ENTRIES] == 0)
    ++growthLeft;
  return true;
}

template <typename VALUE>
void IdHashMap<VALUE>::reserve(std::size_t expected) {
  const std::size_t needed = groupsFor(expected);
  if (needed > groupMask + 1)
    rehash(needed);
}

template <typename VALUE>
void IdHashMap<VALUE>::rehash(std::size_t groups) {
  Entry* const old = entries;
  const std::size_t oldCapacity = entries == nullptr ? 0 : capacity();
  delete[] controls;
  entries = new Entry[groups * GROUP_ENTRIES];
  controls = new uint8_t[groups * GROUP_BYTES];
  for (std::size_t k = 0; k < groups * GROUP_ENTRIES; ++k)
    entries[k].key = FREE_KEY;
  for (std::size_t group = 0; group < groups; ++group) {
    for (std::size_t k = 0; k < GROUP_ENTRIES; ++k)
      controls[group * GROUP_BYTES + k] = FREE_CONTROL;
    controls[group * GROUP_BYTES + GROUP_ENTRIES] = 0;
  }
  groupMask = groups - 1;
  shift = 64 - static_cast<unsigned int>(std::countr_zero(groups));
  growthLeft = maxLoad(groups) - count;
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    if (old[k].key == FREE_KEY)
      continue;
    entries[place(old[k].key, hash(old[k].key))].value = old[k].value;
  }
  delete[] old;
}

} // namespace qvl
