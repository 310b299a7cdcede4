#include <quorvel/GlDrawRecorder.h>

namespace qvl {

namespace {

GlDrawRecorder*& installed() {
  thread_local GlDrawRecorder* recorder = nullptr;
  return recorder;
}

} // namespace

GlDrawRecorder::~GlDrawRecorder() = default;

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
