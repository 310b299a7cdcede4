// SPDX-License-Identifier: Apache-2.0
// Drawing a scene offscreen, as the framework's viewer draws one frame:
// the clusters' boxes beneath everything, then edges as straight lines cut at the outlines of the
// nodes they join, with an arrowhead at the target when the scene is directed (EdgeDrawing.h), then
// every node with the glyph, under model-view = translate(layout) ·
// rotate(rotation about z) · scale(size), in the order of the graph's nodes.
// A picture full of lines has them scanned by the CPU into each tile beneath
// what OpenGL draws (LineLayer.h); one too full for lines, counted into a
// density layer (DensityLayer.h).
#ifndef QUORVEL_RENDER_RENDERER_H
#define QUORVEL_RENDER_RENDERER_H

#include "DensityLayer.h"
#include "DrawOptions.h"
#include "EdgeDrawing.h"
#include "NodePlacement.h"
#include "Scene.h"

#include <quorvel/GlGraphInputData.h>
#include <quorvel/Glyph.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qvl::render {

// The glyph every node is drawn with, taken from the plug-in registry.
inline const std::string GLYPH_NAME = "2D - Polygon";

// The picture is drawn in tiles at most DrawOptions::tileSide pixels a side,
// gathered into bands of whole rows of at most BAND_PIXELS pixels (and at
// least 16 rows): memory is bounded by one tile and one band, whatever the
// size.
constexpr std::size_t BAND_PIXELS = std::size_t(4) << 20;

// Takes the rows of the next band, top to bottom: rowCount rows of the
// band's width (the region's, or a listed tile's), 4 bytes a pixel, red, green, blue and alpha, the
// colours premultiplied by their alpha. The rows are valid during the call only.
using BandSink = std::function<void(const std::uint8_t* rows, unsigned rowCount)>;

// Draws the options.width by options.height picture of scene on
// options.background (or only its options.region, at the same scale) and
// hands it to sink band by band, from the top (with options.tiles, each
// listed tile as a band of its own, its width wide, in the list's order).
// Each tile is drawn with its own projection window over the picture: the
// edges, nodes and labels that meet it, in order. Throws std::runtime_error when no glyph named
// GLYPH_NAME is registered, qvl::GlContextError when no OpenGL context can be made. Exceptions from
// the graph, the glyph or the sink propagate. The same as TileDrawers(options).draw(scene, sink).
void renderScene(const Scene& scene, const DrawOptions& options, const BandSink& sink);

// What the tiles of options' picture of scene are culled by, in the
// picture's pixels, x to the right and y down (min the top left): the box of every cluster, node
// (its unit square turned any way, and its border), edge line and arrowhead, then of every placed
// label. A tile that none of them meets (edges touching count) holds only the background. Places
// the labels as the drawing does, opening their font (std::runtime_error when it cannot be read);
// needs no OpenGL context.
std::vector<PlaneBox> drawnBoxes(const Scene& scene, const DrawOptions& options);

// The threads that draw the tiles of pictures, each in an offscreen OpenGL
// context of its own, started before there is a scene so that making the
// contexts (and the driver's shaders) overlaps reading the input, and kept
// from one picture to the next (the levels of a pyramid), with what each
// context holds (shaders, textures). Tiles are drawn in order, those of up
// to BAND_SLOTS bands at once (of listed tiles, each a band:
// LISTED_TILE_SLOTS), and the sink takes each band on the thread that called
// draw while the next ones are drawn. Each tile draws only what its cell of
// the picture's grid of boxes holds and meets it. A scene with labels is
// drawn by one drawer alone (the glyph atlas lives in one context); the
// others let their contexts go until a picture needs them again.
// Memory: per drawer, one context of one tile; plus the bands in their slots.
class TileDrawers {
public:
  static constexpr unsigned MAX_DRAWERS = 4;
  static constexpr std::size_t BAND_SLOTS = 2;
  // Listed tiles are small and many: up to this many drawers, each with a
  // small context, and enough of them open that every drawer has one while
  // the sink takes another.
  static constexpr unsigned MAX_LISTED_DRAWERS = 16;
  static constexpr std::size_t LISTED_TILE_SLOTS = 4 * MAX_LISTED_DRAWERS;

  // How many drawers options' picture (or region) gets: one per core this
  // process may run on, at most MAX_DRAWERS (MAX_LISTED_DRAWERS for listed
  // tiles) and at most one per tile.
  static unsigned drawersFor(const DrawOptions& options);

  // Starts the drawers of options' picture, drawersFor(options) of them.
  // Failures to make a context are kept for draw() to throw.
  explicit TileDrawers(const DrawOptions& options);
  // Starts count drawers (at least one), their contexts as large as the
  // tiles of options' picture.
  TileDrawers(const DrawOptions& options, unsigned count);
  TileDrawers(const TileDrawers&) = delete;
  TileDrawers& operator=(const TileDrawers&) = delete;
  // Stops the drawers and waits for them to end.
  ~TileDrawers();

  // Draws scene, of the options given to the constructor, as renderScene
  // does.
  void draw(const Scene& scene, const BandSink& sink);
  // Draws the picture of scene that picture describes, as renderScene does,
  // with these drawers: its tiles no larger than the constructor's. After a
  // failure (thrown), the drawers draw the next picture anew.
  void draw(const Scene& scene, const DrawOptions& picture, const BandSink& sink);

private:
  struct Shared;
  std::unique_ptr<Shared> shared;
};

// The steps of a frame, shared with the vector output (a current OpenGL
// context is needed for every one but createGlyph).

// A glyph named GLYPH_NAME from the registry, drawing from context's input
// data; throws std::runtime_error when there is none or it is no glyph.
std::unique_ptr<Glyph> createGlyph(GlyphContext& context);
// Sets the projection that fits scene into the image, and the model-view to
// the identity; returns how many pixels one scene unit covers.
double setProjection(const Scene& scene, const DrawOptions& options);
// Sets the model-view to placement's transform steps (translate · rotate ·
// scale), which map the glyph's square onto the node as placement.toScene does.
void loadPlacement(const NodePlacement& placement);
// Draws node n with glyph under the model-view of its NodePlacement, its
// level of detail its larger side in pixels.
void drawNode(GlGraphInputData& input, Glyph& glyph, node n, double pixelsPerUnit);

// The density layer of scene's picture, when options ask for one (AUTO:
// when its lines would cover it DENSITY_INK_RATIO times over, which it says
// on standard error), counted from edges and from every node drawnAsPoint;
// at scale times the picture's size (its pixels' size over the picture's).
std::optional<DensityPicture> densityLayer(const Scene& scene, const GlGraphInputData& input,
                                           const EdgeDrawing& edges, const DrawOptions& options,
                                           double scale = 1);
// Whether node n is drawn smaller than 2 pixels, and so as a point of its
// colour (in a density picture, as ink) rather than by the glyph.
bool drawnAsPoint(const GlGraphInputData& input, node n, double pixelsPerUnit);
// Whether head is drawn over a density layer, as a node is: when it is at
// least 2 pixels long and the node it points at is drawn by the glyph (an
// arrowhead at a point would hide it, and in a density picture its many kin
// would bury the layer). The others are ink of the layer, as their lines.
bool drawnOverDensity(const GlGraphInputData& input, const EdgeArrowhead& head,
                      double pixelsPerUnit);

} // namespace qvl::render

#endif
