// The two ways the polygon entity splits an outline into triangles: exact ear
// clipping for simple outlines, and the GLU tessellator for every outline.
//
// Both read the outline's x and y only and treat it as closed. Internal to
// the rendering library.
#ifndef QUORVEL_POLYGONTRIANGULATION_H
#define QUORVEL_POLYGONTRIANGULATION_H

#include <quorvel/Coord.h>

#include <cstdint>
#include <vector>

namespace qvl::triangulation {

// When the outline is simple (no edge meets another except its two
// neighbours at their shared ends) replaces triangles with three indices into
// points per triangle, covering the inside exactly once, and returns true
// (a convex outline gets a fan around its first corner). Returns
// false, with triangles unspecified, when the outline has more than
// kEarClipLimit points, is not simple, or has a turn that cannot be decided
// exactly; the caller then uses tessellate. Cost: O(n log n) to O(n^2) for
// the simplicity test, O(n r) for clipping, r being the number of reflex
// corners.
bool earClip(const Coord* points, size_t count, std::vector<uint32_t>& triangles);

// The most points earClip takes: its simplicity test and its clipping grow
// faster than GLU's sweep past a few hundred points on concave outlines.
constexpr size_t kEarClipLimit = 256;

// Replaces vertices with the triangles, three (x, y, z) triples each, of the
// region the outline encloses an odd number of times, computed by the GLU
// tessellator (one per thread, kept). Returns false when GLU reports an
// error.
bool tessellate(const Coord* points, size_t count, std::vector<float>& vertices);

} // namespace qvl::triangulation

#endif
