/*
 * Writes output under a temporary name and renames it over the target once complete. Both writers
 * begin with openTemporaryBeside and end with renameOver; in between, one lets the image save
 * itself by name and the other passes bytes through a descriptor. Failures on the way remove the
 * temporary and are reported under the target's name.
 */
#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <stdexcept>
#include <vector>

namespace qvl::render {

namespace {

// umask cannot be read without being set, so it is cleared and put back at once. A mask of 022
// gives 0644.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

[[noreturn]] void failWriting(const std::string& path, int error) {
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// A new, empty file beside path, open for writing; returns its name.
std::string openTemporaryBeside(const std::string& path, int& fd) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp writes the chosen name over the Xs, so it needs a changeable, terminated buffer.
  name.push_back('\0');
  fd = mkstemp(name.data());
  if (fd < 0)
    failWriting(path, errno);
  // mkstemp creates the file for its owner alone; this gives it the usual permissions.
  fchmod(fd, newFileMode());
  return name.data();
}

std::string createTemporaryBeside(const std::string& path) {
  int fd = -1;
  std::string name = openTemporaryBeside(path, fd);
  close(fd);
  return name;
}

void renameOver(const std::string& temporary, const std::string& path) {
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first, because remove may change errno.
    const int error = errno;
    std::remove(temporary.c_str());
    failWriting(path, error);
  }
}

// Writes to a file descriptor, reporting failures in path's name.
class DescriptorSink final : public ByteSink {
public:
  // Keeps a reference to path and does not own fd: the caller closes it and keeps path alive.
  DescriptorSink(int fd, const std::string& path) : fd(fd), path(path) {}

  void write(const char* data, std::size_t size) override {
    // write may take fewer bytes than asked, so the loop goes on with the rest; a call interrupted
    // by a signal is repeated.
    while (size > 0) {
      const ssize_t written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR)
        continue;
      if (written < 0)
        failWriting(path, errno);
      data += written;
      size -= std::size_t(written);
    }
  }

private:
  int fd;
  const std::string& path;
};

} // namespace

void writePngAtomically(const PngImage& image, const std::string& path) {
  const std::string temporary = createTemporaryBeside(path);
  try {
    image.save(temporary);
  } catch (const std::exception& e) {
    std::remove(temporary.c_str());
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
  renameOver(temporary, path);
}

void writeStreamAtomically(const std::string& path,
                           const std::function<void(ByteSink&)>& produce) {
  int fd = -1;
  const std::string temporary = openTemporaryBeside(path, fd);
  try {
    DescriptorSink sink(fd, path);
    produce(sink);
    // fd becomes -1 before close is judged, so the handler below cannot close it twice. A failed
    // close counts as a failed write, since an error may only surface there.
    if (close(std::exchange(fd, -1)) != 0)
      failWriting(path, errno);
  } catch (...) {
    if (fd >= 0)
      close(fd);
    std::remove(temporary.c_str());
    throw;
  }
  // Outside the try block, because renameOver removes the temporary itself when it fails.
  renameOver(temporary, path);
}

} // namespace qvl::render
