// SPDX-License-Identifier: Apache-2.0
// What labels cost a frame: qvl-render's whole offscreen frame (renderScene:
// context, edges, round nodes, the pixels read back) of a 10^4-node grid
// graph whose every node has a label, drawn with the labels (the default
// font looked up, every label shaped and its pole found, the placed ones
// drawn from the glyph atlas) beside the same frame with --labels none, and
// the frame with every link labelled too beside the one without; and
// the placement of those 10^4 labels (each shaped when placement measures
// it) with candidate places beside the placement at poles only that it
// replaced (bench/support/PoleLabelPlacement.h), with each one's count of
// labels placed; and qvl-render's whole run on the positionless graph of
// bench_Layout (10^4 nodes, each labelled with its id, laid out by sfdp, at
// the default 1024 x 1024), for its count of labels placed.
#include "FontLookup.h"
#include "LabelPlacement.h"
#include "PoleLabelPlacement.h"
#include "Renderer.h"
#include "Scene.h"
#include "TextShaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

using qvl::Coord;
using qvl::render::GraphDocument;
using qvl::render::LabelMode;
using qvl::render::Scene;

// count nodes on a square grid, each joined to its right-hand neighbour,
// labelled "node N"; with edgeLabels, each link labelled "edge N" too.
GraphDocument labelledGrid(std::size_t count, bool edgeLabels) {
  GraphDocument document;
  const auto side = std::size_t(std::ceil(std::sqrt(double(count))));
  for (std::size_t i = 0; i < count; ++i) {
    qvl::render::NodeRecord record;
    record.id = std::to_string(i);
    record.attributes.layout = Coord(float(i % side) * 1.5f, float(i / side) * 1.5f, 0);
    record.attributes.label = "node " + std::to_string(i);
    document.nodes.push_back(std::move(record));
    if (i + 1 < count)
      document.links.push_back(
          {i, i + 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           edgeLabels ? std::optional("edge " + std::to_string(i)) : std::nullopt});
  }
  return document;
}

const Scene& sceneOf(std::size_t count, bool edgeLabels = false) {
  static void* const module = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    throw std::runtime_error(dlerror());
  static std::map<std::pair<std::size_t, bool>, Scene> scenes;
  auto found = scenes.find({count, edgeLabels});
  if (found == scenes.end()) {
    std::ostringstream warnings;
    found = scenes
                .emplace(std::pair(count, edgeLabels),
                         qvl::render::buildScene(labelledGrid(count, edgeLabels), ".", "bench",
                                                 warnings))
                .first;
  }
  return found->second;
}

void renderFrame(benchmark::State& state, LabelMode labels, bool edgeLabels = false) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)), edgeLabels);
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

void BM_FrameWithEdgeLabels(benchmark::State& state) {
  renderFrame(state, LabelMode::ALL, true);
  state.SetLabel("baseline=BM_FrameWithLabels (the same without the links' labels)");
}

// The grid's nodes as the frame draws them in 2048 x 2048 pixels: 32-gons
// of radius 6.2 pixels, 18.6 apart (1.5 node sides), their poles known (the
// label layer finds one per shared outline), each label's height given.
struct GridLabels {
  std::vector<qvl::render::LabelCandidate> candidates;
  std::vector<std::string> texts;
};

const GridLabels& gridLabels(std::size_t count, qvl::render::TextShaper& shaper) {
  static std::map<std::size_t, GridLabels> made;
  if (const auto found = made.find(count); found != made.end())
    return found->second;
  GridLabels grid;
  const auto side = std::size_t(std::ceil(std::sqrt(double(count))));
  constexpr double STEP = 18.6, RADIUS = 6.2;
  shaper.setSize(12);
  const FT_Size_Metrics& metrics = shaper.face()->size->metrics;
  for (std::size_t i = 0; i < count; ++i) {
    qvl::render::LabelCandidate c;
    const double x = 100 + STEP * double(i % side), y = 100 + STEP * double(i / side);
    for (int k = 0; k < 32; ++k)
      c.outline.push_back(
          {x + RADIUS * std::cos(k * M_PI / 16), y + RADIUS * std::sin(k * M_PI / 16)});
    c.pole = qvl::render::Pole{{x, y}, RADIUS * std::cos(M_PI / 32)};
    c.height = double(metrics.ascender - metrics.descender) / 64;
    grid.candidates.push_back(std::move(c));
    grid.texts.push_back("node " + std::to_string(i));
  }
  return made.emplace(count, std::move(grid)).first->second;
}

template <typename Place>
void placeGridLabels(benchmark::State& state, Place place) {
  qvl::render::TextShaper shaper(qvl::render::defaultFontFile());
  const GridLabels& grid = gridLabels(std::size_t(state.range(0)), shaper);
  std::size_t measured = 0;
  const qvl::render::MeasureLabel measure = [&](std::size_t i) {
    ++measured;
    const qvl::render::ShapedText text = shaper.shape(grid.texts[i], 12);
    return qvl::render::LabelSize{text.advance, text.ascent + text.descent};
  };
  std::size_t placed = 0;
  for (auto _ : state) {
    const qvl::render::LabelPlacement placement = place(grid.candidates, measure);
    placed = placement.placed;
    benchmark::DoNotOptimize(placement.boxes.data());
  }
  state.counters["placed"] = double(placed);
  state.counters["shaped"] = double(measured) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlaceLabelsAtPoles(benchmark::State& state) {
  placeGridLabels(state, [](const auto& candidates, const auto& measure) {
    return qvl::bench::placeLabelsAtPoles(candidates, 50, measure);
  });
  state.SetLabel("one place per label");
}

void BM_PlaceLabelsWithCandidates(benchmark::State& state) {
  placeGridLabels(state, [](const auto& candidates, const auto& measure) {
    return qvl::render::placeLabels(candidates, LabelMode::ALL,
                                    {qvl::render::PlaneBox{{0, 0}, {2048, 2048}}, {}}, 50, measure);
  });
  state.SetLabel("baseline=BM_PlaceLabelsAtPoles target=1.3");
}

// bench_Layout's positionless graph of count nodes (a random tree plus
// count / 2 random links), each node labelled with its id, as node-link JSON.
std::string labelledPositionless(std::size_t count) {
  std::ostringstream json;
  json << R"({"nodes": [)";
  for (std::size_t i = 0; i < count; ++i)
    json << (i > 0 ? ", " : "") << R"({"id": ")" << i << R"(", "viewLabel": ")" << i << R"("})";
  json << R"(], "links": [)";
  std::mt19937 random(1);
  bool first = true;
  const auto link = [&](std::size_t source, std::size_t target) {
    json << (first ? "" : ", ") << R"({"source": ")" << source << R"(", "target": ")" << target
         << R"("})";
    first = false;
  };
  for (std::size_t i = 1; i < count; ++i)
    link(random() % i, i);
  for (std::size_t k = 0; k < count / 2; ++k) {
    const std::size_t source = random() % count;
    link(source, random() % count);
  }
  json << "]}";
  return json.str();
}

// The labels qvl-render places in its report line, running with arguments
// and its standard error in a file.
double labelsPlaced(const std::vector<std::string>& arguments, const std::string& errors) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error("qvl-render failed: see " + errors);
  std::ifstream in(errors);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch found;
  if (!std::regex_search(report, found, std::regex("labels: ([0-9]+) placed")))
    throw std::runtime_error("qvl-render reported no labels: see " + errors);
  return std::stod(found[1]);
}

void BM_LabelsOnLaidOutGraph(benchmark::State& state) {
  static TemporaryFolder folder;
  const std::string input = (folder.path / "positionless.json").string();
  if (!std::filesystem::exists(input))
    std::ofstream(input) << labelledPositionless(std::size_t(state.range(0)));
  double placed = 0;
  for (auto _ : state)
    placed = labelsPlaced({QVL_RENDER_EXECUTABLE, input, "-o", (folder.path / "out.png").string()},
                          (folder.path / "errors.txt").string());
  state.counters["placed"] = placed;
  state.SetLabel("labels placed on the laid-out graph (one place per label: 702)");
}

BENCHMARK(BM_PlaceLabelsAtPoles)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaceLabelsWithCandidates)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithoutLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithEdgeLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabelsOnLaidOutGraph)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
