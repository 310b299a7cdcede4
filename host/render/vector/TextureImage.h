// SPDX-License-Identifier: Apache-2.0
// A node texture as vector output paints it: the PNG image's pixels
// multiplied by the node's fill colour (alpha included), as OpenGL's
// modulating texture stage combines them, as straight RGBA.
#ifndef QUORVEL_RENDER_TEXTUREIMAGE_H
#define QUORVEL_RENDER_TEXTUREIMAGE_H

#include "TextureResolver.h"

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <optional>
#include <string>

namespace qvl::render {

// The pixels of the modulated copies one vector file may embed, all fill
// colours together: as many as the raster output's textures may hold
// (kTexturePixelsInAll), so that many colours on large images bound the
// file and the time to write it. A copy past it is not made.
struct ModulationBudget {
  uint64_t pixelsLeft = kTexturePixelsInAll;
};

// The image called path (read through qvl::TextureFiles), each channel
// multiplied by fill's, alpha straight (not premultiplied), its pixels taken
// from budget; nullopt, with one warning per path, when the file cannot be
// read as a PNG image or its pixels exceed what budget has left.
std::optional<PngImage> loadModulatedImage(const std::string& path, Color fill,
                                           ModulationBudget& budget);

} // namespace qvl::render

#endif
