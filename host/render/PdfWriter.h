// SPDX-License-Identifier: Apache-2.0
// qvl::render::PdfWriter: a picture as a one-page PDF, drawn with cairo.
//
// The page is width x height points, one point per pixel of the PNG, so that
// a rasteriser at 72 dots per inch gives the PNG's pixels. Content and
// painting order are as in the SVG: background, edges, each node's fill
// (even-odd rule, textures as images clipped to the outline) and outline,
// then labels as text in their font (the file the label names, embedded as
// a subset), selectable and searchable.
//
// Memory: cairo gathers the page's drawing operations until finish() and
// holds one image per distinct texture and fill colour; the file itself is
// written to the sink as cairo produces it.
#ifndef QUORVEL_RENDER_PDFWRITER_H
#define QUORVEL_RENDER_PDFWRITER_H

#include "OutputFile.h"
#include "TextureImage.h"
#include "VectorWriter.h"

#include <cairo.h>

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvl::render {

class PdfWriter final : public VectorWriter {
public:
  // Starts the document on sink, which must outlive the writer, and paints
  // the background (none when its alpha is 0). Throws std::runtime_error
  // when cairo cannot make the document.
  PdfWriter(OutputSink& sink, int width, int height, Color background);
  ~PdfWriter() override;

  void edge(const VectorEdge& edge) override;
  void beginNode(std::string_view id) override;
  void polygon(const VectorPolygon& polygon) override;
  void endNode() override;
  void label(const VectorLabel& label) override;
  // Ends the page and the document; throws what the sink threw, or
  // std::runtime_error naming cairo's error.
  void finish() override;

private:
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length);
  void path(std::span<const Point> points, bool closed);
  void setColor(Color color);
  // The texture of polygon, made on first use; null when it cannot be read.
  cairo_surface_t* texture(const VectorPolygon& polygon);
  // The font of file, opened on first use; throws std::runtime_error when
  // FreeType cannot read it.
  cairo_font_face_t* font(const std::string& file);
  void check();

  OutputSink& sink;
  std::exception_ptr sinkError;
  cairo_surface_t* surface;
  cairo_t* cr;
  std::map<std::pair<std::string, uint32_t>, SurfacePointer> textures;
  std::map<std::string, cairo_font_face_t*> fonts; // one reference each
  std::vector<cairo_glyph_t> glyphs;               // scratch of label()
};

} // namespace qvl::render

#endif
