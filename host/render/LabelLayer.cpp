/*
 * Draws the node labels over a finished picture in three passes: shape each label, place them all
 * together, then draw those that got a box. Placement needs the whole set of candidates, so
 * nothing is drawn before the last label is shaped. Outlines are turned into framebuffer pixels
 * first, and boxes and glyphs stay in that system. One shaper serves the first and last pass,
 * which is why its size is set again before glyphs go to the atlas.
 */
#include "LabelLayer.h"

#include "FontLookup.h"
#include "GlyphAtlas.h"
#include "LabelPlacement.h"
#include "TextShaper.h"

#include <quorvel/CoordVectorProperty.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace qvl::render {

namespace {

// A shaped label with its node, held at the same index as its candidate and its box in the
// placement.
struct LabelledNode {
  node n;
  ShapedText text;
};

// Scene coordinates to the framebuffer's pixels.
struct PixelMap {
  // The scales are pixels per scene unit: a view from -10 to 10 on 800 pixels gives 40, so x = 0
  // lands on 400.
  PixelMap(const ViewBox& view, int width, int height)
      : view(view), xScale(width / (view.right - view.left)),
        yScale(height / (view.top - view.bottom)) {}

  PlanePoint operator()(double x, double y) const {
    return {(x - view.left) * xScale, (y - view.bottom) * yScale};
  }

  ViewBox view;
  double xScale, yScale;
};

// The node's outline as the glyph draws it: each axis rescaled to the unit
// square about the origin, then scaled by size, rotated and moved.
std::vector<PlanePoint> drawnOutline(const CoordList& coords, const Coord& position,
                                     const Coord& size, double rotation, const PixelMap& pixels) {
  std::vector<PlanePoint> outline;
  // Fewer than three points enclose no area, so the outline stays empty.
  if (coords.size() < 3)
    return outline;
  double minX = coords[0].x(), maxX = minX, minY = coords[0].y(), maxY = minY;
  for (const Coord& c : coords) {
    minX = std::min<double>(minX, c.x());
    maxX = std::max<double>(maxX, c.x());
    minY = std::min<double>(minY, c.y());
    maxY = std::max<double>(maxY, c.y());
  }
  // An outline that is flat on one axis has no span there; 1 avoids a division by zero.
  const double spanX = maxX > minX ? maxX - minX : 1, spanY = maxY > minY ? maxY - minY : 1;
  // Degrees, counter-clockwise: at 90 the offset (1, 0) becomes (0, 1).
  const double cosine = std::cos(rotation * M_PI / 180), sine = std::sin(rotation * M_PI / 180);
  outline.reserve(coords.size());
  for (const Coord& c : coords) {
    // With x from 2 to 6 and a width of 10, x = 5 gives (3 / 4 - 0.5) * 10 = 2.5 from the node's
    // centre.
    const double x = ((c.x() - minX) / spanX - 0.5) * size.x();
    const double y = ((c.y() - minY) / spanY - 0.5) * size.y();
    outline.push_back(pixels(position.x() + x * cosine - y * sine,
                             position.y() + x * sine + y * cosine));
  }
  return outline;
}

std::string fontFile(const RenderOptions& options) {
  return options.font ? *options.font : defaultFontFile();
}

} // namespace

LabelReport drawLabels(const Scene& scene, const GlGraphInputData& input,
                       const RenderOptions& options, std::ostream& report) {
  Graph& graph = *scene.graph;
  const StringProperty& label = *input.getElementLabel();
  std::vector<node> labelled;
  if (options.labels != LabelMode::NONE)
    for (const node n : graph.nodeList())
      if (!label.getNodeValue(n).empty())
        labelled.push_back(n);
  // A font named in the options is opened even with nothing to draw, so that an unreadable one
  // still fails. Otherwise no font is looked up.
  if (labelled.empty() && !options.font)
    return {};
  TextShaper shaper(fontFile(options));
  if (labelled.empty())
    return {};

  const PixelMap pixels(fitView(scene.extent, options.width, options.height), options.width,
                        options.height);
  const LayoutProperty& layout = *input.getElementLayout();
  const SizeProperty& size = *input.getElementSize();
  const DoubleProperty& rotation = *input.getElementRotation();
  const DoubleProperty& fontSize = *input.getElementFontSize();
  auto* coords = graph.getProperty<CoordVectorProperty>("viewCoords");
  const CoordList none;

  LabelReport counts;
  std::vector<LabelledNode> texts;
  std::vector<LabelCandidate> candidates;
  texts.reserve(labelled.size());
  candidates.reserve(labelled.size());
  for (const node n : labelled) {
    const double pixelSize = fontSize.getNodeValue(n);
    // The negated test catches NaN as well. Such a label never becomes a candidate, so it is
    // counted here and not by placeLabels.
    if (!(pixelSize > 0 && pixelSize <= MAX_LABEL_FONT_SIZE)) {
      ++counts.leftOut;
      continue;
    }
    ShapedText text = shaper.shape(label.getNodeValue(n), pixelSize);
    // The measures must be taken before text is moved into texts below.
    candidates.push_back({drawnOutline(coords != nullptr ? coords->getNodeValue(n) : none,
                                       layout.getNodeValue(n), size.getNodeValue(n),
                                       rotation.getNodeValue(n), pixels),
                          text.advance, text.ascent + text.descent});
    texts.push_back({n, std::move(text)});
  }
  const LabelPlacement placement = placeLabels(candidates, options.labels);
  counts.placed += placement.placed;
  counts.leftOut += placement.leftOut;

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit per pixel with the origin at the lower left, the system PixelMap maps to.
  glOrtho(0, options.width, 0, options.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  {
    GlyphAtlas atlas;
    const ColorProperty& color = *input.getElementLabelColor();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::optional<LabelBox>& box = placement.boxes[i];
      if (!box)
        continue;
      const ShapedText& text = texts[i].text;
      // The shaper still has the size of the last label it handled; the face and key given to the
      // atlas must be those of this one.
      shaper.setSize(fontSize.getNodeValue(texts[i].n));
      // box->bottom is the lower edge of the text, so the baseline lies descent above it.
      atlas.add(text, shaper.face(), shaper.sizeKey(),
                PlanePoint{box->left, box->bottom + text.descent}, color.getNodeValue(texts[i].n));
    }
    atlas.draw();
  }
  // A pop acts on the current matrix mode, so each stack is selected first.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  report << "qvl-render: labels: " << counts.placed << " placed, " << counts.leftOut
         << " left out" << std::endl;
  return counts;
}

} // namespace qvl::render
