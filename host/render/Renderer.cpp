#define GL_GLEXT_PROTOTYPES
#include "Renderer.h"

#include "EdgeDrawing.h"
#include "Progress.h"

#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace qvl::render {

namespace {

// Clears the framebuffer and sets the projection; returns how many pixels
// one scene unit covers.
double setUpView(const Scene& scene, const RenderOptions& options) {
  // The framebuffer holds colours premultiplied by their alpha, so that
  // translucent nodes over a translucent background composite right.
  const Color& b = options.background;
  const float alpha = b.getA() / 255.f;
  glClearColor(b.getR() / 255.f * alpha, b.getG() / 255.f * alpha, b.getB() / 255.f * alpha, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  return setProjection(scene, options);
}

Coord asCoord(const std::array<double, 3>& p) {
  return Coord(float(p[0]), float(p[1]), float(p[2]));
}

// The edges beneath the nodes: each segment, then the arrowheads over them.
void drawEdges(const EdgeDrawing& edges) {
  GlDrawBatch& batch = GlDrawBatch::current();
  glLoadIdentity();
  batch.loadModelView();
  for (const EdgeLine& line : edges.lines) {
    const Coord ends[2] = {asCoord(line.segment.from), asCoord(line.segment.to)};
    batch.addPolyline(&ends[0][0], 2, false, line.color, line.width);
  }
  for (const EdgeArrowhead& head : edges.arrowheads) {
    const Coord corners[3] = {asCoord(head.triangle.tip), asCoord(head.triangle.left),
                              asCoord(head.triangle.right)};
    batch.addTriangles(&corners[0][0], 3, nullptr, 0, head.color);
  }
}

void drawNodes(const Graph& graph, GlGraphInputData& input, Glyph& glyph, double pixelsPerUnit) {
  const std::vector<node>& nodes = graph.nodeList();
  Progress progress("drawing", nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    drawNode(input, glyph, nodes[i], pixelsPerUnit);
    progress.update(i + 1);
  }
}

// The image's colours divided by their alpha, as PNG stores them.
void unpremultiply(PngImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned int alpha = image.pixels[i + 3];
    if (alpha == 0 || alpha == 255)
      continue;
    for (std::size_t c = i; c < i + 3; ++c)
      image.pixels[c] =
          static_cast<uint8_t>(std::min(255u, (image.pixels[c] * 255u + alpha / 2) / alpha));
  }
}

} // namespace

std::unique_ptr<Glyph> createGlyph(GlyphContext& context) {
  std::unique_ptr<Plugin> plugin(PluginLister::getPluginObject(GLYPH_NAME, &context));
  if (plugin == nullptr)
    throw std::runtime_error("no plug-in named \"" + GLYPH_NAME + "\" is registered");
  auto* glyph = dynamic_cast<Glyph*>(plugin.get());
  if (glyph == nullptr)
    throw std::runtime_error("the plug-in \"" + GLYPH_NAME + "\" is not a glyph");
  plugin.release();
  return std::unique_ptr<Glyph>(glyph);
}

double setProjection(const Scene& scene, const RenderOptions& options) {
  const ViewBox view = fitView(scene.extent, options.width, options.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.left, view.right, view.bottom, view.top, -scene.depth, scene.depth);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return options.width / (view.right - view.left);
}

void drawNode(GlGraphInputData& input, Glyph& glyph, node n, double pixelsPerUnit) {
  const Coord& position = input.getElementLayout()->getNodeValue(n);
  const Coord& scale = input.getElementSize()->getNodeValue(n);
  glLoadIdentity();
  glTranslatef(position.x(), position.y(), position.z());
  glRotatef(static_cast<float>(input.getElementRotation()->getNodeValue(n)), 0, 0, 1);
  glScalef(scale.x(), scale.y(), scale.z());
  const float lod =
      static_cast<float>(std::max(std::fabs(scale.x()), std::fabs(scale.y())) * pixelsPerUnit);
  glyph.draw(n, lod);
}

PngImage renderScene(const Scene& scene, const RenderOptions& options) {
  GlOffscreenContext context(static_cast<unsigned int>(options.width),
                             static_cast<unsigned int>(options.height));
  GlGraphInputData input(scene.graph.get());
  GlyphContext glyphContext(&input);
  const std::unique_ptr<Glyph> glyph = createGlyph(glyphContext);
  const double pixelsPerUnit = setUpView(scene, options);
  drawEdges(layOutEdges(input, scene.directed, pixelsPerUnit));
  drawNodes(*scene.graph, input, *glyph, pixelsPerUnit);
  PngImage image = context.readImage();
  unpremultiply(image);
  return image;
}

} // namespace qvl::render
