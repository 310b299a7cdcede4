// SPDX-License-Identifier: Apache-2.0
// The plain colours the drawing tests paint with and look for: opaque, but
// for kClear, the transparent black a fresh framebuffer holds.
#ifndef QUORVEL_TESTS_PALETTE_H
#define QUORVEL_TESTS_PALETTE_H

#include <quorvel/Color.h>

namespace qvl::test::palette {

inline const Color kRed(255, 0, 0);
inline const Color kGreen(0, 255, 0);
inline const Color kBlue(0, 0, 255);
inline const Color kYellow(255, 255, 0);
inline const Color kWhite(255, 255, 255);
inline const Color kClear(0, 0, 0, 0);

} // namespace qvl::test::palette

#endif
