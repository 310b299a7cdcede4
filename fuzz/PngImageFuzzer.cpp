// SPDX-License-Identifier: Apache-2.0
// Fuzzes the texture reader: any bytes handed to qvl::PngImage::decode give
// an image within the limits or a PngError, never a crash, a leak or an
// allocation the header alone asked for.
#include "FuzzCheck.h"

#include <quorvel/PngImage.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small limits, so that the fuzzer's memory limit would catch an image
  // decoded past them.
  const qvl::PngLimits limits{512, 1 << 16};
  try {
    const qvl::PngImage image = qvl::PngImage::decode(data, size, "input", limits);
    QVL_FUZZ_CHECK(image.width <= limits.maxSide && image.height <= limits.maxSide);
    QVL_FUZZ_CHECK(uint64_t(image.width) * image.height <= limits.maxPixels);
    QVL_FUZZ_CHECK(image.pixels.size() == size_t(image.width) * image.height * 4);
  } catch (const qvl::PngError&) {
  }
  return 0;
}
