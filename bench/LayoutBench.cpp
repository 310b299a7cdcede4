// SPDX-License-Identifier: Apache-2.0
// Laying out positionless graphs: qvl-render's layOutDocument, which runs
// Graphviz's sfdp in its layout child process at these sizes, beside
// Graphviz's own sfdp command line on the same graph (writeLayoutGraph's DOT,
// written once to a file: the same nodes in the same order with the same
// sizes, then the same edges; the command writes the plain format to
// /dev/null). One layout is one iteration: these take seconds to minutes.
//
// The 10^4-node pair (a random tree plus n / 2 random links, unit boxes)
// always runs, both sides removing overlaps as the DOT says. The 10^5-node
// pair (BM_LayOutDocumentLarge, BM_GraphvizSfdpCommandLarge) lays out the
// comparison graph without its positions (20-unit boxes, one link from each
// node to a uniformly random other one), the command with its default
// options (the DOT without the layout's "overlap"); it runs only when the
// environment sets BENCH_LAYOUT_LARGE, and once per run.
#include "GraphLayout.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

using qvl::render::GraphDocument;

// The size of the large pair, laid out on the comparison graph.
constexpr std::size_t LARGE = 100000;

GraphDocument positionless(std::size_t n) {
  GraphDocument document;
  document.nodes.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    document.nodes[i].id = std::to_string(i);
  std::mt19937 random(1);
  for (std::size_t i = 1; i < n; ++i)
    document.links.push_back({random() % i, i, {}, {}});
  for (std::size_t k = 0; k < n / 2; ++k)
    document.links.push_back({random() % n, random() % n, {}, {}});
  return document;
}

// The comparison graph without positions: n boxes of 20 units, and one link
// from each node to a uniformly random other node.
GraphDocument comparisonPositionless(std::size_t n) {
  GraphDocument document;
  document.nodes.resize(n);
  document.defaults.size = qvl::Coord(20, 20, 1);
  for (std::size_t i = 0; i < n; ++i)
    document.nodes[i].id = std::to_string(i);
  std::mt19937 random(2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t other = random() % (n - 1);
    document.links.push_back({i, other < i ? other : other + 1, {}, {}});
  }
  return document;
}

// The benchmarks' graph of n nodes: the comparison graph from 10^5 on.
const GraphDocument& documentOf(std::size_t n) {
  static std::map<std::size_t, GraphDocument> documents;
  return documents.try_emplace(n, n >= LARGE ? comparisonPositionless(n) : positionless(n))
      .first->second;
}

// The graph statement's attributes of DOT text without its "overlap", so
// that Graphviz takes its default.
std::string withDefaultOverlap(std::string dot) {
  const std::size_t at = dot.find("overlap=");
  if (at == std::string::npos)
    return dot;
  std::size_t end = dot.find_first_of(",]", at);
  if (end != std::string::npos && dot[end] == ',')
    ++end;
  dot.erase(at, end - at);
  return dot;
}

// The DOT file of documentOf(n), written once per run.
const std::string& dotFileOf(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  const auto found = files.find(n);
  if (found != files.end())
    return found->second;
  const std::string path =
      "/tmp/qvl-bench-layout-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".gv";
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr || !qvl::render::writeLayoutGraph(documentOf(n), {}, memory) ||
      std::fclose(memory) != 0)
    throw std::runtime_error("cannot write the DOT of " + std::to_string(n) + " nodes");
  std::string dot(text, size);
  std::free(text);
  if (n >= LARGE)
    dot = withDefaultOverlap(std::move(dot));
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr || std::fwrite(dot.data(), 1, dot.size(), out) != dot.size() ||
      std::fclose(out) != 0)
    throw std::runtime_error("cannot write " + path);
  std::atexit([] {
    for (const auto& [size, file] : files)
      std::remove(file.c_str());
  });
  return files.emplace(n, path).first->second;
}

void graphvizSfdpCommand(benchmark::State& state) {
  const std::string& file = dotFileOf(std::size_t(state.range(0)));
  const char* argv[] = {"sfdp", "-Tplain", "-o", "/dev/null", file.c_str(), nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawnp(&child, "sfdp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("sfdp cannot be run");
      return;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sfdp failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void layOutDocument(benchmark::State& state, const std::string& baseline) {
  const GraphDocument& original = documentOf(std::size_t(state.range(0)));
  qvl::render::LayoutOptions options;
  options.program = QVL_RENDER_EXECUTABLE; // the layout runs in qvl-render's child, as in a render
  for (auto _ : state) {
    state.PauseTiming();
    GraphDocument document = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(qvl::render::layOutDocument(document, options));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Equal work at 10^4; at 10^5 the layout may take a fifth longer than the
  // command's defaults.
  state.SetLabel("sfdp baseline=" + baseline +
                 (std::size_t(state.range(0)) >= LARGE ? " target=1.2" : " target=1"));
}

// Registers the pair laying out n nodes, the names ending in suffix; with
// once, each runs one repetition whatever the run asks.
void registerPair(const std::string& suffix, int64_t n, bool once) {
  const std::string baseline = "BM_GraphvizSfdpCommand" + suffix;
  for (benchmark::internal::Benchmark* pair :
       {benchmark::RegisterBenchmark(baseline.c_str(), graphvizSfdpCommand),
        benchmark::RegisterBenchmark(("BM_LayOutDocument" + suffix).c_str(), layOutDocument,
                                     baseline)}) {
    pair->Arg(n)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    if (once)
      pair->Repetitions(1);
  }
}

} // namespace

int main(int argc, char** argv) {
  registerPair("", 10000, false);
  if (std::getenv("BENCH_LAYOUT_LARGE") != nullptr)
    registerPair("Large", LARGE, true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
