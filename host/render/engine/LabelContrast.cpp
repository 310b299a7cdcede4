// SPDX-License-Identifier: Apache-2.0
#include "LabelContrast.h"

#include <algorithm>
#include <cmath>

namespace qvl::render {

namespace {

// An sRGB channel (0 to 255) made linear.
double linear(unsigned char channel) {
  const double c = channel / 255.0;
  // Channel 10 (0.0392) takes the straight part and 11 (0.0431) the power curve.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const Color& colour) {
  return 0.2126 * linear(colour.getR()) + 0.7152 * linear(colour.getG()) +
         0.0722 * linear(colour.getB());
}

double contrastRatio(const Color& a, const Color& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // Larger over smaller makes the order of a and b irrelevant; the 0.05 keeps the divisor above
  // zero for black, so white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color contrastingLabelColor(const Color& under) {
  const Color black(0, 0, 0), white(255, 255, 255);
  // The choice flips at a luminance of about 0.179, not at half: grey 128 (about 0.216) gives
  // white 3.9 and black 5.3, so black.
  return contrastRatio(white, under) > contrastRatio(black, under) ? white : black;
}

Color over(const Color& colour, const Color& background) {
  const double a = colour.getA() / 255.0;
  const auto mix = [a](unsigned char top, unsigned char bottom) {
    // The weights sum to 1, so the result stays within 0 to 255 and the cast cannot wrap: black at
    // alpha 128 over white gives 127.
    return static_cast<unsigned char>(std::lround(top * a + bottom * (1 - a)));
  };
  // The background's alpha is not read, so a translucent one has to be blended first, as
  // LabelLayer does over white.
  return Color(mix(colour.getR(), background.getR()), mix(colour.getG(), background.getG()),
               mix(colour.getB(), background.getB()), 255);
}

} // namespace qvl::render
