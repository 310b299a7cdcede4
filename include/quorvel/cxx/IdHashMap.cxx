// Template bodies of qvl::IdHashMap; included by IdHashMap.h only.

#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qvl {

namespace detail {
// The positions, as a bit mask, of the 15 entry control bytes at controls
// that hold wanted.
inline unsigned int matchingControls(const uint8_t* controls, uint8_t wanted) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls));
  // Spread by a multiplication and one shuffle: plain SSE2 has no byte
  // broadcast, and _mm_set1_epi8 costs three shuffles on every 
  const __m128i spread = _mm_set1_epi32(int(0x01010101u * wanted));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, spread))) & 0x7FFF;
#else
  unsigned int match = 0;
  for (unsigned int k = 0; k < 15; ++k)
    match |= unsigned(controls[k] == wanted) << k;
  return match;
#endif
}

// The positions of the free entries, whose control byte is 0, among the 15 at
// controls.
inline unsigned int freeControls(const uint8_t* controls) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0x7FFF;
#else
  unsigned int free = 0;
  for (unsigned int k = 0; k < 15; ++k)
    free |= unsigned(controls[k] == 0) << k;
  return free;
#endif
}
} // namespace detail

template <typename VALUE>
std::size_t IdHashMap<VALUE>::groupsFor(std::size_t expected) {
  std::size_t groupCount = 2;
  while (maxLoad(groupCount) < expected)
    groupCount *= 2;
  return groupCount;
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
std::size_t IdHashMap<VALUE>::indexOf(uint32_t key) const {
  const uint64_t h = hash(key);
  const uint8_t wanted = fingerprint(h);
  std::size_t group = homeGroup(h);
  for (std::size_t probes = 0; probes <= groupMask; ++probes) {
    const uint8_t* bytes = controlsOf(group);
    for (unsigned int candidates = detail::matchingControls(bytes, wanted); candidates != 0;
         candidates &= candidates - 1) {
      const std::size_t index = group * GROUP_ENTRIES + unsigned(std::countr_zero(candidates));
      if (entries[index].key == key)
        return index;
    }
    if ((bytes[OVERFLOW_BYTE] & overflowBit(wanted)) == 0)
      break;
    group = (group + 1) & groupMask;
  }
  return NOT_FOUND;
}

template <typename VALUE>
typename IdHashMap<VALUE>::Entry& IdHashMap<VALUE>::place(uint32_t key, uint64_t h) {
  const uint8_t control = fingerprint(h);
  for (std::size_t group = homeGroup(h);; group = (group + 1) & groupMask) {
    uint8_t* bytes = controlsOf(group);
    const unsigned int free = detail::freeControls(bytes);
    if (free != 0) {
      const unsigned int position = unsigned(std::countr_zero(free));
      bytes[position] = control;
      Entry& entry = entries[group * GROUP_ENTRIES + position];
      entry.key = key;
      return entry;
    }
    bytes[OVERFLOW_BYTE] |= overflowBit(control);
  }
}

template <typename VALUE>
inline const VALUE* IdHashMap<VALUE>::findFast(uint32_t key) const {
  const uint64_t h = hash(key);
  const std::size_t group = homeGroup(h);
  const uint8_t* bytes = controlsOf(group);
  const uint8_t wanted = fingerprint(h);
  const unsigned int candidates = detail::matchingControls(bytes, wanted);
  // Absent ids are the usual reads of a sparse container: their path is the
  // straight one.
  if (candidates == 0) [[likely]] {
    if ((bytes[OVERFLOW_BYTE] & overflowBit(wanted)) == 0) [[likely]]
      return nullptr;
  } else {
    const Entry& first = entries[group * GROUP_ENTRIES + unsigned(std::countr_zero(candidates))];
    if (first.key == key)
      return &first.value;
  }
  return findSlow(key);
}

template <typename VALUE>
const VALUE* IdHashMap<VALUE>::findSlow(uint32_t key) const {
  const std::size_t index = indexOf(key);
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
  const std::size_t found = indexOf(key);
  inserted = found == NOT_FOUND;
  if (!inserted)
    return entries[found].value;
  if (growthLeft == 0)
    // Doubles when more than half full; else stale overflow bits are what
    // filled the table, and a rehash at the same size clears them.
    rehash(count + 1 > maxLoad(groupMask + 1) / 2 ? 2 * (groupMask + 1) : groupMask + 1);
  Entry& entry = place(key, hash(key));
  ++count;
  --growthLeft;
  entry.value = VALUE();
  return entry.value;
}

template <typename VALUE>
bool IdHashMap<VALUE>::erase(uint32_t key, VALUE& erased) {
  const std::size_t index = indexOf(key);
  if (index == NOT_FOUND)
    return false;
  erased = entries[index].value;
  entries[index].value = VALUE();
  controls[controlPosition(index)] = FREE_CONTROL;
  --count;
  if (controlsOf(index / GROUP_ENTRIES)[OVERFLOW_BYTE] == 0)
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
void IdHashMap<VALUE>::rehash(std::size_t groupCount) {
  Entry* const oldEntries = entries;
  uint8_t* const oldControls = controls;
  const std::size_t oldCapacity = oldEntries == nullptr ? 0 : capacity();
  entries = new Entry[groupCount * GROUP_ENTRIES];
  controls = new uint8_t[groupCount * GROUP_BYTES]();
  shift = 64 - static_cast<unsigned int>(std::countr_zero(groupCount));
  groupMask = groupCount - 1;
  growthLeft = maxLoad(groupCount) - count;
  for (std::size_t index = 0; index < oldCapacity; ++index) {
    if (oldControls[controlPosition(index)] == FREE_CONTROL)
      continue;
    const Entry& old = oldEntries[index];
    place(old.key, hash(old.key)).value = old.value;
  }
  delete[] oldEntries;
  delete[] oldControls;
}

} // namespace qvl
