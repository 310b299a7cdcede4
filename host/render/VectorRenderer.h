// SPDX-License-Identifier: Apache-2.0
// Drawing a scene into a VectorWriter: the frame renderScene draws into
// pixels, with the same view, edges and node order, every node drawn by the
// glyph through the rendering library's entity and recorded with a
// qvl::GlDrawRecorder instead of rasterised. The glyph does not know which
// output is made.
#ifndef QUORVEL_RENDER_VECTORRENDERER_H
#define QUORVEL_RENDER_VECTORRENDERER_H

#include "CommandLine.h"
#include "Scene.h"
#include "VectorWriter.h"

namespace qvl::render {

// Draws scene into writer (edges, then one node group per node in the
// graph's order, then the labels LabelLayer places, as text) and finishes
// it; reports the labels as the PNG does. Makes a 1 x 1 offscreen OpenGL context for
// the glyph's matrix calls; throws qvl::GlContextError when none can be
// made, std::runtime_error when no glyph is registered, and what the writer
// or the glyph throws.
void renderVector(const Scene& scene, const RenderOptions& options, VectorWriter& writer);

} // namespace qvl::render

#endif
