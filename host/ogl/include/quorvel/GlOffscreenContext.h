// SPDX-License-Identifier: Apache-2.0
// qvl::GlOffscreenContext: an OpenGL context with no display, drawing into an
// RGBA framebuffer of its own that can be read back.
//
// The context is a compatibility-profile desktop OpenGL context made with EGL,
// on Mesa's surfaceless platform when it is there, else on the default display
// with a small pbuffer. It draws into a framebuffer object of the given size
// (colour RGBA8 alone, no depth or stencil buffer), multisampled on request; that
// framebuffer stays bound while the context is current. The destructor
// releases the context and everything made for it; the EGL display it runs
// on is initialised once and kept for the life of the process. One thread
// uses a context at a time.
#ifndef QUORVEL_GLOFFSCREENCONTEXT_H
#define QUORVEL_GLOFFSCREENCONTEXT_H

#include "PngImage.h"
#include <quorvel/Export.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvl {

// No context could be made, or its framebuffer could not be set up; what()
// says which step failed and with which EGL or OpenGL error.
class QVL_OGL_API GlContextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class QVL_OGL_API GlOffscreenContext {
public:
  // Makes a context with a width by height framebuffer and makes it current
  // on the calling thread, with the viewport covering the framebuffer.
  // samples > 1 asks for that many samples per pixel (clamped to what the
  // driver offers). Throws GlContextError when any step fails.
  GlOffscreenContext(unsigned int width, unsigned int height, int samples = 0);
  GlOffscreenContext(const GlOffscreenContext&) = delete;
  GlOffscreenContext& operator=(const GlOffscreenContext&) = delete;
  // Releases the framebuffer, the textures the texture cache holds for this
  // context, and the context itself.
  ~GlOffscreenContext();

  // Makes the context current on the calling thread and binds its
  // framebuffer; throws GlContextError when EGL refuses. When another
  // context was current, the thread's GlDrawBatch is flushed into it first.
  void makeCurrent();

  unsigned int width() const;
  unsigned int height() const;
  // The samples per pixel actually in use (0 when not multisampled).
  int samples() const;
  // The renderer's name, as OpenGL reports it (for example "llvmpipe ...").
  std::string renderer() const;

  // The framebuffer's pixels after everything drawn so far has finished,
  // the thread's GlDrawBatch flushed first: width * height * 4 bytes RGBA,
  // rows from the bottom up (OpenGL's order). Makes the context current.
  // Cost: a full pipeline flush and copy.
  std::vector<uint8_t> readPixels();
  // The same for the lower left width x height pixels (within the
  // framebuffer), written to out, rows rowLength pixels apart (at least
  // width), bottom up.
  void readPixels(unsigned int width, unsigned int height, uint8_t* out, size_t rowLength);
  // The same pixels as an image, rows from the top down.
  PngImage readImage();

private:
  struct State;
  std::unique_ptr<State> state;
};

} // namespace qvl

#endif
