// SPDX-License-Identifier: Apache-2.0
// qvl::GlDrawRecorder: receives what the rendering library's entities draw,
// in place of OpenGL, for hosts that write the picture in another form (a
// vector file) through the same drawing code.
//
// A recorder is installed per thread. While one is installed on a thread,
// every qvl::GlComplexPolygon::draw there that would draw something hands the
// recorder one GlPolygonRecord and makes no OpenGL drawing call; it still
// reads the current model-view and projection matrices, so an OpenGL context
// must be current (a 1 x 1 offscreen context will do). A record borrows the
// entity's data: it is valid for the duration of the call only. The library
// never owns a recorder.
#ifndef QUORVEL_GLDRAWRECORDER_H
#define QUORVEL_GLDRAWRECORDER_H

#include <quorvel/Color.h>
#include <quorvel/Coord.h>
#include <quorvel/Export.h>

#include <array>
#include <string>
#include <vector>

namespace qvl {

// One polygon as the entity would draw it: the inside of points filled with
// fillColor by the odd rule (a region covered an odd number of times is
// inside), the texture, when named, laid over the points' bounding box
// (upright, its top row along the largest y) and modulated by fillColor, then
// the closed outline stroked outlineSize pixels wide in outlineColor (no
// outline unless outlineSize > 0). Every coordinate is finite and there are
// at least 3 points.
struct GlPolygonRecord {
  const std::vector<Coord>& points; // as given to the entity, not closed
  Color fillColor;
  Color outlineColor;
  double outlineSize;
  const std::string& textureName; // "" for none
  // The matrices current at the draw, column-major as glGetFloatv gives them:
  // a point p lands at projection · modelView · (p, 1) in clip coordinates.
  std::array<float, 16> modelView;
  std::array<float, 16> projection;
};

class QVL_OGL_API GlDrawRecorder {
public:
  virtual ~GlDrawRecorder();

  // Called on the drawing thread, once per entity draw that draws something.
  // An exception thrown here propagates out of the entity's draw.
  virtual void recordPolygon(const GlPolygonRecord& record) = 0;

  // Hands recordPolygon the record of a polygon drawn now, with the current
  // model-view and projection matrices (two OpenGL queries). What the
  // complex-polygon entity calls in place of drawing.
  void record(const std::vector<Coord>& points, Color fillColor, Color outlineColor,
              double outlineSize, const std::string& textureName);

  // The recorder installed on the calling thread, or null.
  static GlDrawRecorder* current();

  // Installs recorder (null: none) on the calling thread for the scope's
  // life, and puts back the one installed before when it ends.
  class QVL_OGL_API Scope {
  public:
    explicit Scope(GlDrawRecorder* recorder);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

  private:
    GlDrawRecorder* previous;
  };
};

} // namespace qvl

#endif
