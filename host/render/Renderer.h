// Drawing a scene offscreen, as the framework's viewer draws one frame:
// edges as straight lines cut at the outlines of the nodes they join, with an
// arrowhead at the target when the scene is directed (EdgeDrawing.h), then
// every node with the glyph, under model-view = translate(layout) ·
// rotate(rotation about z) · scale(size), in the order of the graph's nodes.
#ifndef QUORVEL_RENDER_RENDERER_H
#define QUORVEL_RENDER_RENDERER_H

#include "CommandLine.h"
#include "Scene.h"

#include <quorvel/PngImage.h>

#include <string>

namespace qvl::render {

// The glyph every node is drawn with, taken from the plug-in registry.
inline const std::string GLYPH_NAME = "2D - Polygon";

// Renders scene into an options.width by options.height image on
// options.background. Throws std::runtime_error when no glyph named
// GLYPH_NAME is registered, qvl::GlContextError when no OpenGL context can be
// made. Exceptions from the graph or the glyph propagate.
PngImage renderScene(const Scene& scene, const RenderOptions& options);

} // namespace qvl::render

#endif
