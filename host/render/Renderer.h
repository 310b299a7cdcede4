// Drawing a scene offscreen, as the framework's viewer draws one frame:
// edges as straight lines cut at the outlines of the nodes they join, with an
// arrowhead at the target when the scene is directed (EdgeDrawing.h), then
// every node with the glyph, under model-view = translate(layout) ·
// rotate(rotation about z) · scale(size), in the order of the graph's nodes.
#ifndef QUORVEL_RENDER_RENDERER_H
#define QUORVEL_RENDER_RENDERER_H

#include "CommandLine.h"
#include "Scene.h"

#include <quorvel/Glyph.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/PngImage.h>

#include <memory>
#include <string>

namespace qvl::render {

// The glyph every node is drawn with, taken from the plug-in registry.
inline const std::string GLYPH_NAME = "2D - Polygon";

// Renders scene into an options.width by options.height image on
// options.background. Throws std::runtime_error when no glyph named
// GLYPH_NAME is registered, qvl::GlContextError when no OpenGL context can be
// made. Exceptions from the graph or the glyph propagate.
PngImage renderScene(const Scene& scene, const RenderOptions& options);

// The steps of a frame, shared with the vector output (a current OpenGL
// context is needed for every one but createGlyph).

// A glyph named GLYPH_NAME from the registry, drawing from context's input
// data; throws std::runtime_error when there is none or it is no glyph.
std::unique_ptr<Glyph> createGlyph(GlyphContext& context);
// Sets the projection that fits scene into the image, and the model-view to
// the identity; returns how many pixels one scene unit covers.
double setProjection(const Scene& scene, const RenderOptions& options);
// Draws node n with glyph under its model-view (translate · rotate · scale),
// its level of detail its larger side in pixels.
void drawNode(GlGraphInputData& input, Glyph& glyph, node n, double pixelsPerUnit);

} // namespace qvl::render

#endif
