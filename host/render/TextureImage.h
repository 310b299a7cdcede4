// SPDX-License-Identifier: Apache-2.0
// A node texture as vector output paints it: the PNG image's pixels
// multiplied by the node's fill colour (alpha included), as OpenGL's
// modulating texture stage combines them, as straight RGBA or held as a
// cairo image surface.
#ifndef QUORVEL_RENDER_TEXTUREIMAGE_H
#define QUORVEL_RENDER_TEXTUREIMAGE_H

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

namespace qvl::render {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePointer = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// The image called path (read through qvl::TextureFiles), each channel
// multiplied by fill's, alpha straight (not premultiplied); nullopt when the
// file cannot be read as a PNG image.
std::optional<PngImage> loadModulatedImage(const std::string& path, Color fill);

// The image called path (read through qvl::TextureFiles) modulated by fill,
// in CAIRO_FORMAT_ARGB32 (premultiplied);
// null when the file cannot be read as a PNG image (the raster output draws
// such a node untextured too). Cost: one decode and one pass over the pixels.
SurfacePointer loadTextureImage(const std::string& path, Color fill);

} // namespace qvl::render

#endif
