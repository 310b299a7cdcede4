// SPDX-License-Identifier: Apache-2.0
// Text contrast as WCAG 2 measures it: the relative luminance of an sRGB
// colour, the contrast ratio of two colours ((L1 + 0.05) / (L2 + 0.05), from
// 1 to 21; text needs 4.5), and the label colour, black or white, that
// contrasts more with what lies under a label.
#ifndef QUORVEL_RENDER_LABELCONTRAST_H
#define QUORVEL_RENDER_LABELCONTRAST_H

#include <quorvel/Color.h>

namespace qvl::render {

// The relative luminance of colour's red, green and blue (alpha ignored), 0 to 1.
double relativeLuminance(const Color& colour);

// The contrast ratio of a and b (alpha ignored), 1 to 21, the same either way.
double contrastRatio(const Color& a, const Color& b);

// Black or white, whichever has the higher contrast with under (black on a tie).
Color contrastingLabelColor(const Color& under);

// colour drawn over an opaque background, blended by colour's alpha; opaque.
Color over(const Color& colour, const Color& background);

} // namespace qvl::render

#endif
