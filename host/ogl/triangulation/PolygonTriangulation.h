// SPDX-License-Identifier: Apache-2.0
// The two ways the polygon entity splits an outline into triangles: an exact
// triangulation of simple outlines, and the GLU tessellator for every outline.
//
// Both read the outline's x and y only and treat it as closed. Internal to
// the rendering library.
#ifndef QUORVEL_POLYGONTRIANGULATION_H
#define QUORVEL_POLYGONTRIANGULATION_H

#include <quorvel/Coord.h>

#include <cstdint>
#include <vector>

namespace qvl::triangulation {

// When the outline fills like a simple polygon replaces triangles with three
// indices into points per triangle, covering the inside exactly once, and
// returns true. "Like a simple polygon": no edge crosses or touches another
// except at shared corners or as the same segment run both ways (a
// zero-width bridge to a hole), and every region it encloses has winding
// number 1 (or every one -1), so that holes reached through bridges stay
// empty. Returns false, with triangles unspecified, otherwise, or when a
// turn cannot be decided exactly; the caller then uses tessellate. One sweep
// decides it and cuts the outline into monotone pieces, shared corners
// included: O(n log n) time and O(n) memory, kept per thread.
bool triangulateSimple(const Coord* points, size_t count, std::vector<uint32_t>& triangles);

// What tessellate may spend on one outline. GLU cannot be stopped once it
// runs, and its time grows with the crossings it resolves times the edges
// its sweep holds, so the outline is measured first: the pairs of edges
// whose x ranges overlap (which bounds both) are counted up to edgePairs,
// and their crossings up to crossings and to crossingsPerPoint times the
// points. The vertices GLU creates are counted too, and past that many
// crossings + points the tessellation is abandoned. So GLU holds at most
// (1 + crossingsPerPoint) vertices per point, about 600 bytes each with the
// triangles returned (measured on 2^18 points).
struct TessellationBudget {
  size_t points = size_t(1) << 18;
  size_t edgePairs = 30'000'000;
  size_t crossings = 100'000;
  size_t crossingsPerPoint = 8;

  // The crossings allowed on an outline of count points.
  size_t crossingsFor(size_t count) const {
    return count > crossings / crossingsPerPoint ? crossings : crossingsPerPoint * count;
  }
};

enum class Tessellated { TRIANGLES, FAILED, OVER_BUDGET };

// Replaces vertices with the triangles, three (x, y, z) triples each, of the
// region the outline encloses an odd number of times, computed by the GLU
// tessellator (one per thread, kept). FAILED when GLU reports an error;
// OVER_BUDGET, with no GLU call, when the outline exceeds the budget. The
// measure costs O(n log n + edgePairs).
Tessellated tessellate(const Coord* points, size_t count, std::vector<float>& vertices,
                       const TessellationBudget& budget = {});

} // namespace qvl::triangulation

#endif
