// SPDX-License-Identifier: Apache-2.0
// Counts the bytes a program holds through the global operator new, so that a
// test can bound the memory one call takes at its peak.
//
// Linking tests/support/AllocationTracker.cpp into a test binary replaces the
// global (unaligned) operator new and delete of that binary; nothing else
// changes for the code under test.
#ifndef QVL_TEST_ALLOCATIONTRACKER_H
#define QVL_TEST_ALLOCATIONTRACKER_H

#include <cstddef>

namespace qvl::test {

// Bytes currently held through operator new.
std::size_t heldBytes();

// Measures the highest level of held bytes above the level at its construction.
// One scope at a time.
class PeakMemoryScope {
public:
  PeakMemoryScope();
  // The peak, in bytes above the starting level, reached since construction.
  std::size_t peakBytes() const;

private:
  std::size_t start;
};

} // namespace qvl::test

#endif
