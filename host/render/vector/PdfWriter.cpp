// SPDX-License-Identifier: Apache-2.0
#include "PdfWriter.h"

#include "TextureImage.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qvl::render {

namespace {

// Numbers in content are written in fixed notation (PDF has no exponents)
// to `decimals` places, trailing zeros dropped, and kept within ±10^9 (a
// value PDF readers take; NaN as 0).
void appendReal(std::string& out, double value, int decimals) {
  if (!(value == value))
    value = 0;
  value = std::clamp(value, -1e9, 1e9);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  // Works on a whole count of the smallest decimal, so rounding happens once. 3.05 to two places
  // is 305: 3 before the point, then 0 and 5 from the remainder 5. A value such as -0.004 rounds
  // to 0 before the sign is looked at and is written without a minus.
  long long count = std::llround(value * double(scale));
  if (count < 0) {
    out.push_back('-');
    count = -count;
  }
  std::array<char, 24> buffer;
  out.append(buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), count / scale).ptr);
  long long fraction = count % scale;
  if (fraction == 0)
    return;
  out.push_back('.');
  // Stops as soon as nothing is left, which drops trailing zeros; digit starts at the first place
  // after the point, so leading zeros are kept.
  for (long long digit = scale / 10; fraction > 0; digit /= 10) {
    out.push_back(char('0' + fraction / digit));
    fraction %= digit;
  }
}

constexpr int COORDINATE_DECIMALS = 2; // a hundredth of a pixel
constexpr int COLOUR_DECIMALS = 4;
constexpr int MATRIX_DECIMALS = 4;

uint32_t rgbOf(Color color) {
  return uint32_t(color.getR()) << 16 | uint32_t(color.getG()) << 8 | color.getB();
}

} // namespace

PdfWriter::PdfWriter(OutputSink& sink, int width, int height, Color background,
                     Compression compression)
    : file(sink, compression == Compression::Fast ? Z_BEST_SPEED : Z_BEST_COMPRESSION),
      width(width), height(height) {
  out.reserve(BUFFER_SIZE + BUFFER_SIZE / 4);
  // Flushing writes into the file's open stream, so one has to be open whenever content is
  // gathered, from here until finish().
  openContent();
  // Content is drawn in the picture's pixels: y down from the top.
  text("1 0 0 -1 0 ");
  number(height);
  text(" cm\n");
  if (background.getA() == 0)
    return;
  setFill(background);
  setAlpha(background.getA());
  text("0 0 ");
  number(width);
  out.push_back(' ');
  number(height);
  text(" re f\n");
}

void PdfWriter::number(double value) {
  appendReal(out, value, COORDINATE_DECIMALS);
}

void PdfWriter::path(std::span<const PlanePoint> points, bool closed) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    number(points[i].x);
    out.push_back(' ');
    number(points[i].y);
    text(i == 0 ? " m " : " l ");
  }
  if (closed)
    text("h ");
}

void PdfWriter::setColour(uint32_t& current, Color color, std::string_view op) {
  // state mirrors the graphics state a reader has at this point of the content, and an operator is
  // written only when it changes. Any operator written past these setters must leave the two in
  // step. Alpha is not compared here; setAlpha() handles it.
  if (current == rgbOf(color))
    return;
  current = rgbOf(color);
  for (unsigned int c = 0; c < 3; ++c) {
    appendReal(out, color[c] / 255.0, COLOUR_DECIMALS);
    out.push_back(' ');
  }
  text(op);
}

void PdfWriter::setFill(Color color) {
  setColour(state.fill, color, "rg\n");
}

void PdfWriter::setStroke(Color color) {
  setColour(state.stroke, color, "RG\n");
}

void PdfWriter::setAlpha(int alpha) {
  if (state.alpha == alpha)
    return;
  state.alpha = alpha;
  // Notes the value so that writeResources() defines the /aN named here; a name without a
  // definition would have no effect on the page.
  alphas.set(std::size_t(alpha));
  text("/a" + std::to_string(alpha) + " gs\n");
}

void PdfWriter::setLineWidth(double lineWidth) {
  if (state.lineWidth == lineWidth)
    return;
  state.lineWidth = lineWidth;
  number(lineWidth);
  text(" w\n");
}

void PdfWriter::setDashes(std::span<const double> dashes) {
  // Dashes are compared whole; an empty list writes [] 0 d, which is a solid line.
  if (std::equal(dashes.begin(), dashes.end(), state.dashes.begin(), state.dashes.end()))
    return;
  state.dashes.assign(dashes.begin(), dashes.end());
  out.push_back('[');
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    if (i > 0)
      out.push_back(' ');
    number(dashes[i]);
  }
  text("] 0 d\n");
}

void PdfWriter::edge(const VectorEdge& edge) {
  if (edge.line.size() >= 2 && edge.width > 0) {
    setStroke(edge.color);
    setAlpha(edge.color.getA());
    setLineWidth(edge.width);
    setDashes(edge.dashes);
    path(edge.line, false);
    text("S\n");
  }
  if (edge.arrowhead.size() >= 3) {
    setFill(edge.color);
    setAlpha(edge.color.getA());
    path(edge.arrowhead, true);
    text("f\n");
  }
  // Between whole shapes is the place to flush. Image writing may split the content at other
  // points too, but between operators.
  flushIfFull();
}

void PdfWriter::cluster(std::string_view, const VectorPolygon& box) {
  polygon(box);
  flushIfFull();
}

void PdfWriter::beginNode(std::string_view) {}

void PdfWriter::polygon(const VectorPolygon& polygon) {
  if (polygon.outline.size() < 3)
    return;
  const Affine& m = polygon.textureMap;
  // A map that flattens the image paints nothing: the node is drawn untextured.
  const bool mapped = m.a * m.d - m.b * m.c != 0;
  // Comes before anything of this polygon is written, since a new image closes the content stream
  // and opens another. The index is -1 for an image that could not be loaded, and the polygon then
  // gets its plain fill.
  const int image = polygon.texture.empty() || !mapped ? -1 : texture(polygon).resource;
  const std::vector<StrokeRun> runs =
      polygon.strokeWidth > 0 ? strokeRuns(polygon) : std::vector<StrokeRun>();
  // One run over every edge can be stroked as a closed path, with a join at the first corner too.
  const bool whole = runs.size() == 1 && runs[0].count == polygon.outline.size();
  if (image >= 0) {
    // The image's unit square has its first row at the top (v = 1); the
    // map takes v down from the top row.
    const double entries[] = {m.a, m.b, -m.c, -m.d, m.c + m.e, m.d + m.f};
    // Q makes the reader forget what was set since q, so the record is put back the same way.
    // Otherwise a later setAlpha(255) would be left out while the reader had the older alpha.
    const State outside = state;
    text("q ");
    path(polygon.outline, true);
    text("W* n\n");
    // An image row at v counted down is 1 - v in PDF's unit square. Putting that into the map
    // negates c and d and adds them to the offset: at v = 1 the terms cancel and leave (e, f), the
    // first row's start.
    for (const double entry : entries) {
      appendReal(out, entry, MATRIX_DECIMALS);
      out.push_back(' ');
    }
    text("cm\n");
    // The fill's alpha is in the image's own.
    setAlpha(255);
    text("/Im" + std::to_string(image) + " Do Q\n");
    state = outside;
  } else {
    setFill(polygon.fill);
    setAlpha(polygon.fill.getA());
    // Each /aN sets the fill's and the stroke's alpha to one value, so a single operator can paint
    // both only when they are equal.
    if (whole && polygon.stroke.getA() == polygon.fill.getA()) {
      setStroke(polygon.stroke);
      setLineWidth(polygon.strokeWidth);
      setDashes(polygon.dashes);
      path(polygon.outline, true);
      text("B*\n");
      return;
    }
    path(polygon.outline, true);
    text("f*\n");
  }
  if (runs.empty())
    return;
  setStroke(polygon.stroke);
  setAlpha(polygon.stroke.getA());
  setLineWidth(polygon.strokeWidth);
  setDashes(polygon.dashes);
  if (whole) {
    path(polygon.outline, true);
  } else {
    // The outline with edges left out is a path of its own.
    const std::size_t size = polygon.outline.size();
    // A run of count edges has count + 1 points and may pass the outline's end: with 4 points,
    // first 3 and count 2, it goes through points 3, 0 and 1. The runs stay open, so no edge is
    // added between their ends.
    for (const StrokeRun& run : runs)
      for (std::size_t k = 0; k <= run.count; ++k) {
        const PlanePoint& p = polygon.outline[(run.first + k) % size];
        number(p.x);
        out.push_back(' ');
        number(p.y);
        text(k == 0 ? " m " : " l ");
      }
  }
  text("S\n");
}

void PdfWriter::endNode() {
  flushIfFull();
}

const PdfWriter::Texture& PdfWriter::texture(const VectorPolygon& polygon) {
  // The fill is part of the key because the image is modulated by it: one file under two fills
  // makes two images. A failed load is kept as -1 and is not tried again.
  auto key = std::make_pair(std::string(polygon.texture), polygon.fill.packed());
  auto found = textures.find(key);
  if (found != textures.end())
    return found->second;
  const int resource = writeImage(key.first, polygon.fill);
  return textures.emplace(std::move(key), Texture{resource}).first->second;
}

int PdfWriter::writeImage(const std::string& path, Color fill) {
  const std::optional<PngImage> image = loadModulatedImage(path, fill, textureBudget);
  return image ? writeImage(*image) : -1;
}

void PdfWriter::raster(const PngImage& image) {
  const int resource = writeImage(image);
  // The height is negated to undo the flip of the page: the image's top, at 1 in its unit square,
  // lands on y = -height + height = 0. With q and Q around it, and no setter called between, state
  // needs no change.
  text("q ");
  number(width);
  text(" 0 0 ");
  number(-height);
  text(" 0 ");
  number(height);
  text(" cm /Im" + std::to_string(resource) + " Do Q\n");
  flushIfFull();
}

int PdfWriter::writeImage(const PngImage& picture) {
  const PngImage* const image = &picture;
  // Looks at every fourth byte, the alpha, and stops at the first that is not 255. An opaque image
  // is written without a mask.
  bool opaque = true;
  for (std::size_t i = 3; i < image->pixels.size() && opaque; i += 4)
    opaque = image->pixels[i] == 255;
  // Objects cannot start inside the content stream: it is closed here and
  // goes on in a new one.
  closeContent();
  // Both numbers are taken first, as the image's dictionary refers to the mask, which is written
  // after it.
  const int number = file.reserve(), mask = opaque ? 0 : file.reserve();
  const std::string size =
      " /Width " + std::to_string(image->width) + " /Height " + std::to_string(image->height);
  file.beginStream(number, "/Type /XObject /Subtype /Image" + size +
                               " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
                               (opaque ? "" : " /SMask " + PdfFile::reference(mask)));
  std::vector<uint8_t> row(std::size_t(image->width) * 3);
  for (unsigned int y = 0; y < image->height; ++y) {
    for (unsigned int x = 0; x < image->width; ++x)
      std::copy_n(image->at(x, y), 3, &row[std::size_t(x) * 3]);
    file.write(row.data(), row.size());
  }
  file.endStream();
  if (!opaque) {
    file.beginStream(mask, "/Type /XObject /Subtype /Image" + size +
                               " /ColorSpace /DeviceGray /BitsPerComponent 8");
    // The mask reuses the row buffer, of which one byte per pixel is filled and written.
    for (unsigned int y = 0; y < image->height; ++y) {
      for (unsigned int x = 0; x < image->width; ++x)
        row[x] = image->at(x, y)[3];
      file.write(row.data(), image->width);
    }
    file.endStream();
  }
  // The page's content streams are read as one, so the graphics state carries over and state stays
  // true across the split.
  openContent();
  // The place in images is the N of the /ImN that content uses, while number is the PDF object;
  // writeResources() ties the two together.
  images.push_back(number);
  return int(images.size() - 1);
}

PdfWriter::Font& PdfWriter::font(std::string_view fontFile) {
  const auto found = fonts.find(fontFile);
  if (found != fonts.end())
    return found->second;
  auto made = std::make_unique<PdfFont>(std::string(fontFile));
  // The resource number is the count of fonts before this one goes in, so it does not depend on
  // the order in which fonts are later visited.
  return fonts.emplace(std::string(fontFile), Font{std::move(made), int(fonts.size())})
      .first->second;
}

void PdfWriter::label(const VectorLabel& label) {
  // Written so that a NaN size is refused as well; a size of 0 would be divided by in glyphRun().
  if (!(label.size > 0) || label.text.empty())
    return;
  Font& used = font(label.fontFile);
  ShapedText shaped;
  std::span<const ShapedGlyph> glyphs = label.glyphs;
  if (glyphs.empty()) {
    shaped = used.font->shaper().shape(label.text, label.size);
    glyphs = shaped.glyphs;
  }
  if (glyphs.empty())
    return;
  // A run whose glyphs the font's ToUnicode map reads back otherwise (one
  // of them first stood for other text) carries its own text as a span.
  const bool readsBack = used.font->add(label.text, glyphs, advances);
  if (!readsBack)
    text("/Span << /ActualText " + PdfFile::textString(label.text) + " >> BDC\n");
  if (label.halo) {
    // The halo: the same glyphs stroked, round-joined, under the fill.
    setStroke(*label.halo);
    setAlpha(label.halo->getA());
    setLineWidth(2 * LABEL_HALO_RADIUS);
    text("1 j 1 Tr\n");
    glyphRun(used, glyphs, label.anchor, label.size);
    text("0 Tr\n");
  }
  setFill(label.color);
  setAlpha(label.color.getA());
  glyphRun(used, glyphs, label.anchor, label.size);
  if (!readsBack)
    text("EMC\n");
  flushIfFull();
}

// Expects advances to hold this run's widths, in thousandths of the em. The font is set at size 1
// and the text matrix scales it, its negative height turning the glyphs upright on a page whose y
// runs down.
void PdfWriter::glyphRun(const Font& used, std::span<const ShapedGlyph> glyphs, PlanePoint anchor,
                         double size) {
  text("BT /F" + std::to_string(used.resource) + " 1 Tf\n");
  // Each glyph at its shaped origin: runs on one baseline are one TJ array,
  // the advances /W gives corrected to the shaper's positions.
  double pen = 0, baseline = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const double x = anchor.x + glyphs[i].x, y = anchor.y - glyphs[i].y;
    // A change of baseline, however small, closes the array and sets a new matrix, since a TJ
    // number moves the pen only along the line.
    if (i == 0 || y != baseline) {
      if (i != 0)
        text("] TJ\n");
      number(size);
      text(" 0 0 ");
      number(-size);
      out.push_back(' ');
      number(x);
      out.push_back(' ');
      number(y);
      text(" Tm [");
      pen = x;
      baseline = y;
    } else {
      // A number in TJ moves the pen back by that many thousandths of the
      // em; written to a hundredth, and the pen follows what is written.
      const double adjustment = std::round((pen - x) * 1000 / size * 100) / 100;
      if (adjustment != 0) {
        appendReal(out, adjustment, COORDINATE_DECIMALS);
        pen -= adjustment * size / 1000;
      }
    }
    std::array<char, 8> hex;
    // Each glyph is a two-byte code in four hexadecimal digits; with the brackets and the ending
    // zero that takes 7 of the buffer's 8 characters.
    std::snprintf(hex.data(), hex.size(), "<%04X>", glyphs[i].index & 0xFFFF);
    text(hex.data());
    pen += advances[i] * size / 1000;
  }
  text("] TJ\nET\n");
}

void PdfWriter::openContent() {
  const int number = file.reserve();
  // Kept in the order of opening, which is the order finish() lists the streams in and so the
  // order of painting.
  contents.push_back(number);
  file.beginStream(number, "");
}

void PdfWriter::closeContent() {
  // Writes what is still gathered before the stream ends, or that content would be lost.
  file.write(out);
  out.clear();
  file.endStream();
}

void PdfWriter::flushIfFull() {
  if (out.size() < BUFFER_SIZE)
    return;
  // Hands the text on but leaves the stream open, so unlike closeContent() it adds no object to
  // the page.
  file.write(out);
  out.clear();
}

// Writes objects of its own, so no stream may be open, and it has to follow all drawing: only then
// are the alphas, images and fonts used known.
void PdfWriter::writeResources(int number) {
  std::string resources = "<< /ProcSet [/PDF /Text /ImageC /ImageB] /ExtGState <<";
  for (std::size_t alpha = 0; alpha < alphas.size(); ++alpha) {
    if (!alphas[alpha])
      continue;
    const int state = file.reserve();
    std::string body = "<< /Type /ExtGState /ca ";
    // Six places here: alpha 128 becomes 0.501961.
    appendReal(body, double(alpha) / 255, COLOUR_DECIMALS + 2);
    body += " /CA ";
    appendReal(body, double(alpha) / 255, COLOUR_DECIMALS + 2);
    file.object(state, body + " >>");
    resources += " /a" + std::to_string(alpha) + " " + PdfFile::reference(state);
  }
  resources += " >> /XObject <<";
  for (std::size_t i = 0; i < images.size(); ++i)
    resources += " /Im" + std::to_string(i) + " " + PdfFile::reference(images[i]);
  resources += " >> /Font <<";
  for (const auto& [name, entry] : fonts) {
    const int font = file.reserve();
    entry.font->write(file, font);
    resources += " /F" + std::to_string(entry.resource) + " " + PdfFile::reference(font);
  }
  file.object(number, resources + " >> >>");
}

void PdfWriter::finish() {
  // The last content stream must end before any of the objects below can start. Nothing may be
  // drawn after this, as no stream is opened again.
  closeContent();
  // The numbers are taken together because the objects refer to each other: the page names its
  // parent, and the parent lists the page.
  const int resources = file.reserve(), page = file.reserve(), pages = file.reserve(),
            catalog = file.reserve(), info = file.reserve();
  writeResources(resources);
  std::string contentList;
  for (const int content : contents)
    contentList.append(" ").append(PdfFile::reference(content));
  file.object(page, "<< /Type /Page /Parent " + PdfFile::reference(pages) + " /MediaBox [0 0 " +
                        std::to_string(width) + " " + std::to_string(height) + "] /Resources " +
                        PdfFile::reference(resources) + " /Contents [" + contentList + " ] >>");
  file.object(pages, "<< /Type /Pages /Kids [" + PdfFile::reference(page) + "] /Count 1 >>");
  file.object(catalog, "<< /Type /Catalog /Pages " + PdfFile::reference(pages) + " >>");
  file.object(info, "<< /Creator (qvl-render) /Producer (qvl-render) >>");
  file.finish(catalog, info);
}

} // namespace qvl::render
