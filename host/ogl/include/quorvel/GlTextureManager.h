// SPDX-License-Identifier: Apache-2.0
// qvl::GlTextureManager: the process's cache of OpenGL textures made from PNG
// images, one per image path and per OpenGL context.
//
// A texture is loaded the first time its name is asked for in a context and
// kept until that context's owner releases it; an image that cannot be read
// is remembered as missing in that context, so a name is read from disk at
// most once per context, and it is reported once per name on
// qvl::warning(). The cache is safe to use from several threads, each with
// its own current context; threads load their images at the same time, none
// waiting for another's decode.
#ifndef QUORVEL_GLTEXTUREMANAGER_H
#define QUORVEL_GLTEXTUREMANAGER_H

#include <quorvel/Export.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qvl {

class QVL_OGL_API GlTextureManager {
public:
  static GlTextureManager& instance();

  // The texture (an OpenGL texture name) of the PNG image called name in the
  // current context, loading it on first use through qvl::TextureFiles:
  // RGBA, mipmapped, clamped to its edges. 0 when the image cannot be read, is larger than the
  // context's largest texture (GL_MAX_TEXTURE_SIZE) or the readers' pixel budget (PngLimits), or no
  // EGL context is current. Names are compared as written: a host that gives each file one name
  // gets one decode per file.
  unsigned int getTexture(const std::string& name);
  // Deletes the current context's textures and forgets them; a context's
  // owner calls it while the context is still current, before destroying it.
  void releaseCurrentContext();
  // How many textures the current context holds (missing images included).
  size_t size();

private:
  GlTextureManager() = default;
  // Decodes and uploads name into the current context; called without the
  // lock held.
  unsigned int load(const std::string& name);

  std::mutex mutex;
  // Per context (EGL's current context handle), name to texture, 0 for an
  // image that could not be read.
  std::unordered_map<void*, std::unordered_map<std::string, unsigned int>> textures;
  std::unordered_set<std::string> reported;
};

} // namespace qvl

#endif
