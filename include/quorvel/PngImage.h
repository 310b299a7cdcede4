// qvl::PngImage: an 8-bit RGBA image in memory, read from and written to PNG
// files with libpng.
//
// pixels holds width * height * 4 bytes, rows from the top of the image down,
// each pixel red, green, blue, alpha, not premultiplied. Whatever the file's
// colour type and depth, loading converts it to this layout.
#ifndef QUORVEL_PNGIMAGE_H
#define QUORVEL_PNGIMAGE_H

#include "Export.h"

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

struct QVL_OGL_API PngImage {
  unsigned int width = 0;
  unsigned int height = 0;
  std::vector<uint8_t> pixels;

  PngImage() = default;
  // A width by height image, every pixel fill (packed red in the lowest byte,
  // as qvl::Color::packed gives it).
  PngImage(unsigned int width, unsigned int height, uint32_t fill = 0);

  // Reads the PNG file at path; throws PngError naming the file when it is
  // missing, unreadable or not a valid PNG image.
  static PngImage load(const std::string& path);
  // Writes the image to path as an 8-bit RGBA PNG, replacing the file; throws
  // PngError when the image is empty or inconsistent or the file cannot be
  // written (a failed write may leave a partial file behind).
  void save(const std::string& path) const;

  // The four bytes of pixel (x, y), y counted from the top.
  uint8_t* at(unsigned int x, unsigned int y) { return &pixels[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(unsigned int x, unsigned int y) const {
    return &pixels[(size_t(y) * width + x) * 4];
  }
};

} // namespace qvl

#endif
