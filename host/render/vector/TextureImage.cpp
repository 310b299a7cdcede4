// SPDX-License-Identifier: Apache-2.0
#include "TextureImage.h"

#include <quorvel/Diagnostics.h>
#include <quorvel/PngImage.h>
#include <quorvel/TextureFiles.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

namespace qvl::render {

namespace {

// a * b / 255, rounded, for bytes.
uint32_t multiply(uint32_t a, uint32_t b) {
  // Adding 128 rounds to nearest, and adding the product's own high byte turns the shift by 8 into
  // a division by 255. 255 * 255 gives 65153, then 65407 >> 8 = 255, so a white fill leaves a
  // channel unchanged; 128 * 128 gives 64.
  const uint32_t product = a * b + 128;
  return (product + (product >> 8)) >> 8;
}

// Says once per path that its texture is left out of the vector file.
void warnLeftOut(const std::string& path, const std::string& why) {
  // Shared by the whole process: a path that fails again under another fill colour stays quiet.
  static std::mutex mutex;
  static std::set<std::string> reported;
  const std::lock_guard lock(mutex);
  if (reported.insert(path).second)
    warning() << "texture not embedded, drawing untextured: " << why << std::endl;
}

} // namespace

std::optional<PngImage> loadModulatedImage(const std::string& path, Color fill,
                                           ModulationBudget& budget) {
  PngLimits limits = kTextureLimits;
  // The tighter of the per-image limit and what earlier copies left over.
  limits.maxPixels = std::min(limits.maxPixels, budget.pixelsLeft);
  PngImage image;
  try {
    image = TextureFiles::instance().load(path, limits);
  } catch (const PngError& failure) {
    warnLeftOut(path, limits.maxPixels < kTextureLimits.maxPixels
                          ? failure.what() + std::string(" (the file's textures in all are past ") +
                                std::to_string(kTexturePixelsInAll) + " pixels)"
                          : failure.what());
    return std::nullopt;
  }
  // Charged only after a successful load, so a failed image costs nothing. The cast widens the
  // product before it can wrap in 32 bits.
  budget.pixelsLeft -= uint64_t(image.width) * image.height;
  for (unsigned int y = 0; y < image.height; ++y)
    for (unsigned int x = 0; x < image.width; ++x) {
      uint8_t* p = image.at(x, y);
      for (unsigned int c = 0; c < 4; ++c)
        p[c] = uint8_t(multiply(p[c], fill[c]));
    }
  return image;
}

} // namespace qvl::render
