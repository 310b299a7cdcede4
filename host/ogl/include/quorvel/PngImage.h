// SPDX-License-Identifier: Apache-2.0
// qvl::PngImage: an 8-bit RGBA image in memory, read from PNG files with
// libpng. It writes none: every PNG the project writes comes from the render
// host's one encoder (PngStreamWriter).
//
// pixels holds width * height * 4 bytes, rows from the top of the image down,
// each pixel red, green, blue, alpha, not premultiplied. Whatever the file's
// colour type and depth, loading converts it to this layout.
//
// Reading is safe on hostile files: only regular files are read (a FIFO or
// a terminal is refused at once, never waited on), a symbolic link as the
// last component of the path is refused, and the header's size is checked
// against PngLimits before any pixel buffer is allocated, so a file of a few
// bytes cannot claim gigabytes.
#ifndef QUORVEL_PNGIMAGE_H
#define QUORVEL_PNGIMAGE_H

#include <quorvel/Export.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvl {

// What failed, with the file's path and libpng's reason in what().
class QVL_OGL_API PngError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The largest image a reader accepts: at most maxSide pixels across and down
// (by default 65535, the largest picture the render host writes) and at most
// maxPixels pixels in all (64 megapixels, 256 MiB decoded).
struct PngLimits {
  unsigned int maxSide = 65535;
  uint64_t maxPixels = uint64_t(64) << 20;
};

// The limits for textures when no OpenGL context tells its own largest
// side: 16384, the largest texture side GL implementations commonly take.
constexpr PngLimits kTextureLimits{16384, uint64_t(64) << 20};

// An image's size as its header gives it.
struct PngHeader {
  unsigned int width = 0;
  unsigned int height = 0;
};

struct QVL_OGL_API PngImage {
  unsigned int width = 0;
  unsigned int height = 0;
  std::vector<uint8_t> pixels;

  PngImage() = default;
  // A width by height image, every pixel fill (packed red in the lowest byte,
  // as qvl::Color::packed gives it).
  PngImage(unsigned int width, unsigned int height, uint32_t fill = 0);

  // Reads the PNG file at path; throws PngError naming the file when it is
  // missing, not a regular file, a symbolic link, unreadable, not a valid PNG
  // image or larger than limits.
  static PngImage load(const std::string& path, const PngLimits& limits = {});
  // Reads the PNG file open at fd from its current offset, with load's
  // checks; takes fd and closes it. name is the file's name in the errors.
  static PngImage load(int fd, const std::string& name, const PngLimits& limits = {});
  // Reads only the header of the PNG file at path, with load's checks.
  static PngHeader readHeader(const std::string& path, const PngLimits& limits = {});
  // Reads only the header of the PNG file open at fd, as load(fd) does.
  static PngHeader readHeader(int fd, const std::string& name, const PngLimits& limits = {});
  // Decodes a PNG image held in memory, with load's checks; name is the
  // image's name in the error messages.
  static PngImage decode(const void* data, size_t size, const std::string& name,
                         const PngLimits& limits = {});

  // The four bytes of pixel (x, y), y counted from the top.
  uint8_t* at(unsigned int x, unsigned int y) { return &pixels[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(unsigned int x, unsigned int y) const {
    return &pixels[(size_t(y) * width + x) * 4];
  }
};

} // namespace qvl

#endif
