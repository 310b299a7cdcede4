// SPDX-License-Identifier: Apache-2.0
// qvl::GlComplexPolygon: a filled, outlined and optionally textured polygon,
// drawn with OpenGL in the current model-view.
//
// The outline is the closed chain of the given points; its shape is taken
// from x and y (drawing is flat). A simple outline, convex or concave, holes
// bridged in included, is split into triangles here, exactly, in
// O(n log n); any other (self-crossing, or with a turn too close to straight
// to decide) goes through the GLU tessellator with the odd winding rule (a
// region covered an odd number of times is inside), within a budget past
// which the outline is drawn unfilled (see PolygonTriangulation.h). The
// entity owns copies of everything it is given.
//
// draw() does not call OpenGL to draw: it appends the fill's triangles and
// the outline, anti-aliased, to the calling thread's qvl::GlDrawBatch (an
// untextured convex outline as one polygon, fill and border in one), which
// draws them, after whatever was appended before, at its next flush (see
// GlDrawBatch.h for when that happens). Where no opaque border a pixel wide
// or more covers the fill's edge, the fill's edge is anti-aliased too (half
// a pixel outward; an outline that crosses itself keeps a plain edge). The
// triangulation of the last outline drawn on a thread is kept, so a run of
// nodes sharing a shape splits it once. Depth testing is the caller's to
// set; blending is on while the batch draws.
#ifndef QUORVEL_GLCOMPLEXPOLYGON_H
#define QUORVEL_GLCOMPLEXPOLYGON_H

#include "GlSimpleEntity.h"
#include <quorvel/Color.h>
#include <quorvel/Coord.h>
#include <quorvel/Export.h>

#include <functional>
#include <string>
#include <vector>

namespace qvl {

class GlDrawBatch;
namespace detail {
struct OutlineWork;
} // namespace detail

class QVL_OGL_API GlComplexPolygon : public GlSimpleEntity {
public:
  // coords: the outline, not closed (the last point joins the first); an
  // empty list, or one of fewer than 3 points, draws nothing. fillColor paints
  // the inside, outlineColor the outline. polygonEdgesType 0 means straight
  // edges, the only kind drawn; other values are kept and drawn straight.
  // textureName is the path of a PNG image laid over the outline's bounding
  // box, modulated by the fill colour; "" for none.
  GlComplexPolygon(const std::vector<Coord>& coords, Color fillColor, Color outlineColor,
                   int polygonEdgesType = 0, const std::string& textureName = "");
  ~GlComplexPolygon() override;

  // The outline's width in pixels (1 unless set), centred on the outline;
  // 0, negative, infinite or not a number draws no outline.
  void setOutlineSize(double size);

  // Fills, textures and outlines the polygon in the current model-view, by
  // appending it to GlDrawBatch::current(); the camera is not used and may
  // be null. Draws nothing when a coordinate is not finite. Reads the
  // model-view matrix (and the texture cache) and changes no OpenGL state.
  void draw(float lod, Camera* camera) override;

  const std::vector<Coord>& getPoints() const { return points; }
  Color getFillColor() const { return fillColor; }
  Color getOutlineColor() const { return outlineColor; }
  int getPolygonEdgesType() const { return polygonEdgesType; }
  const std::string& getTextureName() const { return textureName; }
  double getOutlineSize() const { return outlineSize; }

  // Called with the entity at the start of every draw, on the drawing
  // thread, while set; for tests and tools that watch what is drawn. An empty
  // function removes it. Not to be changed while another thread draws.
  using DrawObserver = std::function<void(const GlComplexPolygon&)>;
  static void setDrawObserver(DrawObserver observer);

private:
  // Returns the texture the fill was drawn with (0: none).
  unsigned int drawFill(GlDrawBatch& batch, detail::OutlineWork& work) const;
  void drawFillEdge(GlDrawBatch& batch, detail::OutlineWork& work, unsigned int texture) const;
  void drawOutline(GlDrawBatch& batch, detail::OutlineWork& work) const;
  // Texture coordinates of count vertices, packed (x, y, z) triples.
  void mapTexture(const float* vertices, size_t count, std::vector<float>& texCoords) const;

  std::vector<Coord> points;
  Color fillColor;
  Color outlineColor;
  int polygonEdgesType;
  std::string textureName;
  double outlineSize = 1;
  bool finite = true; // every coordinate is a finite number
};

} // namespace qvl

#endif
