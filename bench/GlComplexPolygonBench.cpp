// SPDX-License-Identifier: Apache-2.0
// The polygon entity against GLU and OpenGL used directly, on one offscreen
// context in the same run: drawing a whole outline (fill and outline), and
// splitting it into triangles alone.
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlOffscreenContext.h>

#include "PolygonTriangulation.h"
#include "support/GluPolygonDrawer.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using qvl::Color;
using qvl::CoordList;

// A star of count / 2 spikes (concave, simple), or a regular polygon, about
// as big as a node of a large graph: ten pixels across.
constexpr double kRadius = 10.0 / 64;

CoordList outline(int count, bool concave) {
  CoordList points;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * i / count;
    const double radius = concave && i % 2 == 1 ? kRadius / 2 : kRadius;
    points.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0);
  }
  return points;
}

// Small, so that the time goes to the calls rather than to filling pixels.
qvl::GlOffscreenContext& context() {
  static qvl::GlOffscreenContext shared(64, 64);
  return shared;
}

const Color kFill(200, 80, 40);
const Color kBorder(20, 20, 20);

void drawEntity(const CoordList& points) {
  qvl::GlComplexPolygon polygon(points, kFill, kBorder);
  polygon.setOutlineSize(1);
  polygon.draw(0, nullptr);
}

// Draws are timed in blocks, the pipeline drained (the batch flushed) at the end of each so
// that deferred drawing is counted; a block is long enough for the drain to
// weigh little.
constexpr int kBlock = 64;

double secondsPerBlock(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlock; ++i)
    f();
  qvl::GlDrawBatch::current().flush();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times blocks of f, each followed by a block of the baseline, and reports
// the ratio of the two sums: measured side by side, it holds up on a busy
// machine better than two separate runs do. The time shown is per block.
void againstBaseline(benchmark::State& state, const std::function<void()>& f,
                     const std::function<void()>& baseline, const std::string& label) {
  double own = 0, base = 0;
  for (auto _ : state) {
    const double block = secondsPerBlock(f);
    own += block;
    base += secondsPerBlock(baseline);
    state.SetIterationTime(block);
  }
  state.counters["ratio"] = own / base;
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(label);
}

void BM_GlComplexPolygonDraw(benchmark::State& state) {
  context().makeCurrent();
  const CoordList points = outline(int(state.range(0)), state.range(1) != 0);
  GluPolygonDrawer glu(kFill, kBorder);
  // The target is set on the 16-point outlines, the size nodes are drawn at
  // in the glyph's benchmark; the other sizes show the trend.
  const std::string target = state.range(0) == 16 ? "target<=1.0 " : "";
  againstBaseline(
      state, [&] { drawEntity(points); }, [&] { glu.draw(points); },
      "baseline=BM_GluDraw " + target + (state.range(1) != 0 ? "concave" : "convex"));
}

void BM_GluDraw(benchmark::State& state) {
  context().makeCurrent();
  const CoordList points = outline(int(state.range(0)), state.range(1) != 0);
  GluPolygonDrawer glu(kFill, kBorder);
  for (auto _ : state)
    state.SetIterationTime(secondsPerBlock([&] { glu.draw(points); }));
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

void BM_GlComplexPolygonSelfCrossingDraw(benchmark::State& state) {
  context().makeCurrent();
  // Every second corner of a regular polygon of an odd count, in one stroke.
  const int count = int(state.range(0)) + 1;
  CoordList points;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * ((i * (count / 2)) % count) / count;
    points.emplace_back(float(kRadius * std::cos(angle)), float(kRadius * std::sin(angle)), 0);
  }
  GluPolygonDrawer glu(kFill, kBorder);
  againstBaseline(
      state, [&] { drawEntity(points); }, [&] { glu.draw(points); },
      "baseline=BM_GluDraw self-crossing");
}

// Triangles only, no OpenGL: the entity's own split against GLU's.
void BM_TriangulateSimple(benchmark::State& state) {
  const CoordList points = outline(int(state.range(0)), state.range(1) != 0);
  std::vector<uint32_t> triangles;
  std::vector<float> vertices;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qvl::triangulation::triangulateSimple(points.data(), points.size(), triangles));
    benchmark::ClobberMemory();
  }
  const double own =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto baseStart = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
    benchmark::DoNotOptimize(
        qvl::triangulation::tessellate(points.data(), points.size(), vertices));
    benchmark::ClobberMemory();
  }
  const double base =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - baseStart).count();
  state.counters["ratio"] = own / base;
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetLabel(state.range(1) != 0 ? "baseline=BM_GluTessellate concave"
                                     : "baseline=BM_GluTessellate convex");
}

void BM_GluTessellate(benchmark::State& state) {
  const CoordList points = outline(int(state.range(0)), state.range(1) != 0);
  std::vector<float> vertices;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qvl::triangulation::tessellate(points.data(), points.size(), vertices));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void drawSizes(benchmark::internal::Benchmark* b) {
  for (int concave : {1, 0})
    for (int count : {16, 8, 64})
      b->Args({count, concave});
}

// Up to the largest outline the entity clips itself.
void splitSizes(benchmark::internal::Benchmark* b) {
  for (int concave : {1, 0})
    for (int count : {16, 8, 64, 256})
      b->Args({count, concave});
}

// Manual time: a block of the draws' own, without the baseline's.
BENCHMARK(BM_GlComplexPolygonDraw)->Apply(drawSizes)->UseManualTime();
BENCHMARK(BM_GluDraw)->Apply(drawSizes)->UseManualTime();
BENCHMARK(BM_GlComplexPolygonSelfCrossingDraw)->Arg(16)->UseManualTime();
BENCHMARK(BM_TriangulateSimple)->Apply(splitSizes);
BENCHMARK(BM_GluTessellate)->Apply(splitSizes);

} // namespace

BENCHMARK_MAIN();
