// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlDrawRecorder.h>

#include <GL/gl.h>

namespace qvl {

namespace {

// Hands polygons, with the matrices in force, to whichever recorder the calling thread has
// installed. A Scope swaps the thread-local pointer and its destructor puts the earlier one back,
// so scopes nest and must end in reverse order, on the thread that began them.
GlDrawRecorder*& installed() {
  thread_local GlDrawRecorder* recorder = nullptr;
  return recorder;
}

} // namespace

GlDrawRecorder::~GlDrawRecorder() = default;

void GlDrawRecorder::record(const std::vector<Coord>& points, Color fillColor, Color outlineColor,
                            double outlineSize, const std::string& textureName) {
  GlPolygonRecord record{points, fillColor, outlineColor, outlineSize, textureName, {}, {}};
  // Read at the time of the call, so the context must be current and its matrices already set.
  glGetFloatv(GL_MODELVIEW_MATRIX, record.modelView.data());
  glGetFloatv(GL_PROJECTION_MATRIX, record.projection.data());
  recordPolygon(record);
}

GlDrawRecorder* GlDrawRecorder::current() {
  return installed();
}

GlDrawRecorder::Scope::Scope(GlDrawRecorder* recorder) : previous(installed()) {
  installed() = recorder;
}

GlDrawRecorder::Scope::~Scope() {
  installed() = previous;
}

} // namespace qvl
