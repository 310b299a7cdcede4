// SPDX-License-Identifier: Apache-2.0
// What cutting edges at node outlines costs a frame: qvl-render's whole
// offscreen frame (renderScene: context, edges, 16-point concave nodes, the
// pixels read back) of
// graphs of 10^4 and 10^5 nodes with as many edges, beside the edge layout
// alone (layOutEdges: every end found on its node's outline) on the same
// graph. Their ratio is the share of the frame spent on clipping; the
// counter "growth" is how much longer the frame is than it would be without
// it, clipping / (frame - clipping).
#include <quorvel/GlGraphInputData.h>

#include "EdgeDrawing.h"
#include "Renderer.h"
#include "Scene.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::render::GraphDocument;
using qvl::render::Scene;

// A star of 8 spikes: 16 points, concave.
CoordList star() {
  CoordList points;
  for (int i = 0; i < 16; ++i) {
    const double angle = 2 * M_PI * i / 16;
    const double radius = i % 2 == 1 ? 0.5 : 1;
    points.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0);
  }
  return points;
}

// count nodes on a square grid, turned this way and that, each joined to its
// right-hand neighbour or the one above: count edges of every slope.
GraphDocument gridGraph(size_t count) {
  GraphDocument document;
  document.defaults.coords = star();
  const auto side = size_t(std::ceil(std::sqrt(double(count))));
  for (size_t i = 0; i < count; ++i) {
    qvl::render::NodeRecord record;
    record.id = std::to_string(i);
    record.attributes.layout = Coord(float(i % side) * 1.5f, float(i / side) * 1.5f, 0);
    record.attributes.rotation = double(i % 7) * 13;
    document.nodes.push_back(std::move(record));
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t neighbour = i % 2 == 0 ? i + 1 : i + side;
    document.links.push_back(
        {i, neighbour < count ? neighbour : i - 1, std::nullopt, std::nullopt});
  }
  return document;
}

const Scene& sceneOf(size_t count) {
  static void* const module = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    throw std::runtime_error(dlerror());
  static std::map<size_t, Scene> scenes;
  auto found = scenes.find(count);
  if (found == scenes.end()) {
    std::ostringstream warnings;
    found = scenes.emplace(count, qvl::render::buildScene(gridGraph(count), ".", "bench", warnings))
                .first;
  }
  return found->second;
}

qvl::render::DrawOptions frameOptions() {
  qvl::render::DrawOptions options;
  options.width = 2048;
  options.height = 2048;
  return options;
}

// The frame's times by graph size, for the growth counter of the clipping.
std::map<size_t, double>& frameSeconds() {
  static std::map<size_t, double> seconds;
  return seconds;
}

void BM_RenderFrame(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  const Scene& scene = sceneOf(count);
  const qvl::render::DrawOptions options = frameOptions();
  double fastest = INFINITY;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qvl::render::renderScene(
        scene, options, [](const std::uint8_t* rows, unsigned) { benchmark::DoNotOptimize(rows); });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    fastest = std::min(fastest, seconds);
  }
  frameSeconds()[count] = fastest;
  state.SetItemsProcessed(state.iterations() * int64_t(count));
  state.SetLabel("nodes per second, edges cut at the outlines");
}

void BM_EdgeClipping(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  const Scene& scene = sceneOf(count);
  // About the pixel size of the frame above, which fits the scene to 2048
  // pixels; it only sizes the arrowheads.
  qvl::GlGraphInputData input(scene.graph.get());
  const double pixelsPerUnit = 2048 / (scene.extent.maxX - scene.extent.minX);
  double fastest = INFINITY;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(qvl::render::layOutEdges(input, true, pixelsPerUnit));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    fastest = std::min(fastest, seconds);
  }
  if (const auto frame = frameSeconds().find(count); frame != frameSeconds().end())
    state.counters["growth"] = fastest / (frame->second - fastest);
  state.SetItemsProcessed(state.iterations() * int64_t(count));
  state.SetLabel("baseline=BM_RenderFrame target<=0.0909 edges per second, with arrowheads");
}

BENCHMARK(BM_RenderFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_EdgeClipping)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
