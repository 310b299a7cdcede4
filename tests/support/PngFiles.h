// SPDX-License-Identifier: Apache-2.0
// A test's PNG files written with the project's one PNG encoder (the output
// library's PngStreamWriter) through its atomic output file, so that no test
// carries an encoder of its own. The file decodes to exactly image's pixels.
#ifndef QUORVEL_TESTS_PNGFILES_H
#define QUORVEL_TESTS_PNGFILES_H

#include "OutputFile.h"
#include "PngStreamWriter.h"

#include <quorvel/PngImage.h>

#include <stdexcept>
#include <string>

namespace qvl::test {

// Writes image to path as an 8-bit RGBA PNG, replacing the file; throws
// std::invalid_argument when the image is empty or its pixels do not fill
// width by height, std::runtime_error naming path when it cannot be written.
inline void savePng(const PngImage& image, const std::string& path) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t(image.width) * image.height * 4)
    throw std::invalid_argument("cannot write PNG image " + path +
                                ": the image is empty or inconsistent");
  render::OutputFile file(path);
  render::PngStreamWriter png(file, image.width, image.height, render::Compression::Fast,
                              render::AlphaForm::Straight, 1);
  png.writeRows(image.pixels.data(), image.height);
  png.finish();
  file.commit();
}

} // namespace qvl::test

#endif
