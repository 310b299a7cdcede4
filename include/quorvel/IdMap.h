// SPDX-License-Identifier: Apache-2.0
// qvl::detail::IdMap<VALUE>: the hash map from element id (unsigned 32-bit)
// to VALUE behind a sparse element value container.
//
// It is Boost's open-addressing boost::unordered_flat_map: lookups and
// insertions in amortised constant time, at most 7/8 full. Any insertion may
// rehash, which moves the entries and invalidates iterators and pointers into
// the map; erasure moves nothing. The iteration order is the table's.
#ifndef QUORVEL_IDMAP_H
#define QUORVEL_IDMAP_H

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstdint>

namespace qvl::detail {

// The hash of an id: Fibonacci hashing, the id times the 64-bit golden-ratio
// constant, whose high bits (the map's home group) depend on every bit of the
// id, with those high bits folded into the low byte (the map's fingerprint),
// so that ids alike in their low bits, such as strided ones, keep distinct
// fingerprints. The map then mixes no further.
//
// Measured beside Boost's default hash (the identity, then the map's own
// mixing) over 2^10 to 2^20 ids spread 100 and 1000 times over their count
// (g++ -O2, fastest of 5 runs): as fast or faster on hits, 15 to 30% faster
// on misses. A multiply without the fold was as fast, but gives ids alike in
// their low 8 bits one fingerprint.
struct IdHash {
  using is_avalanching = void;
  std::size_t operator()(uint32_t id) const {
    const uint64_t product = uint64_t(id) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(product ^ (product >> 32));
  }
};

template <typename VALUE>
using IdMap = boost::unordered_flat_map<uint32_t, VALUE, IdHash>;

} // namespace qvl::detail

#endif
