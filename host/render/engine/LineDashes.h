// SPDX-License-Identifier: Apache-2.0
// The host's dashed and dotted lines: each line style's pattern in pixels,
// the outlines of a node the host strokes (NodeStroke), and the dashes of a
// polyline cut out for the rasteriser, which draws solid lines only. The
// vector writers take the pattern as a dash array instead.
//
// A pattern starts with a dash at the line's first point and runs on across
// its corners; a closed outline's pattern runs on from its last point to its
// first.
#ifndef QUORVEL_RENDER_LINEDASHES_H
#define QUORVEL_RENDER_LINEDASHES_H

#include "GraphDocument.h"
#include "Plane.h"
#include "Scene.h"

#include <quorvel/Coord.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qvl::render {

// A dash of on pixels, then a gap of off pixels, repeated.
struct DashPattern {
  double on, off;
};

// Graphviz's patterns: dashed 5 on and 2 off, dotted 1 on and 5 off.
inline constexpr DashPattern DASHED_PATTERN{5, 2}, DOTTED_PATTERN{1, 5};

// The pattern of style as a dash array (on, off), as the vector writers
// take it; empty for a solid line.
std::span<const double> dashArrayOf(LineStyle style);

// The pattern of style; none for a solid line.
std::optional<DashPattern> dashPatternOf(LineStyle style);

// The pieces of the polyline through points (scene units; closed: back to
// the first) that pattern strokes, its lengths in pixels at pixelsPerUnit:
// piece(from, to) for each dash, or each part of one, that lies within
// window. The work is bounded by the window's size in pixels, not the
// line's length.
void forEachDash(std::span<const PlanePoint> points, bool closed, DashPattern pattern,
                 double pixelsPerUnit, const PlaneBox& window,
                 const std::function<void(PlanePoint, PlanePoint)>& piece);

// The outlines the host strokes for node stroke (its border when dashed or
// dotted, then each outline beyond it, innermost first) in scene units,
// each from its outline coords placed at layout, size and rotation, grown
// by 2 OUTLINE_GAP units over the last. outline(points) for each.
void forEachStrokedOutline(const NodeStroke& stroke, const CoordList& coords, const Coord& layout,
                           const Coord& size, double rotation,
                           const std::function<void(std::span<const PlanePoint>)>& outline);

} // namespace qvl::render

#endif
