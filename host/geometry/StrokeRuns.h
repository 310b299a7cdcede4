// SPDX-License-Identifier: Apache-2.0
// The stretches of a closed outline's border that are stroked: its edges less
// those left out (the bridges by which an outline carries its holes), as runs
// of consecutive edges. The OpenGL polygon and the vector writers stroke the
// same runs, so that every output draws the same border.
#ifndef QUORVEL_RENDER_STROKERUNS_H
#define QUORVEL_RENDER_STROKERUNS_H

#include <cstddef>
#include <vector>

namespace qvl::render {

// Edges first, first + 1, ... first + count - 1 of the outline, wrapping past
// its end: edge i runs from point i to point i + 1 (the last to the first),
// so the run passes points first to first + count. count >= 1.
struct StrokeRun {
  std::size_t first, count;
};

// The runs of the stroked edges of an outline of skipped.size() points, where
// skipped[i] leaves edge i out, into runs: in order from the first stroked
// edge after the first one left out, so that no run starts in the middle of
// another. One run of every edge, {0, size}, when none is left out; none when
// all are. O(size).
void findStrokeRuns(const std::vector<bool>& skipped, std::vector<StrokeRun>& runs);

} // namespace qvl::render

#endif
