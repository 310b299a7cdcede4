// SPDX-License-Identifier: Apache-2.0
// What labels cost a frame: qvl-render's whole offscreen frame (renderScene:
// context, edges, round nodes, the pixels read back) of a 10^4-node grid
// graph whose every node has a label, drawn with the labels (the default
// font looked up, every label shaped and its pole found, the placed ones
// drawn from the glyph atlas) beside the same frame with --labels none.
#include "Renderer.h"
#include "Scene.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

using qvl::Coord;
using qvl::render::GraphDocument;
using qvl::render::LabelMode;
using qvl::render::Scene;

// count nodes on a square grid, each joined to its right-hand neighbour,
// labelled "node N".
GraphDocument labelledGrid(std::size_t count) {
  GraphDocument document;
  const auto side = std::size_t(std::ceil(std::sqrt(double(count))));
  for (std::size_t i = 0; i < count; ++i) {
    qvl::render::NodeRecord record;
    record.id = std::to_string(i);
    record.attributes.layout = Coord(float(i % side) * 1.5f, float(i / side) * 1.5f, 0);
    record.attributes.label = "node " + std::to_string(i);
    document.nodes.push_back(std::move(record));
    if (i + 1 < count)
      document.links.push_back({i, i + 1, std::nullopt, std::nullopt});
  }
  return document;
}

const Scene& sceneOf(std::size_t count) {
  static void* const module = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    throw std::runtime_error(dlerror());
  static std::map<std::size_t, Scene> scenes;
  auto found = scenes.find(count);
  if (found == scenes.end()) {
    std::ostringstream warnings;
    found =
        scenes.emplace(count, qvl::render::buildScene(labelledGrid(count), ".", "bench", warnings))
            .first;
  }
  return found->second;
}

void renderFrame(benchmark::State& state, LabelMode labels) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)));
  qvl::render::DrawOptions options;
  options.width = 2048;
  options.height = 2048;
  options.labels = labels;
  // The report line of each frame, kept off the benchmark's output.
  std::ostringstream report;
  std::streambuf* const standardError = std::cerr.rdbuf(report.rdbuf());
  for (auto _ : state)
    qvl::render::renderScene(
        scene, options, [](const std::uint8_t* rows, unsigned) { benchmark::DoNotOptimize(rows); });
  std::cerr.rdbuf(standardError);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FrameWithoutLabels(benchmark::State& state) {
  renderFrame(state, LabelMode::NONE);
  state.SetLabel("--labels none");
}

void BM_FrameWithLabels(benchmark::State& state) {
  renderFrame(state, LabelMode::ALL);
  state.SetLabel("baseline=BM_FrameWithoutLabels target=1.3");
}

BENCHMARK(BM_FrameWithoutLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
