#define GL_GLEXT_PROTOTYPES
#include "Renderer.h"

#include "EdgeDrawing.h"
#include "LabelLayer.h"
#include "Progress.h"

#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace qvl::render {

namespace {

// Samples per pixel: smooth outlines at a cost llvmpipe bears well.
constexpr int SAMPLES = 4;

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

void setColor(const Color& c) {
  glColor4ub(c.getR(), c.getG(), c.getB(), c.getA());
}

// Sets the projection; returns how many pixels one scene unit covers.
double setUpView(const Scene& scene, const RenderOptions& options) {
  const ViewBox view = fitView(scene.extent, options.width, options.height);
  // The framebuffer holds colours premultiplied by their alpha, so that
  // translucent nodes over a translucent background composite right.
  const Color& b = options.background;
  const float alpha = b.getA() / 255.f;
  glClearColor(b.getR() / 255.f * alpha, b.getG() / 255.f * alpha, b.getB() / 255.f * alpha, alpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.left, view.right, view.bottom, view.top, -scene.depth, scene.depth);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return options.width / (view.right - view.left);
}

void setVertex(const std::array<double, 3>& p) {
  glVertex3d(p[0], p[1], p[2]);
}

// The edges beneath the nodes: segments in runs of one width, then the
// arrowheads.
void drawEdges(const EdgeDrawing& edges) {
  glLoadIdentity();
  for (std::size_t first = 0, last = 0; first < edges.lines.size(); first = last) {
    const float width = edges.lines[first].width;
    for (last = first; last < edges.lines.size() && edges.lines[last].width == width;)
      ++last;
    if (!(width > 0))
      continue;
    glLineWidth(width);
    glBegin(GL_LINES);
    for (std::size_t i = first; i < last; ++i) {
      setColor(edges.lines[i].color);
      setVertex(edges.lines[i].segment.from);
      setVertex(edges.lines[i].segment.to);
    }
    glEnd();
  }
  glBegin(GL_TRIANGLES);
  for (const EdgeArrowhead& head : edges.arrowheads) {
    setColor(head.color);
    setVertex(head.triangle.tip);
    setVertex(head.triangle.left);
    setVertex(head.triangle.right);
  }
  glEnd();
}

void drawNodes(const Graph& graph, GlGraphInputData& input, Glyph& glyph, double pixelsPerUnit) {
  LayoutProperty& layout = *input.getElementLayout();
  SizeProperty& size = *input.getElementSize();
  DoubleProperty& rotation = *input.getElementRotation();
  const std::vector<node>& nodes = graph.nodeList();
  Progress progress("drawing", nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const node n = nodes[i];
    const Coord& position = layout.getNodeValue(n);
    const Coord& scale = size.getNodeValue(n);
    glLoadIdentity();
    glTranslatef(position.x(), position.y(), position.z());
    glRotatef(static_cast<float>(rotation.getNodeValue(n)), 0, 0, 1);
    glScalef(scale.x(), scale.y(), scale.z());
    const float lod =
        static_cast<float>(std::max(std::fabs(scale.x()), std::fabs(scale.y())) * pixelsPerUnit);
    glyph.draw(n, lod);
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

PngImage renderScene(const Scene& scene, const RenderOptions& options) {
  GlOffscreenContext context(static_cast<unsigned int>(options.width),
                             static_cast<unsigned int>(options.height), SAMPLES);
  GlGraphInputData input(scene.graph.get());
  GlyphContext glyphContext(&input);
  const std::unique_ptr<Glyph> glyph = createGlyph(glyphContext);
  const double pixelsPerUnit = setUpView(scene, options);
  drawEdges(layOutEdges(input, scene.directed, pixelsPerUnit));
  drawNodes(*scene.graph, input, *glyph, pixelsPerUnit);
  drawLabels(scene, input, options, std::cerr);
  PngImage image = context.readImage();
  unpremultiply(image);
  return image;
}

} // namespace qvl::render
