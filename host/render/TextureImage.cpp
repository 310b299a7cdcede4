// SPDX-License-Identifier: Apache-2.0
#include "TextureImage.h"

#include <quorvel/PngImage.h>
#include <quorvel/TextureFiles.h>

#include <cstdint>
#include <cstring>

namespace qvl::render {

namespace {

// a * b / 255, rounded, for bytes.
uint32_t multiply(uint32_t a, uint32_t b) {
  // Adding 128 and folding the high byte back in gives the rounded quotient without a division:
  // 255 * 255 becomes 65153, and (65153 + 254) >> 8 is 255, so a full channel stays full.
  const uint32_t product = a * b + 128;
  return (product + (product >> 8)) >> 8;
}

} // namespace

std::optional<PngImage> loadModulatedImage(const std::string& path, Color fill) {
  PngImage image;
  try {
    image = TextureFiles::instance().load(path);
  } catch (const PngError&) {
    return std::nullopt;
  }
  for (unsigned int y = 0; y < image.height; ++y)
    for (unsigned int x = 0; x < image.width; ++x) {
      uint8_t* p = image.at(x, y);
      for (unsigned int c = 0; c < 4; ++c)
        p[c] = uint8_t(multiply(p[c], fill[c]));
    }
  return image;
}

SurfacePointer loadTextureImage(const std::string& path, Color fill) {
  const std::optional<PngImage> image = loadModulatedImage(path, fill);
  if (!image)
    return nullptr;
  SurfacePointer surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height)));
  // Cairo reports a failed creation through an error surface, not a null pointer; the early return
  // releases it.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* rows = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (unsigned int y = 0; y < image->height; ++y) {
    // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
    auto* row = reinterpret_cast<uint32_t*>(rows + std::ptrdiff_t(y) * stride);
    for (unsigned int x = 0; x < image->width; ++x) {
      const uint8_t* p = image->at(x, y);
      const uint32_t alpha = p[3];
      uint32_t pixel = alpha << 24;
      // The pixel is a native-endian word, so shifts suit either byte order: red lands at bit 16,
      // green at 8, blue at 0. A channel of 200 at alpha 128 is stored as 100.
      for (unsigned int c = 0; c < 3; ++c)
        pixel |= multiply(p[c], alpha) << (8 * (2 - c));
      row[x] = pixel;
    }
  }
  // Direct writes bypass cairo, which must be told before it next uses the surface.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

} // namespace qvl::render
