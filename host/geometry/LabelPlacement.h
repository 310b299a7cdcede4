// SPDX-License-Identifier: Apache-2.0
// Where node labels go: each label's box centred at its node outline's pole
// of inaccessibility, with no two placed boxes overlapping. Larger nodes
// (by outline area) place theirs first, ties in node order; a label whose
// box would overlap a placed one is left out, and so, in LabelMode::INSIDE,
// is one whose box does not fit inside its outline. The parts of one
// feature (candidates of one group) share a label: only the largest part's
// is placed or left out. Everything is in one plane's coordinates (the
// renderer's pixels).
#ifndef QUORVEL_RENDER_LABELPLACEMENT_H
#define QUORVEL_RENDER_LABELPLACEMENT_H

#include "PoleOfInaccessibility.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qvl::render {

enum class LabelMode {
  ALL,    // every label that overlaps no placed one
  INSIDE, // only those that also fit inside their node's outline
  NONE    // no labels
};

// "all", "inside", "none"; empty for any other text.
std::optional<LabelMode> parseLabelMode(std::string_view text);

// The pole is found to within this fraction of the outline box's larger side.
constexpr double POLE_PRECISION = 0.01;

struct LabelBox {
  double left = 0, bottom = 0, right = 0, top = 0;

  // Whether the two boxes share interior points (touching edges do not).
  bool overlaps(const LabelBox& other) const {
    return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
  }
};

struct LabelCandidate {
  std::vector<PlanePoint> outline;  // the node's outline
  double width = 0, height = 0;     // the label's box
  std::optional<std::size_t> group; // the feature this node is a part of
  std::optional<Pole> pole;         // the outline's pole, when the caller knows it; else found here
  BridgeEdges bridges;              // the outline's bridges, no edges to keep clear of; empty: none
};

struct LabelPlacement {
  // Per candidate, in order: its placed box, or nothing when left out or
  // when another part of its group carries the label.
  std::vector<std::optional<LabelBox>> boxes;
  std::size_t placed = 0;  // labels placed
  std::size_t leftOut = 0; // labels left out (one per group at most)
};

struct LabelSize {
  double width = 0, height = 0;
};

// Gives candidate i's label box when placement needs it.
using MeasureLabel = std::function<LabelSize(std::size_t i)>;

// Places the candidates' labels (mode ALL or INSIDE), each box as measure
// gives it, the candidates' own width and height unused. measure(i) is
// called at most once per candidate, and never for one left out before its
// size matters: another part of its group has the label, it has no outline,
// or its pole lies inside a placed box (which any box of some size centred
// there overlaps), so that crowded labels need not be shaped. typicalSide,
// a typical box's larger side, sizes the index's cells: any positive value
// places the same, one far off is slower. Cost: a pole search per candidate
// without one, then about constant time per candidate against the placed
// boxes.
LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           double typicalSide, const MeasureLabel& measure);

// The same with each box the candidate's own width by height, and cells
// sized by their mean.
LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode);

// Whether box lies inside the closed outline (even-odd): its centre inside
// and no edge of the outline but its bridges (one flag per edge, as
// PoleOfInaccessibility.h numbers them; empty: none) crossing it. O(n) for n
// points.
bool boxInside(std::span<const PlanePoint> outline, const LabelBox& box,
               const BridgeEdges& bridges = {});

} // namespace qvl::render

#endif
