// SPDX-License-Identifier: Apache-2.0
// The label placement that candidate places replaced, kept as the baseline
// of its benchmark: each label has one place, centred at its node's pole;
// larger nodes first, a label whose box overlaps a placed one (or whose pole
// a placed box covers, before it is measured) left out. Nodes are no
// obstacle and the picture no bound.
#ifndef QUORVEL_BENCH_POLELABELPLACEMENT_H
#define QUORVEL_BENCH_POLELABELPLACEMENT_H

#include "LabelPlacement.h"

#include <span>

namespace qvl::bench {

// The candidates' labels placed at their poles (each candidate's pole must
// be given); measure is called at most once per candidate.
render::LabelPlacement placeLabelsAtPoles(std::span<const render::LabelCandidate> candidates,
                                          double typicalSide, const render::MeasureLabel& measure);

} // namespace qvl::bench

#endif
