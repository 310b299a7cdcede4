// SPDX-License-Identifier: Apache-2.0
#include "PdfWriter.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

namespace qvl::render {

namespace {

// One FreeType library for the process, kept for its life: cairo's font
// caches may hold faces made from it after every writer has gone.
FT_Library freeType() {
  // The initialiser runs once, on the first call, even when several threads make it together. If
  // it throws, the static stays unset and the next call tries again.
  static const FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0)
      throw std::runtime_error("cannot start FreeType");
    return made;
  }();
  return library;
}

// cairo tells user data apart by the address of its key, so the key's value is never looked at;
// what matters is that this object has one fixed address.
const cairo_user_data_key_t FACE_KEY{};

// Has the signature of a cairo destroy callback; font() hands it to cairo, which calls it when a
// font face's last reference goes.
void doneFace(void* face) {
  FT_Done_Face(static_cast<FT_Face>(face));
}

} // namespace

// cairo gets this as the closure of write(). sinkError is declared before surface, so it is
// already constructed if cairo writes while the surface is being made.
PdfWriter::PdfWriter(OutputSink& sink, int width, int height, Color background)
    : sink(sink), surface(cairo_pdf_surface_create_for_stream(write, this, width, height)),
      cr(cairo_create(surface)) {
  // cairo_create never returns null: given a failed surface it returns a context carrying that
  // error, so this one test covers both objects.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    // The reason is read before cr is destroyed. Both objects are released by hand because the
    // destructor does not run for a constructor that throws.
    const std::string reason = cairo_status_to_string(cairo_status(cr));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw std::runtime_error("cannot make a PDF document: " + reason);
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qvl-render");
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (background.getA() == 0)
    return;
  setColor(background);
  cairo_paint(cr);
}

PdfWriter::~PdfWriter() {
  // Destroying the surface finishes it if finish() was not reached, which may still call write().
  // That works here because the members, sinkError among them, outlive the destructor's body.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Gives up the map's one reference to each font face. cairo may still hold its own, so the
  // FreeType face is closed by doneFace and not here.
  for (const auto& [file, face] : fonts)
    cairo_font_face_destroy(face);
}

// Called from inside cairo, whose C frames an exception must not cross. The exception is stored
// and cairo gets an error status; check() rethrows it later. After a first failure nothing more
// reaches the sink.
cairo_status_t PdfWriter::write(void* closure, const unsigned char* data, unsigned int length) {
  auto& writer = *static_cast<PdfWriter*>(closure);
  if (writer.sinkError)
    return CAIRO_STATUS_WRITE_ERROR;
  try {
    writer.sink.write(data, length);
  } catch (...) {
    writer.sinkError = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// The first cairo_line_to after cairo_new_path has no current point and so acts as a move, which
// is why the loop needs no special first step.
void PdfWriter::path(std::span<const Point> points, bool closed) {
  cairo_new_path(cr);
  for (const Point& p : points)
    cairo_line_to(cr, p.x, p.y);
  if (closed)
    cairo_close_path(cr);
}

// cairo takes the colour components not multiplied by alpha, each from 0 to 1.
void PdfWriter::setColor(Color color) {
  cairo_set_source_rgba(cr, color.getR() / 255.0, color.getG() / 255.0, color.getB() / 255.0,
                        color.getA() / 255.0);
}

// The line needs two points and a positive width, the arrowhead three points; each part is tested
// by itself, so either may be drawn without the other.
void PdfWriter::edge(const VectorEdge& edge) {
  if (edge.line.size() >= 2 && edge.width > 0) {
    path(edge.line, false);
    setColor(edge.color);
    cairo_set_line_width(cr, edge.width);
    cairo_stroke(cr);
  }
  if (edge.arrowhead.size() >= 3) {
    path(edge.arrowhead, true);
    setColor(edge.color);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
}

void PdfWriter::beginNode(std::string_view) {}

cairo_surface_t* PdfWriter::texture(const VectorPolygon& polygon) {
  // The fill is part of the key because the image is loaded with it: one texture under two fills
  // gives two images. The map owns the images; callers get a borrowed pointer. A null result is
  // stored too, so a failed load is not repeated for each polygon.
  auto key = std::make_pair(std::string(polygon.texture), polygon.fill.packed());
  auto found = textures.find(key);
  if (found == textures.end()) {
    SurfacePointer image = loadTextureImage(key.first, polygon.fill);
    found = textures.emplace(std::move(key), std::move(image)).first;
  }
  return found->second.get();
}

void PdfWriter::polygon(const VectorPolygon& polygon) {
  if (polygon.outline.size() < 3)
    return;
  path(polygon.outline, true);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_surface_t* image = polygon.texture.empty() ? nullptr : texture(polygon);
  cairo_matrix_t map;
  const Affine& m = polygon.textureMap;
  // The pattern's space is the image's pixels; textureMap takes its unit
  // square. cairo wants the map from the page to the pattern.
  if (image != nullptr) {
    // Each unit-square axis is divided by the image's size in pixels. With m.a = 128 and an image
    // 64 pixels wide, one pixel covers 2 points, and pixel x = 64 lands where the unit square's x
    // = 1 does.
    cairo_matrix_init(&map, m.a / cairo_image_surface_get_width(image),
                      m.b / cairo_image_surface_get_width(image),
                      m.c / cairo_image_surface_get_height(image),
                      m.d / cairo_image_surface_get_height(image), m.e, m.f);
    // A map that flattens the square to a line or a point has no inverse; the polygon then gets
    // its plain fill colour.
    if (cairo_matrix_invert(&map) != CAIRO_STATUS_SUCCESS)
      image = nullptr;
  }
  if (image != nullptr) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_matrix(pattern, &map);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the pattern, so this one can go at once.
    cairo_pattern_destroy(pattern);
  } else {
    setColor(polygon.fill);
  }
  const std::vector<StrokeRun> runs =
      polygon.strokeWidth > 0 ? strokeRuns(polygon) : std::vector<StrokeRun>();
  // A single run over all edges is the closed outline itself, so the path is kept for the stroke
  // and its start corner is joined like the others.
  if (runs.size() == 1 && runs[0].count == polygon.outline.size()) {
    cairo_fill_preserve(cr);
  } else {
    // The outline with edges left out is a path of its own.
    cairo_fill(cr);
    cairo_new_path(cr);
    const std::size_t size = polygon.outline.size();
    for (const StrokeRun& run : runs) {
      const Point& first = polygon.outline[run.first];
      cairo_move_to(cr, first.x, first.y);
      // A run of count edges has count + 1 points, and the index wraps past the outline's end:
      // with 4 points, first = 3 and count = 2 visit points 3, 0 and 1.
      for (std::size_t k = 1; k <= run.count; ++k) {
        const Point& p = polygon.outline[(run.first + k) % size];
        cairo_line_to(cr, p.x, p.y);
      }
    }
  }
  if (runs.empty())
    return;
  setColor(polygon.stroke);
  cairo_set_line_width(cr, polygon.strokeWidth);
  cairo_stroke(cr);
}

// Reports an error after each node, so that a failed sink stops the drawing early and not only in
// finish().
void PdfWriter::endNode() {
  check();
}

cairo_font_face_t* PdfWriter::font(const std::string& file) {
  const auto found = fonts.find(file);
  if (found != fonts.end())
    return found->second;
  FT_Face face = nullptr;
  if (FT_New_Face(freeType(), file.c_str(), 0, &face) != 0)
    throw std::runtime_error(file + ": cannot be read as a font");
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  // The face goes with cairo's last reference to it.
  if (cairo_font_face_set_user_data(cairoFace, &FACE_KEY, face, doneFace) != CAIRO_STATUS_SUCCESS) {
    // The user data was not attached, so doneFace will not run for this face: the cairo face goes
    // first, then the FreeType face it was using.
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    throw std::runtime_error(file + ": cannot be used as a font");
  }
  fonts.emplace(file, cairoFace);
  return cairoFace;
}

void PdfWriter::label(const VectorLabel& label) {
  cairo_set_font_face(cr, font(std::string(label.fontFile)));
  cairo_set_font_size(cr, label.size);
  setColor(label.color);
  // Without shaped glyphs cairo picks and places them itself from the text, starting at the
  // anchor.
  if (label.glyphs.empty()) {
    const std::string text(label.text);
    cairo_move_to(cr, label.anchor.x, label.anchor.y);
    cairo_show_text(cr, text.c_str());
    return;
  }
  // The shaped glyphs where the PNG puts them, the whole text one cluster of
  // them, so that it is what a reader selects and copies.
  glyphs.resize(label.glyphs.size());
  // Glyph offsets go up while page y goes down, hence the subtraction: an anchor at y = 100 and a
  // glyph offset of 3 give 97.
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    glyphs[i] = {label.glyphs[i].index, label.anchor.x + label.glyphs[i].x,
                 label.anchor.y - label.glyphs[i].y};
  const cairo_text_cluster_t cluster{int(label.text.size()), int(glyphs.size())};
  cairo_show_text_glyphs(cr, label.text.data(), int(label.text.size()), glyphs.data(),
                         int(glyphs.size()), &cluster, 1, cairo_text_cluster_flags_t(0));
}

void PdfWriter::finish() {
  cairo_show_page(cr);
  // Finishing the surface makes cairo write what remains of the document through write(), so
  // check() has to come after it to see those failures.
  cairo_surface_finish(surface);
  check();
}

void PdfWriter::check() {
  // The sink's own exception comes first: cairo would report the same failure only as a general
  // write error.
  if (sinkError)
    std::rethrow_exception(sinkError);
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot make the PDF document: ") +
                             cairo_status_to_string(status));
}

} // namespace qvl::render
