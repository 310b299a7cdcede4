// The node labels of a frame: every node's "viewLabel" in its
// "viewLabelColor" at "viewFontSize" pixels, placed by placeLabels (at the
// pole of the node's outline as drawn: "viewCoords" rescaled as the glyph
// does, then sized, rotated and moved), shaped by TextShaper and drawn
// through a GlyphAtlas over whatever was drawn before.
#ifndef QUORVEL_RENDER_LABELLAYER_H
#define QUORVEL_RENDER_LABELLAYER_H

#include "CommandLine.h"
#include "Scene.h"

#include <quorvel/GlGraphInputData.h>

#include <cstddef>
#include <ostream>

namespace qvl::render {

// Larger labels are left out: their glyphs would not fit an atlas page.
constexpr double MAX_LABEL_FONT_SIZE = 512;

struct LabelReport {
  std::size_t placed = 0;
  std::size_t leftOut = 0;
};

// Draws the labels of scene in the current context, whose framebuffer is
// options.width by options.height and shows scene as fitView frames it; the
// projection and model-view matrices are left as they were. With any label
// to draw (or options.font given), opens options.font or the default font;
// with any label, writes "qvl-render: labels: P placed, L left out" to report.
// Throws std::runtime_error when the font cannot be found or read.
LabelReport drawLabels(const Scene& scene, const GlGraphInputData& input,
                       const RenderOptions& options, std::ostream& report);

} // namespace qvl::render

#endif
