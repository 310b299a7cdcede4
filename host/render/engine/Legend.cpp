// SPDX-License-Identifier: Apache-2.0
#include "Legend.h"

#include "FontLookup.h"
#include "LabelLayer.h"
#include "ViewFit.h"

#include <quorvel/GlDrawBatch.h>
#include <quorvel/LayoutProperty.h>
#include <quorvel/SizeProperty.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qvl::render {

namespace {

// The panel's measures, in pixels.
constexpr double MARGIN = 10; // from the picture's edges
constexpr double PADDING = 8; // inside the panel
// ROW less SWATCH is even, so the swatch's inset, (18 - 12) / 2 = 3, is whole: fill truncates
// coordinates to whole pixels and would shift a box lying between them.
constexpr double ROW = 18;    // one row's height
constexpr double SWATCH = 12; // a swatch's side
constexpr double GAP = 6;     // from a swatch to its text

// A category's value as the legend shows it: a JSON string without its
// quotes and escapes of quotes and backslashes, any other value as written.
std::string shownValue(const std::string& json) {
  // A lone quote is its own front and back, so the size test keeps it as written, and keeps
  // front() and back() off an empty string.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"')
    return json;
  std::string text;
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    // Steps over the backslash so that the character after it is what gets added: "a\"b" in quotes
    // gives a"b. The bound i + 2 keeps the closing quote from being taken as escaped; other
    // escapes, such as \n, keep their backslash.
    if (json[i] == '\\' && i + 2 < json.size() && (json[i + 1] == '"' || json[i + 1] == '\\'))
      ++i;
    text += json[i];
  }
  return text;
}

// The texts and swatches of the rows: at most LEGEND_ROWS, the last one
// "+N more" when the categories are more.
std::vector<Legend::Row> rowsOf(const std::vector<std::pair<std::string, Color>>& categories) {
  // The "+N more" row takes one of the places: 20 categories all show, while 25 show 19 and then
  // "+6 more".
  const bool cut = categories.size() > LEGEND_ROWS;
  const std::size_t shown = cut ? LEGEND_ROWS - 1 : categories.size();
  std::vector<Legend::Row> rows;
  for (std::size_t i = 0; i < shown; ++i)
    rows.push_back({shownValue(categories[i].first), categories[i].second, {}, {}, 0, 0});
  if (cut)
    rows.push_back(
        {"+" + std::to_string(categories.size() - shown) + " more", std::nullopt, {}, {}, 0, 0});
  return rows;
}

double overlapArea(const PlaneBox& a, const PlaneBox& b) {
  const double width = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
  const double height = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
  // Both signs are tested because boxes apart on both axes give two negative lengths, whose
  // product would pass for an overlap.
  return width > 0 && height > 0 ? width * height : 0;
}

// The boxes of the scene's nodes in the picture's pixels, y down.
std::vector<PlaneBox> nodeBoxes(const Scene& scene, const DrawOptions& options) {
  const PlaneBox view = fitView(scene.extent, options.width, options.height);
  // The scene's y runs up and the picture's down, so y is measured from view.max.y, and a node's
  // upper edge becomes its box's min.y.
  const double xScale = options.width / (view.max.x - view.min.x);
  const double yScale = options.height / (view.max.y - view.min.y);
  Graph& graph = *scene.graph;
  auto* layout = graph.getProperty<LayoutProperty>("viewLayout");
  auto* size = graph.getProperty<SizeProperty>("viewSize");
  std::vector<PlaneBox> boxes;
  for (const node n : graph.nodeList()) {
    const Coord at = layout->getNodeValue(n), side = size->getNodeValue(n);
    // A negative size would swap min and max, and overlapArea would then find no overlap for that
    // node.
    const double halfWidth = std::fabs(side.x()) / 2, halfHeight = std::fabs(side.y()) / 2;
    boxes.push_back(
        {{(at.x() - halfWidth - view.min.x) * xScale, (view.max.y - at.y() - halfHeight) * yScale},
         {(at.x() + halfWidth - view.min.x) * xScale,
          (view.max.y - at.y() + halfHeight) * yScale}});
  }
  return boxes;
}

// The panel of width x height at place; AUTO takes the corner whose panel
// covers the least node area, top right first among equals.
PlaneBox placePanel(double width, double height, LegendPlace place, const Scene& scene,
                    const DrawOptions& options) {
  // The panel's left and top when it stands at the far edges: 800 pixels wide with a panel of 150
  // gives right = 640.
  const double right = options.width - MARGIN - width, bottom = options.height - MARGIN - height;
  const auto at = [&](LegendPlace corner) {
    const bool left = corner == LegendPlace::TOP_LEFT || corner == LegendPlace::BOTTOM_LEFT;
    const bool top = corner == LegendPlace::TOP_LEFT || corner == LegendPlace::TOP_RIGHT;
    const double x = left ? MARGIN : right, y = top ? MARGIN : bottom;
    return PlaneBox{{x, y}, {x + width, y + height}};
  };
  if (place != LegendPlace::AUTO)
    return at(place);
  const std::vector<PlaneBox> boxes = nodeBoxes(scene, options);
  PlaneBox best{};
  // Starting at infinity lets the first corner in, and the strict comparison below keeps the
  // earlier corner on a tie, so the order of the list is the order of preference.
  double leastCovered = INFINITY;
  for (const LegendPlace corner : {LegendPlace::TOP_RIGHT, LegendPlace::TOP_LEFT,
                                   LegendPlace::BOTTOM_RIGHT, LegendPlace::BOTTOM_LEFT}) {
    const PlaneBox panel = at(corner);
    // Summed node by node, so an area where two nodes overlap counts twice.
    double covered = 0;
    for (const PlaneBox& box : boxes)
      covered += overlapArea(panel, box);
    if (covered < leastCovered) {
      leastCovered = covered;
      best = panel;
    }
  }
  return best;
}

// Fills box (picture pixels, y down) where it meets the tile at (x, y) of
// height rows, with color, by a scissored clear.
void fill(const PlaneBox& box, Color color, int x, int y, int rows) {
  // OpenGL counts rows from the bottom, so the box's lower edge is turned over within the tile: y
  // = 256, rows = 256 and box.max.y = 300 give 212.
  glScissor(GLint(box.min.x) - x, y + rows - GLint(box.max.y), GLsizei(box.max.x - box.min.x),
            GLsizei(box.max.y - box.min.y));
  glClearColor(color.getR() / 255.f, color.getG() / 255.f, color.getB() / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

Legend::Legend(const Scene& scene, const DrawOptions& options) : pictureHeight(options.height) {
  // Returning here leaves rows empty, which is what empty() and draw() test, and no font is
  // opened.
  if (scene.categories.empty() || options.legend == LegendPlace::NONE)
    return;
  // Kept local until the panel is known to fit; rows is filled last, so a panel that is too large
  // leaves the legend empty.
  std::vector<Row> laid = rowsOf(scene.categories);
  fontPath = options.font ? *options.font : defaultFontFile();
  shaper = std::make_unique<TextShaper>(fontPath);
  double widest = 0;
  for (Row& row : laid) {
    row.run = shaper->shape(row.text, LEGEND_FONT_SIZE);
    widest = std::max(widest, row.run.advance);
  }
  // Rounded up to whole pixels so the widest text still fits: an advance of 80.4 gives 16 + 12 + 6
  // + 80.4, so 115.
  const double width = std::ceil(2 * PADDING + SWATCH + GAP + widest);
  const double height = 2 * PADDING + ROW * double(laid.size());
  if (width + 2 * MARGIN > options.width || height + 2 * MARGIN > options.height)
    return;
  panelBox = placePanel(width, height, options.legend, scene, options);
  panelBox = {{std::round(panelBox.min.x), std::round(panelBox.min.y)},
              {std::round(panelBox.max.x), std::round(panelBox.max.y)}};
  for (std::size_t i = 0; i < laid.size(); ++i) {
    Row& row = laid[i];
    // With the panel's top at 10, row 1 starts at 10 + 8 + 18 = 36 and its swatch spans 39 to 51.
    const double top = panelBox.min.y + PADDING + ROW * double(i);
    const double swatchTop = top + (ROW - SWATCH) / 2;
    row.swatchBox = {{panelBox.min.x + PADDING, swatchTop},
                     {panelBox.min.x + PADDING + SWATCH, swatchTop + SWATCH}};
    row.x = panelBox.min.x + PADDING + SWATCH + GAP;
    // Centres the text's height, ascent above the baseline and descent below it, in the row: 11
    // and 3 put the baseline 9 + 4 = 13 pixels below the row's top. Rounded to a whole pixel row.
    row.y = std::round(top + ROW / 2 + (row.run.ascent - row.run.descent) / 2);
  }
  rows = std::move(laid);
}

Legend::~Legend() = default;

std::string Legend::fontFamily() const {
  // There is no shaper when the constructor returned before opening a font, and FreeType may leave
  // family_name null.
  const FT_Face face = shaper != nullptr ? shaper->face() : nullptr;
  return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}

void Legend::draw(int x, int y, int width, int height) {
  const PlaneBox tile{{double(x), double(y)}, {double(x + width), double(y + height)}};
  if (rows.empty() || overlapArea(panelBox, tile) <= 0)
    return;
  // The nodes and labels wait in the batch: they go first.
  GlDrawBatch::current().flush();
  // fill overwrites the clear colour, so it is kept here and put back after the last fill.
  std::array<GLfloat, 4> clearColor{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor.data());
  // glClear ignores the viewport; only the scissor box holds each fill to its rectangle.
  glEnable(GL_SCISSOR_TEST);
  // The frame is what remains of a full grey panel once the white one, a pixel smaller on each
  // side, is laid over it; swatches follow, as a later clear would wipe them out.
  fill(panelBox, LEGEND_FRAME, x, y, height);
  fill({{panelBox.min.x + 1, panelBox.min.y + 1}, {panelBox.max.x - 1, panelBox.max.y - 1}},
       LEGEND_PANEL, x, y, height);
  for (const Row& row : rows)
    if (row.swatch)
      fill(row.swatchBox, *row.swatch, x, y, height);
  // The scissor box is still the last swatch's, so the text would be cut to it if the test stayed
  // on.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  // Made by the first tile that meets the panel and kept for the tiles after it.
  if (!atlas)
    atlas.emplace();
  shaper->setSize(LEGEND_FONT_SIZE);
  // Text is placed with y up from the picture's bottom, so row.y = 40 in a picture 600 high
  // becomes 560. Every row is added, whichever tile this is; the window below selects the tile's
  // part.
  for (const Row& row : rows)
    atlas->add(row.run, shaper->face(), shaper->sizeKey(), PlanePoint{row.x, pictureHeight - row.y},
               LEGEND_TEXT);
  // Turning y over also swaps the tile's bounds: its max.y gives the lower limit.
  drawInPixelWindow(*atlas, tile.min.x, tile.max.x, pictureHeight - tile.max.y,
                    pictureHeight - tile.min.y);
}

std::optional<LegendPlace> parseLegendPlace(std::string_view name) {
  static constexpr std::pair<std::string_view, LegendPlace> NAMES[] = {
      {"none", LegendPlace::NONE},
      {"auto", LegendPlace::AUTO},
      {"top-left", LegendPlace::TOP_LEFT},
      {"top-right", LegendPlace::TOP_RIGHT},
      {"bottom-left", LegendPlace::BOTTOM_LEFT},
      {"bottom-right", LegendPlace::BOTTOM_RIGHT}};
  // The match is exact, case included, so "Top-Left" finds nothing.
  for (const auto& [text, place] : NAMES)
    if (text == name)
      return place;
  return std::nullopt;
}

} // namespace qvl::render
