// SPDX-License-Identifier: Apache-2.0
#include <quorvel/TextureFiles.h>

namespace qvl {

// Keeps a process-wide, mutex-guarded table from texture names to openers; load reads a registered
// name through its opener and passes other names to PngImage.
TextureFiles& TextureFiles::instance() {
  // Never destroyed: readers may run during the process's exit.
  static auto* files = new TextureFiles;
  return *files;
}

void TextureFiles::add(const std::string& name, Opener open) {
  const std::lock_guard<std::mutex> lock(mutex);
  openers.insert_or_assign(name, std::move(open));
}

PngImage TextureFiles::load(const std::string& name, const PngLimits& limits) {
  Opener open;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = openers.find(name);
    if (found == openers.end())
      return PngImage::load(name, limits);
    // Copied so that open() and the load run without holding the mutex.
    open = found->second;
  }
  return PngImage::load(open(), name, limits);
}

} // namespace qvl
