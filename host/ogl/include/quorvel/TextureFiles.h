// SPDX-License-Identifier: Apache-2.0
// qvl::TextureFiles: where the texture readers find the files a host has
// checked, so that they decode the very file checked and never look its
// name up in the file system again.
//
// A host that confines its textures opens each file itself and registers,
// under the name it hands the glyph, how to open that file once more
// (qvl::GlTextureManager and the host's other readers then read through
// it). A name nobody registered is opened by name, with PngImage::load's
// checks. The table lives as long as the process; it is safe to use from
// several threads.
#ifndef QUORVEL_TEXTUREFILES_H
#define QUORVEL_TEXTUREFILES_H

#include "PngImage.h"
#include <quorvel/Export.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qvl {

class QVL_OGL_API TextureFiles {
public:
  // Opens the registered file again: returns a descriptor of it, open for
  // reading and owned by the caller, or throws PngError saying why not.
  using Opener = std::function<int()>;

  static TextureFiles& instance();

  // Reads the texture called name through open from now on, in place of
  // whatever name was registered with before.
  void add(const std::string& name, Opener open);
  // Decodes the texture called name, within limits; throws PngError.
  PngImage load(const std::string& name, const PngLimits& limits = {});

private:
  TextureFiles() = default;

  std::mutex mutex;
  std::unordered_map<std::string, Opener> openers;
};

} // namespace qvl

#endif
