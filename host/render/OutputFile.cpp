#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qvl::render {

namespace {

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A new, empty file beside path; returns its name.
std::string createTemporaryBeside(const std::string& path) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  fchmod(fd, newFileMode());
  close(fd);
  return name.data();
}

} // namespace

void writePngAtomically(const PngImage& image, const std::string& path) {
  const std::string temporary = createTemporaryBeside(path);
  try {
    image.save(temporary);
  } catch (const std::exception& e) {
    std::remove(temporary.c_str());
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

} // namespace qvl::render
