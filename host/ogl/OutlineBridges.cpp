// SPDX-License-Identifier: Apache-2.0
#include <quorvel/OutlineBridges.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace qvl {

namespace {

// An edge under its ends in a fixed order, whatever its direction: an edge
// and its reverse share the key and differ in forward.
struct EdgeKey {
  float lowX, lowY, lowZ, highX, highY, highZ;
  bool forward;
  std::uint32_t index;

  auto ends() const { return std::tie(lowX, lowY, lowZ, highX, highY, highZ); }
};

EdgeKey keyOf(const Coord& a, const Coord& b, std::uint32_t index) {
  const bool forward = std::make_tuple(a[0], a[1], a[2]) < std::make_tuple(b[0], b[1], b[2]);
  const Coord& low = forward ? a : b;
  const Coord& high = forward ? b : a;
  return {low[0], low[1], low[2], high[0], high[1], high[2], forward, index};
}

bool sameEnds(const Coord& a, const Coord& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool isNumber(const Coord& p) {
  return !std::isnan(p[0]) && !std::isnan(p[1]) && !std::isnan(p[2]);
}

} // namespace

bool findBridgeEdges(const Coord* points, std::size_t count, std::vector<bool>& isBridge) {
  isBridge.assign(count, false);
  thread_local std::vector<EdgeKey> keys;
  keys.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Coord& a = points[i];
    const Coord& b = points[i + 1 < count ? i + 1 : 0];
    // Edges of no length, or with an end that is not a number (which has no
    // order to sort by), are never bridges.
    if (!sameEnds(a, b) && isNumber(a) && isNumber(b))
      keys.push_back(keyOf(a, b, static_cast<std::uint32_t>(i)));
  }
  std::sort(keys.begin(), keys.end(),
            [](const EdgeKey& l, const EdgeKey& r) { return l.ends() < r.ends(); });
  bool any = false;
  for (std::size_t first = 0, last = 0; first < keys.size(); first = last) {
    bool forward = false, backward = false;
    for (last = first; last < keys.size() && keys[last].ends() == keys[first].ends(); ++last)
      (keys[last].forward ? forward : backward) = true;
    if (!(forward && backward))
      continue;
    any = true;
    for (std::size_t k = first; k < last; ++k)
      isBridge[keys[k].index] = true;
  }
  return any;
}

} // namespace qvl
