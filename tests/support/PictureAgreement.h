// SPDX-License-Identifier: Apache-2.0
// How well a picture drawn another way (an SVG or a PDF rasterised by an
// independent renderer) agrees with the PNG the render host draws, away from
// edges (the boundaries of shapes, borders and texture features), where
// anti-aliasing, stroke adjustment and image filtering differ between
// renderers.
#ifndef QUORVEL_TESTS_PICTUREAGREEMENT_H
#define QUORVEL_TESTS_PICTUREAGREEMENT_H

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <algorithm>
#include <cstdlib>

struct PictureAgreement {
  // Intersection over union of the filled areas (pixels that differ from the
  // background), over the pixels away from edges.
  double filledIou = 0;
  // The fraction of filled pixels away from edges whose colours agree
  // within the tolerance on every channel.
  double colourMatch = 0;
};

// reference and other must have the same size. A pixel is away from edges
// when every pixel of its (2 margin + 1)² neighbourhood in the reference is
// within tolerance of it.
inline PictureAgreement comparePictures(const qvl::PngImage& reference, const qvl::PngImage& other,
                                        qvl::Color background, int tolerance = 24, int margin = 2) {
  const auto differs = [](const uint8_t* p, const uint8_t* q, int limit) {
    for (unsigned int c = 0; c < 4; ++c)
      if (std::abs(int(p[c]) - int(q[c])) > limit)
        return true;
    return false;
  };
  const uint8_t back[4] = {background[0], background[1], background[2], background[3]};
  const int width = int(reference.width), height = int(reference.height);
  std::size_t both = 0, either = 0, compared = 0, agreeing = 0;
  for (int y = margin; y < height - margin; ++y)
    for (int x = margin; x < width - margin; ++x) {
      const uint8_t* centre = reference.at(x, y);
      bool uniform = true;
      for (int dy = -margin; dy <= margin && uniform; ++dy)
        for (int dx = -margin; dx <= margin && uniform; ++dx)
          uniform = !differs(reference.at(x + dx, y + dy), centre, tolerance);
      if (!uniform)
        continue;
      const bool inside = differs(centre, back, tolerance);
      const bool otherInside = differs(other.at(x, y), back, tolerance);
      both += inside && otherInside;
      either += inside || otherInside;
      if (inside) {
        ++compared;
        agreeing += !differs(centre, other.at(x, y), tolerance);
      }
    }
  return {either == 0 ? 1.0 : double(both) / double(either),
          compared == 0 ? 1.0 : double(agreeing) / double(compared)};
}

#endif
