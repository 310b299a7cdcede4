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
  const uint32_t product = a * b + 128;
  return (product + (product >> 8)) >> 8;
}

// Says once per path that its texture is left out of the vector file.
void warnLeftOut(const std::string& path, const std::string& why) {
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
  budget.pixelsLeft -= uint64_t(image.width) * image.height;
  for (unsigned int y = 0; y < image.height; ++y)
    for (unsigned int x = 0; x < image.width; ++x) {
      uint8_t* p = image.at(x, y);
      for (unsigned int c = 0; c < 4; ++c)
        p[c] = uint8_t(multiply(p[c], fill[c]));
    }
  return image;
}

SurfacePointer loadTextureImage(const std::string& path, Color fill, ModulationBudget& budget) {
  const std::optional<PngImage> image = loadModulatedImage(path, fill, budget);
  if (!image)
    return nullptr;
  SurfacePointer surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* rows = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (unsigned int y = 0; y < image->height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(rows + std::ptrdiff_t(y) * stride);
    for (unsigned int x = 0; x < image->width; ++x) {
      const uint8_t* p = image->at(x, y);
      const uint32_t alpha = p[3];
      uint32_t pixel = alpha << 24;
      for (unsigned int c = 0; c < 3; ++c)
        pixel |= multiply(p[c], alpha) << (8 * (2 - c));
      row[x] = pixel;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

} // namespace qvl::render
