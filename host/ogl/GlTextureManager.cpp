// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>
#include <quorvel/GlTextureManager.h>
#include <quorvel/PngImage.h>
#include <quorvel/TextureFiles.h>

#include <EGL/egl.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace qvl {

GlTextureManager& GlTextureManager::instance() {
  // Never destroyed: contexts may end during the process's exit.
  static auto* manager = new GlTextureManager;
  return *manager;
}

unsigned int GlTextureManager::getTexture(const std::string& name) {
  void* context = eglGetCurrentContext();
  if (context == EGL_NO_CONTEXT)
    return 0;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto& own = textures[context];
    const auto found = own.find(name);
    if (found != own.end())
      return found->second;
  }
  // Decoded and uploaded outside the lock, so that the threads of other
  // contexts go on meanwhile; a context is current on this thread alone, so
  // no one else loads the name into it.
  const unsigned int texture = load(name);
  const std::lock_guard<std::mutex> lock(mutex);
  textures[context].emplace(name, texture);
  return texture;
}

unsigned int GlTextureManager::load(const std::string& name) {
  // The image must fit the context's largest texture as well as the
  // readers' pixel budget; one that does not is refused with a warning.
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  PngLimits limits = kTextureLimits;
  if (maxSide > 0)
    limits.maxSide = unsigned(maxSide);
  PngImage image;
  try {
    image = TextureFiles::instance().load(name, limits);
  } catch (const PngError& failure) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(name).second)
      warning() << "texture not loaded, drawing untextured: " << failure.what() << std::endl;
    return 0;
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return texture;
}

void GlTextureManager::releaseCurrentContext() {
  void* context = eglGetCurrentContext();
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = textures.find(context);
  if (found == textures.end())
    return;
  for (const auto& [name, texture] : found->second)
    if (texture != 0)
      glDeleteTextures(1, &texture);
  textures.erase(found);
}

size_t GlTextureManager::size() {
  void* context = eglGetCurrentContext();
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = textures.find(context);
  return found != textures.end() ? found->second.size() : 0;
}

} // namespace qvl
