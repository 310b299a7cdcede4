// SPDX-License-Identifier: Apache-2.0
#include "StrokeRuns.h"

#include <cassert>

namespace qvl::render {

// Walks the closed outline once, starting just past the first edge left out, and opens a run
// wherever a stroked edge follows one left out.
void findStrokeRuns(const std::vector<bool>& skipped, std::vector<StrokeRun>& runs) {
  runs.clear();
  const std::size_t size = skipped.size();
  std::size_t start = 0;
  while (start < size && !skipped[start])
    ++start;
  if (start == size) {
    if (size > 0)
      runs.push_back({0, size});
    return;
  }
  // With 4 edges and only edge 1 skipped, i goes 2, 3, 0, 1, giving one run {2, 3}.
  for (std::size_t k = 1; k <= size; ++k) {
    const std::size_t i = (start + k) % size;
    if (skipped[i])
      continue;
    if (skipped[(i + size - 1) % size])
      runs.push_back({i, 0});
    assert(!runs.empty() && "a run opens right after the first edge left out");
    ++runs.back().count;
  }
}

} // namespace qvl::render
