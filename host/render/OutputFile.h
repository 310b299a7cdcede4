// Writing the rendered image so that the output path never holds a partial
// file: the PNG goes to a temporary file in the same folder, which is then
// renamed over the output.
#ifndef QUORVEL_RENDER_OUTPUTFILE_H
#define QUORVEL_RENDER_OUTPUTFILE_H

#include "ByteSink.h"

#include <quorvel/PngImage.h>

#include <functional>
#include <string>

namespace qvl::render {

// Writes image to path as PNG, atomically: either path is the whole new
// image, or it is as it was and no temporary file is left. The file gets
// the usual permissions of a new file (0666 less the umask). Throws
// std::runtime_error naming path on failure.
void writePngAtomically(const PngImage& image, const std::string& path);

// Writes to path, atomically as above, the bytes produce gives its sink as
// it makes them (straight through the temporary file's descriptor). A write
// that fails throws std::runtime_error "cannot write PATH: reason"; that and
// any other exception from produce leave path as it was and no temporary.
void writeStreamAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce);

} // namespace qvl::render

#endif
