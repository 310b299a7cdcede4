// SPDX-License-Identifier: Apache-2.0
// The labels of a frame: every cluster's label where its cluster puts it
// (Scene::clusters), then every node's "viewLabel" in its
// "viewLabelColor" (without one, black or white, whichever contrasts more
// with what lies under the label) at "viewFontSize" pixels, in a halo as
// DrawOptions::labelHalo says, placed by placeLabels around the node's
// outline as drawn ("viewCoords" rescaled as the glyph does, then sized,
// rotated and moved), shaped by TextShaper and drawn through a GlyphAtlas
// over whatever the tile holds. The parts of a GeoJSON feature
// (Scene::features) carry one label, on the largest part. Once the nodes'
// labels are placed, each edge's "viewLabel" goes at the middle of the edge
// as drawn (the picture's own EdgeDrawing), or beside it (a loop's beyond
// it), nearer its own edge than the others of its fan where it can, under
// the same rule: no label over another, nor over a node (LabelMode::INSIDE
// leaves them out).
//
// Placement is done once for the whole picture, in its pixels; each tile
// then draws the placed labels that meet it, so labels cross tile seams
// whole. The layer must be destroyed while the context it drew in is
// current (its atlas holds textures there).
#ifndef QUORVEL_RENDER_LABELLAYER_H
#define QUORVEL_RENDER_LABELLAYER_H

#include "DrawOptions.h"
#include "EdgeDrawing.h"
#include "GlyphAtlas.h"
#include "LabelPlacement.h"
#include "Scene.h"
#include "TextShaper.h"

#include <quorvel/GlGraphInputData.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// Larger labels are left out: their glyphs might not fit an atlas page.
constexpr double MAX_LABEL_FONT_SIZE = 512;

// An automatic halo takes the colour under its label when the label
// contrasts with it at least this much, else black or white.
constexpr double MIN_HALO_CONTRAST = 3;

class LabelLayer {
public:
  // Shapes and places the labels of scene in the options.width by
  // options.height picture that fitView frames. With any label to draw (or
  // options.font given), opens options.font or the default font; throws
  // std::runtime_error when it cannot be found or read. Cost: a shaping and
  // a pole search per labelled node. edges is scene's edges as the picture
  // draws them (layOutEdges at its pixels per unit); the edges' labels are
  // placed along them.
  LabelLayer(const Scene& scene, const GlGraphInputData& input, const DrawOptions& options,
             const EdgeDrawing& edges);
  LabelLayer(const LabelLayer&) = delete;
  LabelLayer& operator=(const LabelLayer&) = delete;
  ~LabelLayer();

  // Draws the placed labels that meet the tile of the picture whose top
  // left pixel is (x, y), counted from the picture's top left, into the
  // current viewport (width by height). Leaves the matrices as they were.
  void draw(int x, int y, int width, int height);

  // With any labelled node or edge, writes "qvl-render: labels: P placed, L left out",
  // saying how many of L were left out for a font size past MAX_LABEL_FONT_SIZE.
  void report(std::ostream& out) const;

  // A placed label, for outputs that keep text as text: its UTF-8 text, its
  // shaped run and the run's origin on the baseline, in the picture's pixels
  // from its top left (y down). Borrowed from the layer.
  struct PlacedLabel {
    std::string_view text;
    const ShapedText& run;
    double x, y;
    double pixelSize;
    Color color;
    std::optional<Color> halo;   // drawn LABEL_HALO_RADIUS pixels around the glyphs
    std::string_view fontFile;   // the font the run is shaped in
    std::string_view fontFamily; // and its family name
  };
  // Every placed label, in drawing order.
  std::vector<PlacedLabel> placedLabels() const;
  // The box of every placed label, in drawing order, in the picture's pixels
  // with y up (as draw() culls by them: a tile a box does not overlap gets
  // nothing of its label).
  std::vector<PlaneBox> placedBoxes() const;
  // The labels' default font: its file, and its family name (empty with no
  // font open). A node's "viewFont" (a font file; "": none) or a cluster's
  // font (Scene::clusterFonts) names its label's own; one that cannot be
  // read as a font is the default font.
  const std::string& fontFile() const { return fontPath; }
  std::string fontFamily() const;

  // The nodes' labels placed; and whether any label, a cluster's too, is drawn.
  std::size_t placed() const { return placedCount; }
  bool drawsAny() const { return !labels.empty(); }
  std::size_t leftOut() const { return leftOutCount; }

private:
  // A font the labels are shaped in, with its file's path.
  struct Font {
    std::string file;
    std::unique_ptr<TextShaper> shaper;
  };

  struct Label {
    std::string source; // the label's UTF-8 text
    ShapedText text;
    PlaneBox box;
    double pixelSize;
    Color color;
    std::optional<Color> halo;
    const Font* font = nullptr;
  };

  // Shapes and places the labels of edges (indices into the graph's edge
  // list) along their lines in drawing, in space, after the nodes';
  // background lies under them.
  void placeEdgeLabels(const Scene& scene, const GlGraphInputData& input,
                       const DrawOptions& options, const EdgeDrawing& drawing,
                       const std::vector<std::size_t>& edges, LabelSpace& space,
                       const Color& background);

  // The font of file ("": the default), opened at its first use; the
  // default font when it cannot be read as one.
  const Font& fontOf(const std::string& file);

  // Sets label's colour (unless given) and halo for what lies under it.
  static void colorLabel(Label& label, const Color& under, bool colorGiven, const LabelHalo& halo);

  int pictureHeight;
  std::string fontPath;
  Font defaultFont;
  std::map<std::string, Font> fonts; // the others, by file
  std::optional<GlyphAtlas> atlas;   // made at the first draw, with a context current
  std::vector<Label> labels;
  std::size_t placedCount = 0;
  std::size_t leftOutCount = 0;
  std::size_t oversizedCount = 0; // of leftOutCount, those past MAX_LABEL_FONT_SIZE
};

// Draws atlas's queued quads with the window left..right by bottom..top, in
// pixels, as the projection; the projection and model-view are restored after.
void drawInPixelWindow(GlyphAtlas& atlas, double left, double right, double bottom, double top);

} // namespace qvl::render

#endif
