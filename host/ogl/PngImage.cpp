#include <quorvel/PngImage.h>

#include <png.h>

#include <cstring>

namespace qvl {
namespace {

// Frees libpng's state of a simplified-API image on every path.
struct ImageGuard {
  png_image& image;
  ~ImageGuard() { png_image_free(&image); }
};

std::string failure(const char* what, const std::string& path, const png_image& image) {
  std::string message = std::string(what) + " " + path;
  if (image.message[0] != '\0')
    message += ": " + std::string(image.message);
  return message;
}

} // namespace

PngImage::PngImage(unsigned int width, unsigned int height, uint32_t fill)
    : width(width), height(height), pixels(size_t(width) * height * 4) {
  const uint8_t bytes[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16),
                            uint8_t(fill >> 24)};
  for (size_t i = 0; i < pixels.size(); i += 4)
    std::memcpy(&pixels[i], bytes, 4);
}

PngImage PngImage::load(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{image};
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    throw PngError(failure("cannot read PNG image", path, image));
  image.format = PNG_FORMAT_RGBA;
  PngImage result;
  result.width = image.width;
  result.height = image.height;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0)
    throw PngError(failure("cannot decode PNG image", path, image));
  return result;
}

void PngImage::save(const std::string& path) const {
  png_image image;
  std::memset(&image, 0, sizeof image);
  if (width == 0 || height == 0 || pixels.size() != size_t(width) * height * 4)
    throw PngError("cannot write PNG image " + path + ": the image is empty or inconsistent");
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  ImageGuard guard{image};
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0)
    throw PngError(failure("cannot write PNG image", path, image));
}

} // namespace qvl
