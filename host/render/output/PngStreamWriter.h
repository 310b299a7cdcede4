// SPDX-License-Identifier: Apache-2.0
// Encoding an 8-bit RGBA image as PNG while its rows arrive, band by band
// from the top, so that memory is bounded by a few strips of rows and never
// by the picture.
//
// Rows are gathered into strips of about STRIP_BYTES; each strip is filtered
// and deflated on its own (on the available cores when the image spans
// several strips), as soon as the rows handed over complete it, and the
// pieces are stitched into the one zlib stream of the IDAT chunks, with the
// adler32 of the whole combined from the strips'. The file is an ordinary,
// non-interlaced PNG of colour type 6 that any reader takes. Memory: about
// STRIP_BYTES per thread, plus the deflated bytes (3 * STRIP_BYTES per
// thread for small).
#ifndef QUORVEL_RENDER_PNGSTREAMWRITER_H
#define QUORVEL_RENDER_PNGSTREAMWRITER_H

#include "OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvl::render {

// fast: deflate level 1 without row filters, for drawn pictures of flat
// colours both the quickest and smaller than libpng's defaults; small: level
// 9, each strip unfiltered or with the row filters libpng would choose,
// whichever a quick trial finds smaller.
enum class Compression { Fast, Small };

// How the colours of the rows handed over relate to their alpha.
enum class AlphaForm {
  Straight,      // as PNG stores them
  Premultiplied, // as blending leaves them in a framebuffer; divided on the way
};

namespace detail {
class StripEncoder;
} // namespace detail

class PngStreamWriter {
public:
  // Uncompressed bytes per strip: the unit of parallel work.
  static constexpr std::size_t STRIP_BYTES = std::size_t(1) << 20;
  // The largest sides: PNG's own limit, and rows of at most 64 MiB.
  static constexpr std::uint32_t MAX_WIDTH = std::uint32_t(1) << 24;
  static constexpr std::uint32_t MAX_HEIGHT = 0x7fffffff;

  // Starts the PNG of a width by height image in sink, which must outlive the
  // writer, and writes its header; sides out of range throw
  // std::invalid_argument. threads 0 means one per core this process may run
  // on.
  PngStreamWriter(OutputSink& sink, std::uint32_t width, std::uint32_t height,
                  Compression compression, AlphaForm alpha = AlphaForm::Straight,
                  unsigned threads = 0);
  PngStreamWriter(const PngStreamWriter&) = delete;
  PngStreamWriter& operator=(const PngStreamWriter&) = delete;
  // Stops the workers; an unfinished PNG is left as far as it was written.
  ~PngStreamWriter();

  // Takes the next rows: rows * width * 4 bytes, red, green, blue, alpha.
  // More rows than the image has left throw std::logic_error. Errors of the
  // sink propagate.
  void writeRows(const std::uint8_t* rgba, std::uint32_t rows);
  // Writes the rest of the file; every row must have been written (else
  // std::logic_error).
  void finish();

private:
  std::unique_ptr<detail::StripEncoder> encoder;
};

// The row's colours divided by their alpha, rounded to nearest, as PNG
// stores them; fully transparent and opaque pixels are unchanged.
void unpremultiplyRow(std::uint8_t* rgba, std::size_t pixels);

} // namespace qvl::render

#endif
