// SPDX-License-Identifier: Apache-2.0
// qvl::render::PdfWriter: a picture as a one-page PDF, streamed as it is
// drawn.
//
// The page is width x height points, one point per pixel of the PNG, so that
// a rasteriser at 72 dots per inch gives the PNG's pixels. Content and
// painting order are as in the SVG: background, edges (stroked with butt
// ends, arrowheads filled by the non-zero rule), each node's fill (even-odd
// rule) and outline, then labels. Colours that are not opaque go through one
// ExtGState (/ca, /CA) per distinct alpha. A texture is an image XObject (its
// colours, and an SMask for its alpha, deflated), written once per image
// and fill colour and painted clipped to the outline. Labels are the
// shaper's glyphs at their positions, in a subset of their font file
// embedded with its glyph ids and their text (PdfFont), so that they stay
// selectable and searchable in any script; a label one of whose glyphs
// first stood for other text (a base that carried a mark, the font's
// .notdef) carries its text in an /ActualText span besides.
//
// Streaming: the page's content goes out deflated as it is drawn, in a
// stream that is closed, and a new one opened, only where a texture's image
// must be written between them; every object is written as soon as it is
// complete, and the fonts, resources, page tree, cross-reference table and
// trailer at finish(). Memory: a 64 KiB content buffer, one node's drawing,
// the texture being written, and one entry per distinct texture, alpha,
// glyph and content stream; nothing grows with the number of nodes, edges
// or labels.
#ifndef QUORVEL_RENDER_PDFWRITER_H
#define QUORVEL_RENDER_PDFWRITER_H

#include "OutputFile.h"
#include "PdfFile.h"
#include "PdfFont.h"
#include "PngStreamWriter.h"
#include "TextureImage.h"
#include "VectorWriter.h"

#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvl::render {

class PdfWriter final : public VectorWriter {
public:
  // Starts the document on sink, which must outlive the writer, and paints
  // the background (none when its alpha is 0). Streams are deflated at zlib's
  // level 1 for Compression::Fast, 9 for Compression::Small.
  PdfWriter(OutputSink& sink, int width, int height, Color background,
            Compression compression = Compression::Fast);

  // A cluster's box is painted as a node's polygon is.
  void cluster(std::string_view name, const VectorPolygon& box) override;
  void edge(const VectorEdge& edge) override;
  void raster(const PngImage& image) override;
  void beginNode(std::string_view id) override;
  void polygon(const VectorPolygon& polygon) override;
  void endNode() override;
  // Throws std::runtime_error naming the font file when it cannot be read or
  // embedded.
  void label(const VectorLabel& label) override;
  void finish() override;

  // Bytes of content gathered before they are deflated into the file.
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;

private:
  // The drawing state the content has set, so that each operator is written
  // only when its value changes; it starts as PDF's own (black, opaque, 1).
  struct State {
    uint32_t fill = 0, stroke = 0; // RGB, red in bits 16 to 23
    int alpha = 255;
    double lineWidth = 1;
    std::vector<double> dashes; // empty: solid
  };
  struct Texture {
    int resource = -1; // /ImN; -1: the image cannot be read
  };
  struct Font {
    std::unique_ptr<PdfFont> font;
    int resource; // /FN
  };

  void text(std::string_view s) { out.append(s); }
  void number(double value);
  void path(std::span<const PlanePoint> points, bool closed);
  // Sets the fill (rg) or stroke (RG) colour, writing the operator only when
  // the colour differs from the one the content has set.
  void setFill(Color color);
  void setStroke(Color color);
  void setColour(uint32_t& current, Color color, std::string_view op);
  void setAlpha(int alpha);
  void setLineWidth(double width);
  // The dash array of the strokes that follow (empty: solid).
  void setDashes(std::span<const double> dashes);
  // One BT ... ET of glyphs at anchor, size pixels per em, in font used.
  void glyphRun(const Font& used, std::span<const ShapedGlyph> glyphs, PlanePoint anchor,
                double size);
  void fillAndStroke(const VectorPolygon& polygon, bool textured);
  // The image of polygon's texture, written on first use.
  const Texture& texture(const VectorPolygon& polygon);
  int writeImage(const std::string& path, Color fill);
  int writeImage(const PngImage& image); // the resource index of its XObject
  Font& font(std::string_view file);
  void openContent();
  void closeContent();
  void flushIfFull();
  void writeResources(int number);

  PdfFile file;
  int width, height;
  std::string out; // content not yet deflated
  State state;
  std::vector<int> contents; // the page's content streams, in order
  std::bitset<256> alphas;   // the ExtGStates used, by alpha
  std::vector<int> images;   // the image XObjects, by resource index
  std::map<std::pair<std::string, uint32_t>, Texture> textures;
  ModulationBudget textureBudget;
  std::map<std::string, Font, std::less<>> fonts;
  std::vector<double> advances; // scratch of label()
};

} // namespace qvl::render

#endif
