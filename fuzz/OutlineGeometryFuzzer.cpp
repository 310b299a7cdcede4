// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary rings to the render host's outline geometry: holes bridged
// into an outline, the bridges found again, and edges cut at two outlines
// with an arrowhead. The bridged outline holds only the given points and
// points inside ring edges, at most three more per bridge; with finite
// inputs every edge end and arrowhead corner is finite. Nothing crashes or
// hangs.
#include "EdgeGeometry.h"
#include "FuzzCheck.h"
#include "RingBridge.h"

#include <quorvel/OutlineBridges.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;

// Reads floats from the input, zero once it is used up.
class Floats {
public:
  Floats(const uint8_t* data, size_t size) : data(data), size(size) {}

  float next() {
    float value = 0;
    if (offset + sizeof value <= size)
      std::memcpy(&value, data + offset, sizeof value);
    offset += sizeof value;
    return value;
  }
  bool finished() const { return offset >= size; }

private:
  const uint8_t* data;
  size_t size;
  size_t offset = 0;
};

bool finite(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool contains(const std::vector<CoordList>& rings, const Coord& p) {
  for (const CoordList& ring : rings)
    for (const Coord& q : ring)
      if (std::memcmp(&p, &q, sizeof p) == 0)
        return true;
  return false;
}

// Whether p lies within the ends' ranges of an edge of a ring that is not
// level, strictly so in y: where a bridge meets a ring edge.
bool insideARingEdge(const std::vector<CoordList>& rings, const Coord& p) {
  for (const CoordList& ring : rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const Coord &a = ring[i], &b = ring[(i + 1) % ring.size()];
      if (std::min(a.y(), b.y()) < p.y() && p.y() < std::max(a.y(), b.y()) &&
          std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()))
        return true;
    }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  // The first byte: how many holes; the second: points per ring.
  const size_t holeCount = data[0] % 8, pointsPerRing = 3 + data[1] % 30;
  Floats floats(data + 2, size - 2);
  std::vector<CoordList> rings(holeCount + 1);
  bool allFinite = true;
  for (CoordList& ring : rings)
    for (size_t i = 0; i < pointsPerRing && !floats.finished(); ++i) {
      const float x = floats.next(), y = floats.next();
      allFinite = allFinite && std::isfinite(x) && std::isfinite(y);
      ring.emplace_back(x, y, 0);
    }
  const std::vector<CoordList> holes(rings.begin() + 1, rings.end());
  const CoordList outline = qvl::render::bridgeRings(rings[0], holes);
  size_t given = 0;
  for (const CoordList& ring : rings)
    given += ring.size();
  QVL_FUZZ_CHECK(outline.size() <= given + 3 * holes.size());
  for (const Coord& p : outline)
    QVL_FUZZ_CHECK(contains(rings, p) || insideARingEdge(rings, p));
  std::vector<bool> isBridge;
  qvl::findBridgeEdges(outline.data(), outline.size(), isBridge);
  QVL_FUZZ_CHECK(isBridge.size() == outline.size());

  // Two nodes of that outline, placed by the next floats.
  const std::vector<qvl::render::PlanePoint> unit = qvl::render::unitOutline(outline);
  Coord places[4];
  for (Coord& place : places)
    place = Coord(floats.next(), floats.next(), floats.next());
  const float rotation = floats.next();
  for (const Coord& place : places)
    allFinite = allFinite && std::isfinite(place.x()) && std::isfinite(place.y()) &&
                std::isfinite(place.z());
  allFinite = allFinite && std::isfinite(rotation);
  const qvl::render::NodeShape source(places[0], places[1], rotation, &unit);
  const qvl::render::NodeShape target(places[2], places[3], -rotation, &unit);
  qvl::render::EdgeSegment segment = qvl::render::clipEdge(source, target);
  const auto head = qvl::render::cutArrowhead(segment, 1, 0.4);
  if (allFinite) {
    QVL_FUZZ_CHECK(finite(segment.from) && finite(segment.to));
    QVL_FUZZ_CHECK(!head || (finite(head->tip) && finite(head->left) && finite(head->right)));
  }
  return 0;
}
