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

// When the outline fills like a simple polygon replaces triangles with three
// indices into points per triangle, covering the inside exactly once, and
// returns true. "Like a simple polygon": no edge crosses or touches another
// except at shared corners or as the same segment run both ways (a
// zero-width bridge to a hole), and every region it encloses has winding
// number 1 (or every one -1), so that holes reached through bridges stay
// empty. Returns false, with triangles unspecified, otherwise, or when a
// turn cannot be decided exactly, or when the clipping finds no ear; the
// caller then uses tessellate. Cost: O(n log n) for the test (a sweep), and
// for the clipping on the outlines met in practice (z-ordered ear search);
// O(n) memory, kept per thread.
bool earClip(const Coord* points, size_t count, std::vector<uint32_t>& triangles);

// Replaces vertices with the triangles, three (x, y, z) triples each, of the
// region the outline encloses an odd number of times, computed by the GLU
// tessellator (one per thread, kept). Returns false when GLU reports an
// error.
bool tessellate(const Coord* points, size_t count, std::vector<float>& vertices);

} // namespace qvl::triangulation

#endif
