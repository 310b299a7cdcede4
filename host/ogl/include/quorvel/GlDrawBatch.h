// SPDX-License-Identifier: Apache-2.0
// qvl::GlDrawBatch: where the rendering library gathers what its entities
// draw, to hand it to OpenGL in few calls from vertex buffers.
//
// Entities append filled triangles (optionally textured) and lines of a width
// in pixels; the batch applies the current model-view to their points on the
// CPU and keeps flat eye-space points (z is dropped: drawing is flat, with
// depth testing off). Lines become triangles too: a band half a pixel wider
// than the line on each side, two triangles a segment, whose pixels a shader
// covers by how much of each the line overlaps. That is their anti-aliasing;
// it blends (flush turns the usual blending on when the caller left it off).
// Fills are single-sampled; their edges are smoothed by a band of the same
// kind half a pixel wide along their outside (addFillEdge), where no opaque
// border covers them. A convex polygon comes as one triangle a side whose
// pixels the shader splits between border and fill from their distances to
// the sides, both anti-aliased. Everything is
// drawn in the order it was appended (painter's order): one draw call per
// run of triangles sharing a texture.
//
// For the renderer's edges (and anything else drawn flat): addPolyline for
// lines with their own colour and width in pixels, addTriangles for filled
// shapes such as arrowheads, after loadModelView().
//
// What is appended reaches the framebuffer at flush(): into the framebuffer
// bound then, under the projection of then, with the model-view ignored.
// flush() is called explicitly (a host does so at the end of a frame, and
// before OpenGL calls of its own that must come after, such as a clear), by
// the batch itself when it holds more than CAPACITY vertices, and by
// GlOffscreenContext before it reads pixels back or makes another context
// current. Line widths are turned into eye units with the projection and
// viewport in force at the first append after a flush, so a host changes
// either only with the batch empty.
//
// Each thread has one batch, current(); it holds no OpenGL object between
// flushes, so contexts may come and go under it; the shader program it draws
// with is made once per context and kept until the context's owner calls
// releaseCurrentContext(). Not thread-safe: a batch is used by its own
// thread only.
#ifndef QUORVEL_GLDRAWBATCH_H
#define QUORVEL_GLDRAWBATCH_H

#include <quorvel/Color.h>
#include <quorvel/Coord.h>
#include <quorvel/Export.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl {

class QVL_OGL_API GlDrawBatch {
public:
  // Beyond this many vertices held, an append flushes first. The driver
  // holds the triangle set-up of up to IN_FLIGHT + 1 flushes per context,
  // a few MB each on llvmpipe at this size.
  static constexpr size_t CAPACITY = 1 << 14;
  // At most this many flushes are queued in the driver, not yet drawn; a
  // flush beyond them waits for the oldest.
  static constexpr size_t IN_FLIGHT = 2;

  // The calling thread's batch.
  static GlDrawBatch& current();

  // Reads the current model-view matrix: the transform of every point
  // appended until the next call. One OpenGL query.
  void loadModelView();

  // Points are (x, y, z) float triples, as qvl::Coord lays them out; z is
  // ignored.
  //
  // Triangles filled with color, indices[3k], indices[3k + 1] and
  // indices[3k + 2] into points (each below pointCount) for each k, or
  // consecutive triples of points when indices is null; a last incomplete
  // triple is ignored. texture 0 fills with the colour alone; another OpenGL
  // texture name of the current context is modulated by the colour,
  // texCoords giving two floats per point.
  void addTriangles(const float* points, size_t pointCount, const uint32_t* indices,
                    size_t indexCount, Color color, unsigned int texture = 0,
                    const float* texCoords = nullptr);

  // The line through count points in order, and back to the first when
  // closed, width pixels wide, mitred at its corners (a mitre at most
  // MITER_LIMIT half-widths long) and cut square at the ends of an open one.
  // Repeated consecutive points count once. Fewer than 2 distinct points, a
  // point that is not finite once transformed, or a width that is not a
  // positive finite number draw nothing.
  void addPolyline(const float* points, size_t count, bool closed, Color color, float width);
  static constexpr float MITER_LIMIT = 4;

  // The anti-aliased edge of a fill drawn just before (its triangles cover
  // the pixels whose centres lie inside): a band along the line through
  // count points in order, and back to the first when closed, from the line
  // out to half a pixel beyond it on the fill's outside, in color, covering
  // a pixel by how far its centre lies inside the band's far side (half at
  // the line, none at the far side). The fill lies on the left of the line's
  // direction in the points' own coordinates when insideLeft (a
  // counter-clockwise outline's inside), else on its right, whatever the
  // model-view. With a texture and texCoords (two floats per point), the
  // band is textured as addTriangles textures a fill. Repeats, points that
  // are not finite and lines of fewer than 2 distinct points as in
  // addPolyline; a clear colour draws nothing.
  void addFillEdge(const float* points, size_t count, bool closed, bool insideLeft, Color color,
                   unsigned int texture = 0, const float* texCoords = nullptr);

  // A convex polygon filled with fill and bordered with outline, width
  // pixels wide and centred on its sides (a width that is not a positive
  // finite number: no border, the fill's own edge anti-aliased), mitred, in
  // one triangle per side. Returns false, appending nothing, when the
  // outline is not strictly convex once transformed (repeated points count
  // once) or a point is not finite: the caller then draws it as triangles
  // and a polyline.
  bool addConvexPolygon(const float* points, size_t count, Color fill, Color outline, float width);

  // Draws everything held, in order, then forgets it. Without a current
  // OpenGL context, only forgets it. Leaves the OpenGL state as it found it.
  void flush();
  // Forgets everything held, drawing nothing.
  void discard();
  // The shader program the batch draws with in the current context, made on
  // first use (0 when it cannot be made), for hosts and benchmarks that draw
  // vertices like the batch's themselves: uniforms "textured" (bool) and
  // "image" (the texture unit), attributes as Vertex says.
  static unsigned int program();
  // Deletes the current context's shader program; a context's owner calls it
  // while the context is still current, before destroying it.
  static void releaseCurrentContext();
  bool empty() const { return indices.empty(); }

  // What a flush would draw, for tests and benchmarks: every vertex, and
  // every triangle as three indices into them.
  // Colours have red in the lowest byte. place is what the batch's program
  // makes of the colours (see GlDrawBatch.cpp): texture coordinates, or
  // distances in pixels and a reach.
  struct Vertex {
    float x, y;
    uint32_t over;  // a line's or a border's colour, as the conventional colour
    uint32_t under; // a fill's colour, as the generic attribute UNDER_ATTRIBUTE
    float place[4]; // as the texture coordinates of unit 0
  };
  static constexpr unsigned int UNDER_ATTRIBUTE = 7;
  // Points OpenGL's vertex arrays (and the attribute UNDER_ATTRIBUTE) at the
  // fields of Vertex in the bound GL_ARRAY_BUFFER and enables them (on), or
  // disables them all.
  static void setVertexArrays(bool on);
  const std::vector<Vertex>& heldVertices() const { return vertices; }
  const std::vector<uint32_t>& heldIndices() const { return indices; }

private:
  GlDrawBatch() = default;

  // Makes room for vertexCount more vertices (flushing when full) and starts
  // a run of texture; returns the index of the first new vertex.
  uint32_t reserve(size_t vertexCount, unsigned int texture);
  void readPixelScale();
  void bound();
  // Puts the line's points, transformed to pixels with repeats dropped, in
  // scratch and their mitres in mitres (see GlDrawBatch.cpp); kept, when
  // given, gets the index of each point kept. False when fewer than 2
  // distinct points are left or one is not finite.
  bool linePixels(const float* points, size_t count, bool closed, std::vector<uint32_t>* kept);
  // The triangles of a band of n vertex pairs from base on, one pair a point.
  void addBandIndices(uint32_t base, size_t n, bool closed);
  // Puts the vertices of the convex polygon through count points, placed by
  // the model-view without its translation, in convex.vertices (colours
  // left 0), when the points make one; see addConvexPolygon.
  bool shapeConvexPolygon(const float* points, size_t count, float reach);

  // Asserts what flush relies on: the runs start at index 0, in order, so
  // that each draws the indices up to the next one's start and no two
  // overlap; the indices make whole triangles; every index names a vertex
  // held. Costs O(indices) in builds with assertions, nothing without.
  void assertRanges() const;

  // From firstIndex up to the next run's firstIndex (the last up to the
  // end), the triangles drawn with texture.
  struct Run {
    unsigned int texture;
    size_t firstIndex;
  };
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Run> runs;
  // Model-view as 2D affine: x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5].
  float modelView[6] = {1, 0, 0, 1, 0, 0};
  // Pixels per eye unit along x and y, read with the first append after a flush.
  float pixelScale[2] = {1, 1};
  bool scaleKnown = false;
  std::vector<std::array<float, 2>> scratch;        // a line's points in pixels
  std::vector<std::array<float, 2>> mitres;         // and the mitre at each
  std::vector<uint32_t> keptPoints;                 // and where each came from
  std::vector<std::array<float, 2>> normals, outer; // a convex polygon's
  // The last polygon addConvexPolygon took or refused, and what it made of
  // it: nodes that share an outline, a size and a turn differ only in where
  // they lie, so the next such call only moves the vertices.
  struct ConvexShape {
    std::vector<float> points;                      // as given
    float linear[4] = {}, scale[2] = {}, reach = 0; // the model-view's linear part, pixelScale
    bool convex = false;
    std::vector<Vertex> vertices;
  } convex;
  std::vector<void*> fences;    // of the last flushes, oldest first
  void* fenceContext = nullptr; // the EGL context they belong to
};

} // namespace qvl

#endif
