// SPDX-License-Identifier: Apache-2.0
// The baseline of the polygon benchmarks: an outline filled by a kept GLU
// tessellator drawing in immediate mode from its callbacks, then outlined as a
// line loop, with no graph, property or entity in between.
//
// One drawer per thread and OpenGL context; a context must be current for
// draw.
#ifndef QUORVEL_BENCH_GLUPOLYGONDRAWER_H
#define QUORVEL_BENCH_GLUPOLYGONDRAWER_H

#include <quorvel/Color.h>
#include <quorvel/Coord.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

class GluPolygonDrawer {
public:
  GluPolygonDrawer(qvl::Color fill, qvl::Color border) : fill(fill), border(border) {
    using Callback = void(GLAPIENTRY*)();
    gluTessCallback(tessellator, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&glBegin));
    gluTessCallback(tessellator, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&glVertex3dv));
    gluTessCallback(tessellator, GLU_TESS_END, reinterpret_cast<Callback>(&glEnd));
    gluTessCallback(tessellator, GLU_TESS_COMBINE, reinterpret_cast<Callback>(&combine));
    gluTessNormal(tessellator, 0, 0, 1);
  }
  GluPolygonDrawer(const GluPolygonDrawer&) = delete;
  GluPolygonDrawer& operator=(const GluPolygonDrawer&) = delete;
  ~GluPolygonDrawer() { gluDeleteTess(tessellator); }

  // Fills and outlines points in the current model-view.
  void draw(const qvl::CoordList& points) {
    input.resize(3 * points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      input[3 * i] = points[i].x();
      input[3 * i + 1] = points[i].y();
      input[3 * i + 2] = points[i].z();
    }
    glColor4ub(fill.getR(), fill.getG(), fill.getB(), fill.getA());
    gluTessBeginPolygon(tessellator, nullptr);
    gluTessBeginContour(tessellator);
    for (size_t i = 0; i < points.size(); ++i)
      gluTessVertex(tessellator, &input[3 * i], &input[3 * i]);
    gluTessEndContour(tessellator);
    gluTessEndPolygon(tessellator);
    glColor4ub(border.getR(), border.getG(), border.getB(), border.getA());
    glLineWidth(1);
    glBegin(GL_LINE_LOOP);
    for (const qvl::Coord& p : points)
      glVertex3f(p.x(), p.y(), p.z());
    glEnd();
  }

private:
  // Crossing points of self-crossing outlines, from a small ring: GLU uses
  // each only until the polygon ends.
  static void GLAPIENTRY combine(GLdouble coords[3], void* [4], GLfloat[4], void** result) {
    static thread_local double made[64][3];
    static thread_local int next = 0;
    double* slot = made[next++ % 64];
    std::copy(coords, coords + 3, slot);
    *result = slot;
  }

  GLUtesselator* tessellator = gluNewTess();
  std::vector<double> input;
  qvl::Color fill;
  qvl::Color border;
};

#endif
