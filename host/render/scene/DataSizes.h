// SPDX-License-Identifier: Apache-2.0
// Sizes that follow the data. A node without a "viewSize" of its own takes a
// base size: the document's default "viewSize", else one from the layout's
// own scale (a share of the distance between neighbouring positioned nodes),
// else, with --node-size PX, one that draws PX pixels wide in the picture.
// With --size-property NAME a node's area follows its number NAME, and with
// --width-property NAME a link's width its number NAME. A node or link with
// its own "viewSize" keeps it.
//
// Sizing comes in two steps around the layout: planSizes before it, so the
// engines lay out the nodes at the sizes they will be drawn at, and
// finishSizes after it, when every position, and so the picture's scale, is
// known.
#ifndef QUORVEL_RENDER_DATASIZES_H
#define QUORVEL_RENDER_DATASIZES_H

#include "GraphDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace qvl::render {

// Of the median distance from a positioned node to its nearest neighbour,
// the largest and smallest share a derived node side takes: the side is the
// smallest such distance (so that no two nodes overlap), within these bounds
// (so that two nodes nearly on one point do not shrink every node).
constexpr double AUTOMATIC_SIDE_MOST = 0.5;
constexpr double AUTOMATIC_SIDE_LEAST = 0.25;

// With --size-property, the node of the largest number has this many times
// the base side, and no node's side is below the smallest share, so that a
// node of number 0 still shows.
constexpr double SIZE_PROPERTY_LARGEST = 2;
constexpr double SIZE_PROPERTY_SMALLEST = 0.25;

// With --width-property, the link of the largest number is this many times
// the base width wide, and none thinner than the smallest share.
constexpr double WIDTH_PROPERTY_LARGEST = 6;
constexpr double WIDTH_PROPERTY_SMALLEST = 0.5;

struct SizeOptions {
  std::optional<double> nodePixels; // --node-size PX
  int width = 1024;                 // the whole picture, in pixels
  int height = 1024;
};

// Which nodes take a derived size, and each one's share of the base side.
struct SizePlan {
  std::vector<double> shares; // 0: the node keeps its own "viewSize"
  std::optional<Coord> base;  // the base size when one was derived before the layout
};

// The side derived from the layout's scale for nodes without a size: from
// the positioned nodes' nearest-neighbour distances, AUTOMATIC_SIDE_* of
// their median; empty with fewer than two positioned nodes apart. O(n log n).
std::optional<double> automaticSide(const GraphDocument& document);

// Before the layout: sizes every node that has no "viewSize" of its own at
// its share of the base (the default "viewSize", else automaticSide, else 1)
// and every link that has no width of its own by its number. O(n log n).
SizePlan planSizes(GraphDocument& document);

// After a layout that kept its overlaps ("overlap=true": its positions do
// not depend on the sizes), for a plan without a base: the base from the
// laid-out positions' scale, as automaticSide gives it, for every planned
// node. O(n log n).
void sizeFromLayout(GraphDocument& document, SizePlan& plan);

// Whether every node of the plan takes a derived size from no base given
// (no default "viewSize", no positions to take the scale from): the sizes a
// layout that keeps overlaps can set afterwards.
bool sizesFollowLayout(const SizePlan& plan);

// After the layout: with --node-size, sizes the planned nodes again so that
// the base draws options.nodePixels wide in the picture (the picture's scale
// depends on the sizes; it is found by iteration, a few passes over the
// nodes). Returns the report's lines (without "qvl-render: "), one for each
// of names' size and width properties that some record has: the range of
// its numbers and the sides or widths in pixels they give.
std::vector<std::string> finishSizes(GraphDocument& document, const SizePlan& plan,
                                     const SizeOptions& options, const DocumentOptions& names);

// The picture's pixels per scene unit for document's nodes (every node
// positioned) in a width x height picture, as the view fits them.
double pixelsPerUnit(const GraphDocument& document, int width, int height);

} // namespace qvl::render

#endif
