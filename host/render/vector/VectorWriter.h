// SPDX-License-Identifier: Apache-2.0
// The render host's vector output: what a picture is made of, in the image's
// pixel space, and the interface of a writer that streams it into a file
// format (SvgWriter, PdfWriter).
//
// Coordinates are pixels of the width x height picture, from its top-left
// corner, x right and y down, as in the PNG. A writer is driven in one fixed
// order: cluster() for every cluster box, enclosing ones first, then edge() for every edge (or, for
// a density picture, raster() once in their place), then beginNode(), polygon() any number of times
// and endNode() for every node, then label() for every label, then finish(); the order of the calls
// is the painting order. Each call's data is borrowed for the call only; a writer writes it out
// before returning (up to a bounded buffer), so its memory does not grow with the picture.
#ifndef QUORVEL_RENDER_VECTORWRITER_H
#define QUORVEL_RENDER_VECTORWRITER_H

#include "LabelPlacement.h"
#include "Plane.h"
#include "StrokeRuns.h"
#include "TextShaper.h"

#include <quorvel/Color.h>
#include <quorvel/PngImage.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// The affine map (x, y) -> (a x + c y + e, b x + d y + f), in SVG's order.
struct Affine {
  double a, b, c, d, e, f;

  PlanePoint operator()(PlanePoint p) const {
    return {a * p.x + c * p.y + e, b * p.x + d * p.y + f};
  }
};

// A filled and outlined polygon, as the rendering library's complex-polygon
// entity draws it.
struct VectorPolygon {
  // The outline, closed implicitly; its inside is filled by the even-odd
  // rule, so holes and bridges given as part of it come out as in the PNG.
  std::span<const PlanePoint> outline;
  Color fill;
  // The path of a PNG image; "" for none. The image, its colours multiplied
  // by fill's (alpha included), is painted in place of the plain fill, its
  // unit square (u right, v down from the image's top row) mapped by
  // textureMap.
  std::string_view texture;
  Affine textureMap{};
  Color stroke;
  double strokeWidth = 0; // pixels; no outline unless > 0
  // When given, edge i (from outline[i] to the next point) is left out of
  // the outline where unstroked[i] is set: the bridges by which an outline
  // carries its holes. Null: every edge is stroked.
  const std::vector<bool>* unstroked = nullptr;
  // The outline's dash array in pixels (on, off, ...) from its first point;
  // empty: solid.
  std::span<const double> dashes = {};
};

// The runs of polygon's stroked edges, in order; {{0, size}} (the whole
// closed outline) when no edge is left out. O(size).
inline std::vector<StrokeRun> strokeRuns(const VectorPolygon& polygon) {
  if (polygon.unstroked == nullptr)
    return {{0, polygon.outline.size()}};
  std::vector<StrokeRun> runs;
  findStrokeRuns(*polygon.unstroked, runs);
  return runs;
}

// An edge: a polyline stroked width pixels wide with butt ends, then its
// arrowhead, a polygon filled in the same colour (empty for none).
struct VectorEdge {
  std::span<const PlanePoint> line;
  Color color;
  double width = 1;
  std::span<const PlanePoint> arrowhead;
  // The line's dash array in pixels (on, off, ...); empty: solid.
  std::span<const double> dashes = {};
};

// A line of text starting at anchor, on its baseline.
struct VectorLabel {
  std::string_view text; // UTF-8
  PlanePoint anchor;
  std::string_view fontFamily; // the font's family name, for formats that name fonts
  std::string_view fontFile;   // the font's file, for formats that embed fonts
  double size = 12;            // pixels, the font's em
  Color color;
  // The text shaped in that font (glyph origins from anchor, y up), for
  // formats that place glyphs; empty: the format lays the text out itself.
  std::span<const ShapedGlyph> glyphs = {};
  // The text's paragraph runs right to left (its first strong character is
  // right-to-left), as the shaper ordered the glyphs.
  bool rightToLeft = false;
  // The colour of the outline drawn LABEL_HALO_RADIUS pixels around the
  // glyphs, beneath them; none: no halo.
  std::optional<Color> halo = std::nullopt;
};

// Streams one picture. Any operation may throw std::runtime_error (the
// sink's errors, an encoder's failure); the writer is then unusable and what
// reached the sink is not a whole file.
class VectorWriter {
public:
  virtual ~VectorWriter() = default;

  // A cluster's box, beneath everything drawn after it; name is the
  // cluster's, unique within the picture.
  virtual void cluster(std::string_view name, const VectorPolygon& box) = 0;
  virtual void edge(const VectorEdge& edge) = 0;
  // An image (straight alpha) stretched over the whole picture, beneath
  // what is drawn after it: a density picture's layer.
  virtual void raster(const PngImage& image) = 0;
  // id is the node's id in the document, as NodeRecord::id holds it (JSON
  // text, "#N" for a node without one, a GeoJSON part's name); a format that
  // names nodes (SVG) derives its names from it, one per distinct id.
  virtual void beginNode(std::string_view id) = 0;
  virtual void polygon(const VectorPolygon& polygon) = 0;
  virtual void endNode() = 0;
  virtual void label(const VectorLabel& label) = 0;
  // Writes the end of the file and everything still buffered.
  virtual void finish() = 0;
};

} // namespace qvl::render

#endif
