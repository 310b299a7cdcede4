// SPDX-License-Identifier: Apache-2.0
// qvl-render's SVG and PDF of the comparison graphs (support/ComparisonGraph.h:
// 16-gon nodes, one edge per node, a 2000 x 2000 picture) beside Graphviz
// drawing the same graph with its positions kept (`neato -n2 -Tsvg`,
// `-Tpdf`), and beside qvl-render's own PNG of it. Each figure is a whole
// process from start to written file, so reading, plug-in loading and
// context creation count as they do for a user. The peak resident memory of
// each child is reported as the counter peak_rss_MiB.
#include "support/ComparisonGraph.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int SIDE = 2000;

// A folder holding the graph of n nodes as graph.json and graph.dot, made
// once per size and removed at exit.
class GraphFiles {
public:
  static const GraphFiles& of(int n) {
    static std::map<int, std::unique_ptr<GraphFiles>> made;
    std::unique_ptr<GraphFiles>& files = made[n];
    if (files == nullptr)
      files.reset(new GraphFiles(n));
    return *files;
  }
  GraphFiles(const GraphFiles&) = delete;
  GraphFiles& operator=(const GraphFiles&) = delete;

  ~GraphFiles() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path folder;

private:
  explicit GraphFiles(int n) {
    std::string pattern = (fs::temp_directory_path() / "qvl-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
    qvl::bench::writeComparisonGraph(std::size_t(n), SIDE, (folder / "graph.json").string(),
                                     (folder / "graph.dot").string());
  }
};

// Runs program with arguments in folder, its output streams discarded;
// returns the child's peak resident memory in KiB. Throws when it fails.
long runChild(const std::vector<std::string>& command, const fs::path& folder) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
        !freopen("/dev/null", "w", stderr))
      _exit(127);
    std::vector<char*> argv;
    for (const std::string& word : command)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command[0] + " failed");
  return usage.ru_maxrss;
}

void runEach(benchmark::State& state, const std::vector<std::string>& command) {
  const GraphFiles& files = GraphFiles::of(int(state.range(0)));
  long peak = 0;
  for (auto _ : state)
    peak = std::max(peak, runChild(command, files.folder));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_rss_MiB"] = double(peak) / 1024;
}

std::vector<std::string> neato(const std::string& format) {
  return {"neato", "-n2", "-T" + format, "graph.dot", "-o", "graphviz." + format};
}

std::vector<std::string> qvlRender(const std::string& format) {
  const std::string size = std::to_string(SIDE) + "x" + std::to_string(SIDE);
  return {QVL_RENDER_EXECUTABLE, "graph.json", "--size", size, "-o", "qvl." + format};
}

const std::vector<std::string> NEATO_SVG = neato("svg"), NEATO_PDF = neato("pdf");
const std::vector<std::string> QVL_SVG = qvlRender("svg"), QVL_PNG = qvlRender("png"),
                               QVL_PDF = qvlRender("pdf");

void BM_GraphvizNeatoSvg(benchmark::State& state) {
  runEach(state, NEATO_SVG);
}

void BM_QvlRenderSvg(benchmark::State& state) {
  runEach(state, QVL_SVG);
  state.SetLabel("baseline=BM_GraphvizNeatoSvg target=0.5");
}

void BM_QvlRenderPng(benchmark::State& state) {
  runEach(state, QVL_PNG);
  state.SetLabel("baseline=BM_QvlRenderSvg");
}

void BM_GraphvizNeatoPdf(benchmark::State& state) {
  runEach(state, NEATO_PDF);
}

void BM_QvlRenderPdf(benchmark::State& state) {
  runEach(state, QVL_PDF);
  state.SetLabel("baseline=BM_GraphvizNeatoPdf");
}

BENCHMARK(BM_GraphvizNeatoSvg)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvlRenderSvg)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvlRenderPng)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GraphvizNeatoPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvlRenderPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory at 10^5 nodes, one run of each output: information, no target.
void BM_PeakMemory(benchmark::State& state, const std::vector<std::string>& command) {
  runEach(state, command);
}
// One run, at 10^5 nodes, timed by the wall clock.
void oneLargeRun(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_CAPTURE(BM_PeakMemory, Svg, QVL_SVG)->Apply(oneLargeRun);
BENCHMARK_CAPTURE(BM_PeakMemory, Png, QVL_PNG)->Apply(oneLargeRun);
BENCHMARK_CAPTURE(BM_PeakMemory, Pdf, QVL_PDF)->Apply(oneLargeRun);
BENCHMARK_CAPTURE(BM_PeakMemory, GraphvizSvg, NEATO_SVG)->Apply(oneLargeRun);
BENCHMARK_CAPTURE(BM_PeakMemory, GraphvizPdf, NEATO_PDF)->Apply(oneLargeRun);

} // namespace

BENCHMARK_MAIN();
