// Template bodies of qvl::IdHashMap; included by IdHashMap.h only.

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qvl {

namespace detail {
// The control byte of a used entry with that fingerprint: 0 marks a free
// entry, so fingerprints 0 and 1 share control byte 1.
inline uint8_t controlOf(uint8_t fingerprint) {
  return std::max<uint8_t>(fingerprint, 1);
}

// The positions, as a bit mask, of the 15 entry control bytes at controls
// that entries with that fingerprint have.
inline unsigned int matchingControls(const uint8_t* controls, uint8_t fingerprint) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls));
  // Spread by a multiplication and one shuffle: plain SSE2 has no byte
  // broadcast, and _mm_set1_epi8 costs three shuffles. The byte maximum with
  // 1 is controlOf, without a branch.
  const __m128i spread = _mm_set1_epi32(int(0x01010101u * fingerprint));
  const __m128i wanted = _mm_max_epu8(spread, _mm_set1_epi8(1));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) & 0x7FFF;
#else
  const uint8_t wanted = controlOf(fingerprint);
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
std::size_t IdHashMap<VALUE>::positionOf(uint64_t h) const {
  const uint8_t wanted = fingerprint(h);
  std::size_t group = homeGroup(h);
  for (std::size_t probes = 0; probes <= groupMask; ++probes) {
    const uint8_t* bytes = controlsOf(group);
    for (unsigned int candidates = detail::matchingControls(bytes, wanted); candidates != 0;
         candidates &= candidates - 1) {
      const std::size_t position = group * GROUP_BYTES + unsigned(std::countr_zero(candidates));
      if (entries[position].hashedKey == hashedKey(h))
        return position;
    }
    if (overflowFlag(bytes, wanted) == 0)
      break;
    group = (group + 1) & groupMask;
  }
  return NOT_FOUND;
}

template <typename VALUE>
typename IdHashMap<VALUE>::Entry& IdHashMap<VALUE>::place(uint64_t h) {
  const uint8_t keyFingerprint = fingerprint(h);
  for (std::size_t group = homeGroup(h);; group = (group + 1) & groupMask) {
    uint8_t* bytes = controlsOf(group);
    const unsigned int free = detail::freeControls(bytes);
    if (free != 0) {
      const unsigned int k = unsigned(std::countr_zero(free));
      bytes[k] = detail::controlOf(keyFingerprint);
      Entry& entry = entries[group * GROUP_BYTES + k];
      entry.hashedKey = hashedKey(h);
      return entry;
    }
    bytes[OVERFLOW_BYTE] |= overflowBit(keyFingerprint);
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
    if (overflowFlag(bytes, wanted) == 0) [[likely]]
      return nullptr;
  } else {
    const Entry& first = entries[group * GROUP_BYTES + unsigned(std::countr_zero(candidates))];
    if (first.hashedKey == hashedKey(h)) [[likely]]
      return &first.value;
  }
  return findSlow(h);
}

template <typename VALUE>
const VALUE* IdHashMap<VALUE>::findSlow(uint64_t h) const {
  const std::size_t position = positionOf(h);
  return position != NOT_FOUND ? &entries[position].value : nullptr;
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
  const std::size_t found = positionOf(h);
  inserted = found == NOT_FOUND;
  if (!inserted)
    return entries[found].value;
  if (growthLeft == 0)
    // Doubles when more than half full; else stale overflow bits are what
    // filled the table, and a rehash at the same size clears them.
    rehash(count + 1 > maxLoad(groupMask + 1) / 2 ? 2 * (groupMask + 1) : groupMask + 1);
  Entry& entry = place(h);
  ++count;
  --growthLeft;
  entry.value = VALUE();
  return entry.value;
}

template <typename VALUE>
bool IdHashMap<VALUE>::erase(uint32_t key, VALUE& erased) {
  const std::size_t position = positionOf(hash(key));
  if (position == NOT_FOUND)
    return false;
  erased = entries[position].value;
  entries[position].value = VALUE();
  controls[position] = FREE_CONTROL;
  --count;
  if (controlsOf(position / GROUP_BYTES)[OVERFLOW_BYTE] == 0)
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
  const std::size_t oldPositions = oldEntries == nullptr ? 0 : positionCount();
  entries = new Entry[groupCount * GROUP_BYTES];
  controls = new uint8_t[groupCount * GROUP_BYTES]();
  shift = 64 - static_cast<unsigned int>(std::countr_zero(groupCount));
  groupMask = groupCount - 1;
  growthLeft = maxLoad(groupCount) - count;
  for (std::size_t position = 0; position < oldPositions; ++position) {
    if (position % GROUP_BYTES == OVERFLOW_BYTE || oldControls[position] == FREE_CONTROL)
      continue;
    const Entry& old = oldEntries[position];
    place(hash(old.key())).value = old.value;
  }
  delete[] oldEntries;
  delete[] oldControls;
}

} // namespace qvl
