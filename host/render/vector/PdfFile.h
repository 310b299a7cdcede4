// SPDX-License-Identifier: Apache-2.0
// qvl::render::PdfFile: the object layer of a PDF file, written to a sink as
// the objects are made.
//
// Objects are numbered by reserve() and written whole, in any order, each
// once; a stream's data is deflated (zlib) on its way to the sink, and its
// /Length is an indirect object written right after it, so no stream is
// ever held. At most one object is open at a time. The byte offset of every
// object is recorded as it starts, and finish() writes the cross-reference
// table and the trailer from them. Memory: 64 KiB of compressed output, the
// deflater's state, and one offset per object.
#ifndef QUORVEL_RENDER_PDFFILE_H
#define QUORVEL_RENDER_PDFFILE_H

#include "OutputFile.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

namespace detail {
// zlib's deflater, ended with its owner however the owner's making ends.
struct Deflater {
  explicit Deflater(int level);
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();
  z_stream stream{};
};
} // namespace detail

class PdfFile {
public:
  // Writes the file's header to sink, which must outlive the file; level is
  // zlib's compression level of the streams.
  PdfFile(OutputSink& sink, int level);
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // A new object number, for an object written later (or referred to first).
  int reserve();
  // "N 0 R", the reference to object number.
  static std::string reference(int number);
  // Appends the UTF-16BE code units of UTF-8 text as hexadecimal digits, four
  // per unit; a malformed byte stands for U+FFFD.
  static void appendUtf16Hex(std::string& out, std::string_view text);
  // UTF-8 text as a PDF text string: "<FEFF...>", UTF-16BE in hexadecimal.
  static std::string textString(std::string_view text);

  // Writes object number whole; body is its value ("<< ... >>", "[...]").
  void object(int number, std::string_view body);

  // Opens object number as a stream whose dictionary holds entries (without
  // its brackets, /Length and /Filter); its data goes in by write() and
  // deflated, until endStream() closes it and writes its length.
  void beginStream(int number, std::string_view entries);
  void write(std::string_view data);
  void write(const void* data, std::size_t size);
  void endStream();

  // Writes the cross-reference table and the trailer; every reserved number
  // must have been written. root and info are the catalogue and document
  // information objects.
  void finish(int root, int info);

private:
  void put(std::string_view bytes);
  void start(int number);
  void deflateInto(int flush);

  OutputSink& sink;
  std::uint64_t offset = 0;              // bytes written so far
  std::vector<std::uint64_t> offsets{0}; // of object n at n; object 0 is the free list's head
  detail::Deflater deflater;
  z_stream& zlib = deflater.stream;
  std::vector<unsigned char> compressed; // the deflater's output buffer
  int streamLength = 0;                  // the open stream's length object, 0 with none open
  std::uint64_t streamStart = 0;
};

} // namespace qvl::render

#endif
