// SPDX-License-Identifier: Apache-2.0
// What drawing a scene needs to know, raster or vector: the picture's size,
// the part of it drawn, its background, and the labels' mode and font. The
// command line fills these in; nothing in the engine or below it knows the
// command line.
#ifndef QUORVEL_RENDER_DRAWOPTIONS_H
#define QUORVEL_RENDER_DRAWOPTIONS_H

#include "LabelPlacement.h"
#include "Plane.h"

#include <quorvel/Color.h>

#include <optional>
#include <string>
#include <vector>

namespace qvl::render {

// The outline drawn around each label's glyphs, LABEL_HALO_RADIUS pixels
// wide: none, the colour under the label (AUTO), or one colour for all.
struct LabelHalo {
  enum class Kind { NONE, AUTO, COLOR };
  Kind kind = Kind::AUTO;
  Color color; // for COLOR
};

// Whether edges are drawn as lines or counted into a density layer: ON
// always counts them, OFF never, AUTO when the picture is too full for lines.
enum class DensityMode { AUTO, ON, OFF };
// How counts map to the colour ramp: by their rank among the picture's
// (histogram equalisation), by their logarithm, or linearly.
enum class DensityShade { EQ_HIST, LOG, LINEAR };

struct DensityOptions {
  DensityMode mode = DensityMode::AUTO;
  DensityShade shade = DensityShade::EQ_HIST;
  std::vector<Color> colors; // the ramp, lowest count first; empty: the default
};

// How the edge lines of a picture without a density layer are rasterised:
// on the CPU (CPU), by OpenGL with the nodes (GL), or by the CPU for a
// picture of many lines (AUTO; see LineLayer.h).
enum class EdgeRaster { AUTO, CPU, GL };

// Where a legend of categories goes: nowhere, the corner where it covers
// least, or the corner named.
enum class LegendPlace { NONE, AUTO, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT };

// The side of the tiles a picture is drawn in, unless told otherwise.
constexpr int DEFAULT_TILE_SIDE = 1024;

struct DrawOptions {
  int width = 1024; // of the whole picture
  int height = 1024;
  // Absent: the whole picture. Else the one rectangle of it drawn and
  // written, at the whole picture's scale; it lies within the picture.
  // PNG output only.
  std::optional<PixelBox> region;
  // The side of the tiles the picture (or region) is drawn in, on the grid
  // of that side from its top left corner; each tile is drawn with its own
  // window, so two pictures drawn on the same grid agree byte for byte
  // wherever their tiles coincide.
  int tileSide = DEFAULT_TILE_SIDE;
  // Not empty: only these rectangles of the picture are drawn (region is
  // then absent), each as one tile with its own window, and each handed to
  // the sink as a band of its own, in this order.
  std::vector<PixelBox> tiles;
  Color background = Color(255, 255, 255, 255);
  std::optional<std::string> font;   // absent: the default font
  LabelMode labels = LabelMode::ALL; // which nodes' labels are drawn
  LabelHalo labelHalo;
  LegendPlace legend = LegendPlace::AUTO; // with categories, where their legend goes
  DensityOptions density;
  EdgeRaster edgeRaster = EdgeRaster::AUTO;
};

} // namespace qvl::render

#endif
