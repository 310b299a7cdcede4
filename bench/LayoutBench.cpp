// SPDX-License-Identifier: Apache-2.0
// Laying out positionless graphs of 10^4 and 10^5 nodes (a random tree plus
// n / 2 random links, unit boxes): qvl-render's layOutDocument, which runs
// Graphviz's sfdp in the process at these sizes, beside Graphviz's own sfdp
// command line on the same graph (the DOT that layOutDocument hands the
// engine, written once to a file; the command writes the plain format to
// /dev/null). One layout is one iteration: these take seconds to minutes.
// Graphviz's DOT writer lists a node where an edge first names it, so the
// command reads the nodes in another order than the process builds them, and
// sfdp's coarsening, its result and its time differ by that order alone.
#include "GraphLayout.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

using qvl::render::GraphDocument;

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

const GraphDocument& documentOf(std::size_t n) {
  static std::map<std::size_t, GraphDocument> documents;
  return documents.try_emplace(n, positionless(n)).first->second;
}

// The DOT file of documentOf(n), written once per run.
const std::string& dotFileOf(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  const auto found = files.find(n);
  if (found != files.end())
    return found->second;
  const std::string path = "/tmp/qvl-bench-layout-" + std::to_string(getpid()) + "-" +
                           std::to_string(n) + ".gv";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr || !qvl::render::writeLayoutGraph(documentOf(n), {}, out) ||
      std::fclose(out) != 0)
    throw std::runtime_error("cannot write " + path);
  std::atexit([] {
    for (const auto& [size, file] : files)
      std::remove(file.c_str());
  });
  return files.emplace(n, path).first->second;
}

void BM_GraphvizSfdpCommand(benchmark::State& state) {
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
// The 10^5-node layouts take minutes each: one repetition, whatever the run asks.
BENCHMARK(BM_GraphvizSfdpCommand)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_GraphvizSfdpCommand)->Arg(100000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LayOutDocument(benchmark::State& state) {
  const GraphDocument& original = documentOf(std::size_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    GraphDocument document = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(qvl::render::layOutDocument(document, {}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("sfdp baseline=BM_GraphvizSfdpCommand target=1");
}
BENCHMARK(BM_LayOutDocument)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LayOutDocument)->Arg(100000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
