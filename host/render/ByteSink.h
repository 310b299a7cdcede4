// qvl::render::ByteSink: where a streaming writer's bytes go (a file being
// written through its descriptor, a buffer in a test).
#ifndef QUORVEL_RENDER_BYTESINK_H
#define QUORVEL_RENDER_BYTESINK_H

#include <cstddef>

namespace qvl::render {

class ByteSink {
public:
  virtual ~ByteSink() = default;
  // Takes all size bytes at data, in order after those taken before; throws
  // std::runtime_error saying why when they cannot be written.
  virtual void write(const char* data, std::size_t size) = 0;
};

} // namespace qvl::render

#endif
