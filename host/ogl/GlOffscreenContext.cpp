// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/GlTextureManager.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace qvl {
namespace {

// Makes an OpenGL context without a window, gives it a framebuffer to draw into and copies the
// pixels out. The constructor opens the context, then builds the framebuffer, and leaves both
// bound on the calling thread; State owns the handles and frees whatever was made. Reading back
// makes the context current, flushes the thread's GlDrawBatch, resolves multisampling into a
// second framebuffer where needed and then reads. Since the batch belongs to the thread and not to
// a context, it has to be flushed before a switch. A failed set-up step throws GlContextError.
std::string eglErrorText(EGLint code) {
  static const std::map<EGLint, const char*> names = {
      {EGL_SUCCESS, "EGL_SUCCESS"},
      {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
      {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
      {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
      {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
      {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
      {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
      {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
      {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
      {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
      {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
      {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
      {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
      {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
      {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"},
  };
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", unsigned(code));
  const auto found = names.find(code);
  return found != names.end() ? std::string(found->second) + " " + hex : std::string(hex);
}

[[noreturn]] void failEgl(const std::string& step) {
  // eglGetError reports on the thread's latest EGL call and then resets, so no other EGL call may
  // come between the failing one and this.
  throw GlContextError("cannot make an offscreen OpenGL context: " + step + " failed (" +
                       eglErrorText(eglGetError()) + ")");
}

bool hasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr)
    return false;
  const size_t length = std::strlen(name);
  // Accepts whole names only. Looking for "EGL_A" in "EGL_AB EGL_A", the match at 0 is followed by
  // B and refused; the search resumes at 5 and accepts the match at 7.
  for (const char* at = std::strstr(extensions, name); at != nullptr;
       at = std::strstr(at + length, name))
    if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
      return true;
  return false;
}

EGLDisplay surfacelessDisplay() {
  // Asking without a display gives the client extensions; a null answer counts as having none.
  if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                    "EGL_MESA_platform_surfaceless"))
    return EGL_NO_DISPLAY;
  return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// The display, initialised on first use and kept for the life of the
// process: EGL does not count eglInitialize, so the first context to end
// would otherwise pull the display from under the others, and Mesa leaks a
// little on every eglTerminate. Surfaceless when Mesa offers it.
EGLDisplay openDisplay() {
  static std::mutex mutex;
  static EGLDisplay display = EGL_NO_DISPLAY;
  std::lock_guard<std::mutex> lock(mutex);
  // The static is set only after a successful eglInitialize, so a failed attempt leaves the next
  // caller free to try again.
  if (display != EGL_NO_DISPLAY)
    return display;
  EGLDisplay candidate = surfacelessDisplay();
  if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr) == EGL_TRUE)
    return display = candidate;
  // Reached when there is no surfaceless display or it does not initialise.
  candidate = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (candidate == EGL_NO_DISPLAY)
    failEgl("eglGetDisplay");
  if (eglInitialize(candidate, nullptr, nullptr) == EGL_FALSE)
    failEgl("eglInitialize");
  return display = candidate;
}

std::string glErrorText(const std::string& step) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", unsigned(glGetError()));
  return step + " (OpenGL error " + hex + ")";
}

} // namespace

// Zero and EGL_NO_* values mean "not made yet", which lets release() clean up after a set-up that
// stopped halfway. The owner holds this by unique_ptr, so it is destroyed even when the owner's
// constructor throws.
struct GlOffscreenContext::State {
  unsigned int width = 0;
  unsigned int height = 0;
  // The count in use, not the one asked for: 0 when single-sampled, otherwise at least 2.
  int samples = 0;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE; // a 1x1 pbuffer, only without surfaceless support
  GLuint framebuffer = 0;              // where drawing goes
  GLuint colorBuffer = 0;
  GLuint resolveFramebuffer = 0; // single-sampled copy for read-back, when multisampled
  GLuint resolveColorBuffer = 0;

  ~State() { release(); }

  void open() {
    display = openDisplay();
    // The bound API is per-thread state and decides which kind of context eglCreateContext makes;
    // EGL starts out with OpenGL ES.
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE)
      failEgl("eglBindAPI(EGL_OPENGL_API)");
    const EGLConfig config = chooseConfig();
    // Fixed-function state, such as the matrices GlDrawRecorder::record() reads, does not exist in
    // a core profile.
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibility);
    if (context == EGL_NO_CONTEXT)
      failEgl("eglCreateContext (OpenGL compatibility profile)");
    // Without this extension a context cannot be made current with no surface. One pixel is
    // enough, because drawing goes to the framebuffer object.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
      const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      surface = eglCreatePbufferSurface(display, config, size);
      if (surface == EGL_NO_SURFACE)
        failEgl("eglCreatePbufferSurface");
    }
    bindContext();
  }

  EGLConfig chooseConfig() {
    // Pbuffer-capable configurations first: the fallback display needs one.
    for (const EGLint surfaceType : {EGLint(EGL_PBUFFER_BIT), EGLint(0)}) {
      // The colour sizes are minimums. A surface type of 0 on the second pass asks for no surface
      // support at all.
      const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                   EGL_OPENGL_BIT,
                                   EGL_SURFACE_TYPE,
                                   surfaceType,
                                   EGL_RED_SIZE,
                                   8,
                                   EGL_GREEN_SIZE,
                                   8,
                                   EGL_BLUE_SIZE,
                                   8,
                                   EGL_ALPHA_SIZE,
                                   8,
                                   EGL_NONE};
      EGLConfig config = nullptr;
      EGLint count = 0;
      // Finding no match is still a successful call, so the count has to be checked too.
      if (eglChooseConfig(display, attributes, &config, 1, &count) == EGL_TRUE && count > 0)
        return config;
    }
    failEgl("eglChooseConfig (RGBA8 with OpenGL)");
  }

  // What the calling thread's batch holds belongs to the context current
  // before this one: it is drawn there first.
  void bindContext() {
    if (eglGetCurrentContext() != context)
      GlDrawBatch::current().flush();
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE)
      failEgl("eglBindAPI(EGL_OPENGL_API)");
    if (eglMakeCurrent(display, surface, surface, context) == EGL_FALSE)
      failEgl("eglMakeCurrent");
    // Still 0 when open() calls this, before createFramebuffer(). Later calls bind it again, as
    // other code may have bound another one meanwhile.
    if (framebuffer != 0)
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }

  void createFramebuffer(int requestedSamples) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    // Tested before any storage is asked for; a side equal to the limit is allowed.
    if (width == 0 || height == 0 || width > unsigned(largest) || height > unsigned(largest))
      throw GlContextError("cannot make an offscreen framebuffer of " + std::to_string(width) +
                           "x" + std::to_string(height) + ": each side must be 1 to " +
                           std::to_string(largest) + " pixels");
    if (requestedSamples > 1) {
      GLint most = 0;
      glGetIntegerv(GL_MAX_SAMPLES, &most);
      // A request for 16 where the limit is 8 gives 8. If the limit leaves only 1, multisampling
      // is dropped, so samples > 0 can stand for "needs a resolve" elsewhere.
      samples = std::min<int>(requestedSamples, most);
      if (samples <= 1)
        samples = 0;
    }
    framebuffer = makeFramebuffer(samples, colorBuffer);
    if (samples > 0) {
      // glReadPixels cannot read a multisampled framebuffer. Making the second one leaves it
      // bound, so the drawing one has to be bound again.
      resolveFramebuffer = makeFramebuffer(0, resolveColorBuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    // A new context takes its viewport from its surface, here 1x1 or none, so it must be set to
    // the real size.
    glViewport(0, 0, GLsizei(width), GLsizei(height));
  }

  // A bound framebuffer with an RGBA8 colour buffer and nothing else.
  GLuint makeFramebuffer(int sampleCount, GLuint& color) {
    GLuint result = 0;
    glGenFramebuffers(1, &result);
    glBindFramebuffer(GL_FRAMEBUFFER, result);
    color = makeRenderbuffer(sampleCount, GL_RGBA8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw GlContextError(glErrorText("cannot make an offscreen framebuffer: it is incomplete"));
    return result;
  }

  GLuint makeRenderbuffer(int sampleCount, GLenum format) {
    GLuint result = 0;
    glGenRenderbuffers(1, &result);
    glBindRenderbuffer(GL_RENDERBUFFER, result);
    // A sample count of 0 gives ordinary single-sampled storage, so one call serves both kinds.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, format, GLsizei(width),
                                     GLsizei(height));
    return result;
  }

  void release() {
    // Another context's pending drawing must reach that context before this one replaces it.
    if (context != EGL_NO_CONTEXT && eglGetCurrentContext() != context)
      GlDrawBatch::current().flush();
    // GL objects can be deleted only with their context current. If that fails, the deletions are
    // skipped and the context is still destroyed below.
    if (context != EGL_NO_CONTEXT &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
      // Nobody can see what is still to be drawn here.
      GlDrawBatch::current().discard();
      // These must run while the context is current: GlTextureManager finds its entries by the
      // current context's handle. Entries left behind could be taken for those of a later context
      // with the same handle.
      GlDrawBatch::releaseCurrentContext();
      GlTextureManager::instance().releaseCurrentContext();
      const GLuint framebuffers[] = {framebuffer, resolveFramebuffer};
      const GLuint renderbuffers[] = {colorBuffer, resolveColorBuffer};
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // Deleting the name 0 does nothing, so a missing resolve pair or a half-finished set-up
      // needs no special case.
      glDeleteFramebuffers(2, framebuffers);
      glDeleteRenderbuffers(2, renderbuffers);
      // EGL puts off destroying a context that is still current. The thread is left with no
      // context, even if another was current before.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context != EGL_NO_CONTEXT)
      eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
      eglDestroySurface(display, surface);
    // With the handles cleared, a second release() finds nothing to do.
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
    display = EGL_NO_DISPLAY;
  }
};

GlOffscreenContext::GlOffscreenContext(unsigned int width, unsigned int height, int samples)
    : state(std::make_unique<State>()) {
  // Both sides are stored first because createFramebuffer() reads them from state, and it needs
  // the context that open() makes current.
  state->width = width;
  state->height = height;
  state->open();
  state->createFramebuffer(samples);
}

GlOffscreenContext::~GlOffscreenContext() = default;

void GlOffscreenContext::makeCurrent() {
  state->bindContext();
}

unsigned int GlOffscreenContext::width() const {
  return state->width;
}
unsigned int GlOffscreenContext::height() const {
  return state->height;
}
int GlOffscreenContext::samples() const {
  return state->samples;
}

// Asks whichever context is current on the calling thread and does not switch to this one; a null
// answer becomes an empty string.
std::string GlOffscreenContext::renderer() const {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? name : "";
}

std::vector<uint8_t> GlOffscreenContext::readPixels() {
  // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion bytes, more than 32 bits hold.
  std::vector<uint8_t> pixels(size_t(state->width) * state->height * 4);
  readPixels(state->width, state->height, pixels.data(), state->width);
  return pixels;
}

// Copies the lower left part that the request and the framebuffer share, bottom row first.
// rowLength counts pixels, not bytes, from one row of out to the next. With a framebuffer 100 wide
// and a width and rowLength of 120, a row gets 400 bytes and its last 80 stay untouched.
void GlOffscreenContext::readPixels(unsigned int width, unsigned int height, uint8_t* out,
                                    size_t rowLength) {
  makeCurrent();
  GlDrawBatch::current().flush();
  const auto w = GLsizei(std::min(width, state->width));
  const auto h = GLsizei(std::min(height, state->height));
  if (state->samples > 0) {
    // Only the draw binding changes, so the blit still reads from the multisampled framebuffer
    // that makeCurrent() bound. The two rectangles are the same because a resolve cannot scale.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state->resolveFramebuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the read side as well, so that glReadPixels sees the resolved copy.
    glBindFramebuffer(GL_FRAMEBUFFER, state->resolveFramebuffer);
  }
  // Pack settings belong to the context and other code may rely on them, so they are saved here
  // and put back after the read.
  GLint alignment = 4, length = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &length);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowLength));
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
  glPixelStorei(GL_PACK_ROW_LENGTH, length);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  // Later drawing must land in the drawing framebuffer again, not in the resolved copy.
  glBindFramebuffer(GL_FRAMEBUFFER, state->framebuffer);
}

PngImage GlOffscreenContext::readImage() {
  const std::vector<uint8_t> bottomUp = readPixels();
  PngImage image(state->width, state->height);
  const size_t row = size_t(state->width) * 4;
  // OpenGL gives the bottom row first and the image wants the top one. With a height of 3, row 0
  // is copied from row 2 and row 2 from row 0.
  for (unsigned int y = 0; y < state->height; ++y)
    std::memcpy(image.at(0, y), &bottomUp[(state->height - 1 - y) * row], row);
  return image;
}

} // namespace qvl
