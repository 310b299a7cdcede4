// SPDX-License-Identifier: Apache-2.0
// Fuzzes the label font reader: any bytes in a font file give a shaper (whose
// sfnt data is no larger than the reader's bound, and which shapes text) or
// a one-line std::runtime_error, never a crash, a leak or a read past the
// font's own tables.
#include "FuzzCheck.h"

#include "FontLookup.h"
#include "TextShaper.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A regular file in memory, named through /proc, as --font names a file.
  const int fd = memfd_create("font", MFD_CLOEXEC);
  QVL_FUZZ_CHECK(fd >= 0);
  QVL_FUZZ_CHECK(write(fd, data, size) == ssize_t(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    qvl::render::TextShaper shaper(path);
    QVL_FUZZ_CHECK(!shaper.fontData().empty());
    QVL_FUZZ_CHECK(shaper.fontData().size() <= qvl::render::MAX_FONT_FILE_BYTES);
    shaper.shape("Ab\xc3\xa9", 12);
  } catch (const std::runtime_error& e) {
    QVL_FUZZ_CHECK(std::string(e.what()).find('\n') == std::string::npos);
  }
  close(fd);
  return 0;
}
