// SPDX-License-Identifier: Apache-2.0
#include <quorvel/PngImage.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvl {
namespace {

// Frees libpng's state of a simplified-API image on every path.
struct ImageGuard {
  png_image& image;
  // Holds a reference, so the guard must be declared after its image and in the same scope.
  ~ImageGuard() { png_image_free(&image); }
};

// Must run before the image is freed, since libpng's own reason is read out of it; without one,
// the message ends at the path.
std::string failure(const char* what, const std::string& path, const png_image& image) {
  std::string message = std::string(what) + " " + path;
  if (image.message[0] != '\0')
    message += ": " + std::string(image.message);
  return message;
}

png_image startImage() {
  png_image image;
  // libpng requires every field but the version to be zero before a read begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

// A file read as a stream, and only when it is a regular file: the fstat
// check refuses a FIFO or a device before any read.
struct OpenFile {
  FILE* stream = nullptr;

  // Takes fd, closing it on every path.
  OpenFile(int fd, const std::string& path) {
    struct stat status;
    // Checks the open descriptor rather than the path, so the file checked is the very one read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      throw PngError("cannot read PNG image " + path + ": not a regular file");
    }
    // From here the stream owns fd, and fclose closes both.
    stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      throw PngError("cannot read PNG image " + path + ": " + std::strerror(error));
    }
  }
  // Not through a symbolic link as the last component; O_NONBLOCK keeps a
  // FIFO without a writer from blocking the open.
  explicit OpenFile(const std::string& path) : OpenFile(openByName(path), path) {}
  // The stream is never null here: a constructor that throws leaves no object to destroy.
  ~OpenFile() { std::fclose(stream); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Static, since it runs before the delegated constructor has built anything.
  static int openByName(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      throw PngError("cannot read PNG image " + path + ": " + std::strerror(errno));
    return fd;
  }
};

// Both limits are inclusive. The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32
// and pass.
void checkSize(const png_image& image, const std::string& path, const PngLimits& limits) {
  if (image.width > limits.maxSide || image.height > limits.maxSide ||
      uint64_t(image.width) * image.height > limits.maxPixels)
    throw PngError("PNG image " + path + " is " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + " pixels, more than the " +
                   std::to_string(limits.maxSide) + " pixels a side and " +
                   std::to_string(limits.maxPixels) + " pixels in all that are read");
}

// Checks the size the header gives, then decodes as RGBA.
PngImage finish(png_image& image, const std::string& path, const PngLimits& limits) {
  // Comes before the resize, so a huge size in the header is refused before memory is allocated
  // for it.
  checkSize(image, path, limits);
  // Set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes a pixel, 3 x 2 pixels take 24
  // bytes.
  image.format = PNG_FORMAT_RGBA;
  PngImage result;
  result.width = image.width;
  result.height = image.height;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding.
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0)
    throw PngError(failure("cannot decode PNG image", path, image));
  return result;
}

// Starts reading the image file holds: its header, into image.
void begin(png_image& image, const OpenFile& file, const std::string& path) {
  if (png_image_begin_read_from_stdio(&image, file.stream) == 0)
    throw PngError(failure("cannot read PNG image", path, image));
}

PngImage readFile(const OpenFile& file, const std::string& path, const PngLimits& limits) {
  png_image image = startImage();
  ImageGuard guard{image};
  begin(image, file, path);
  return finish(image, path, limits);
}

// Decodes no pixels; the guard frees the read that begin leaves unfinished.
PngHeader readFileHeader(const OpenFile& file, const std::string& path, const PngLimits& limits) {
  png_image image = startImage();
  ImageGuard guard{image};
  begin(image, file, path);
  checkSize(image, path, limits);
  return {image.width, image.height};
}

} // namespace

// The fill's lowest byte comes first, as red: 0xFF0000FF gives FF 00 00 FF, opaque red.
PngImage::PngImage(unsigned int width, unsigned int height, uint32_t fill)
    : width(width), height(height), pixels(size_t(width) * height * 4) {
  const uint8_t bytes[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16),
                            uint8_t(fill >> 24)};
  for (size_t i = 0; i < pixels.size(); i += 4)
    std::memcpy(&pixels[i], bytes, 4);
}

PngImage PngImage::load(const std::string& path, const PngLimits& limits) {
  // The temporary OpenFile lives until readFile returns, so the stream stays open throughout
  // decoding.
  return readFile(OpenFile(path), path, limits);
}

// Consumes fd even when it throws; name serves only the error messages.
PngImage PngImage::load(int fd, const std::string& name, const PngLimits& limits) {
  return readFile(OpenFile(fd, name), name, limits);
}

PngHeader PngImage::readHeader(const std::string& path, const PngLimits& limits) {
  return readFileHeader(OpenFile(path), path, limits);
}

// Closes fd too, so the caller can't go on to load the pixels through it.
PngHeader PngImage::readHeader(int fd, const std::string& name, const PngLimits& limits) {
  return readFileHeader(OpenFile(fd, name), name, limits);
}

// The bytes at data must stay valid until this returns, as libpng reads from them while decoding.
PngImage PngImage::decode(const void* data, size_t size, const std::string& name,
                          const PngLimits& limits) {
  png_image image = startImage();
  ImageGuard guard{image};
  if (png_image_begin_read_from_memory(&image, data, size) == 0)
    throw PngError(failure("cannot read PNG image", name, image));
  return finish(image, name, limits);
}

} // namespace qvl
