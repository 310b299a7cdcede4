// SPDX-License-Identifier: Apache-2.0
// The legend of a picture coloured by category: one row per category (a
// swatch of its colour and its value), at most LEGEND_ROWS rows, the last
// saying "+N more" when there are more, on a white panel in a corner of the
// picture: the one asked for, or the one where the panel covers the least
// of the nodes. Laid out once for the whole picture, in its pixels (y down
// from the top left); each tile draws what meets it.
#ifndef QUORVEL_RENDER_LEGEND_H
#define QUORVEL_RENDER_LEGEND_H

#include "DrawOptions.h"
#include "GlyphAtlas.h"
#include "LabelPlacement.h"
#include "Plane.h"
#include "Scene.h"
#include "TextShaper.h"

#include <quorvel/Color.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// The most rows a legend holds, its "+N more" row included.
constexpr std::size_t LEGEND_ROWS = 20;
constexpr double LEGEND_FONT_SIZE = 12; // pixels

class Legend {
public:
  struct Row {
    std::string text;            // the value as written (a string without its quotes), or "+N more"
    std::optional<Color> swatch; // none for the "+N more" row
    PlaneBox swatchBox;          // picture pixels, y down, as the panel
    ShapedText run;
    double x, y; // the text's origin on its baseline
  };

  // The legend of scene's categories in the options.width by options.height
  // picture that fitView frames, at options.legend; empty() without
  // categories, with LegendPlace::NONE, or when the panel does not fit the
  // picture. Opens options.font or the default font when it has rows;
  // throws std::runtime_error when it cannot be read.
  Legend(const Scene& scene, const DrawOptions& options);
  Legend(const Legend&) = delete;
  Legend& operator=(const Legend&) = delete;
  ~Legend();

  bool empty() const { return rows.empty(); }
  // The panel in picture pixels, y down: min is its top left corner.
  const PlaneBox& panel() const { return panelBox; }
  const std::vector<Row>& entries() const { return rows; }
  const std::string& fontFile() const { return fontPath; }
  std::string fontFamily() const;

  // Draws the part of the legend that meets the tile whose top left pixel is
  // (x, y) of the picture into the current viewport (width by height), over
  // what it holds. Leaves the matrices, the clear colour and the scissor
  // test as they were.
  void draw(int x, int y, int width, int height);

private:
  int pictureHeight;
  std::string fontPath;
  std::unique_ptr<TextShaper> shaper;
  std::optional<GlyphAtlas> atlas;
  PlaneBox panelBox{};
  std::vector<Row> rows;
};

// The panel's colours: white with a grey frame one pixel wide.
inline const Color LEGEND_PANEL = Color(255, 255, 255);
inline const Color LEGEND_FRAME = Color(160, 160, 160);
inline const Color LEGEND_TEXT = Color(0, 0, 0);

// "none", "auto", "top-left", "top-right", "bottom-left", "bottom-right";
// empty for any other name.
std::optional<LegendPlace> parseLegendPlace(std::string_view name);

} // namespace qvl::render

#endif
