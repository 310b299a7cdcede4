// SPDX-License-Identifier: Apache-2.0
// Reading a DOT file of 10^5 positioned nodes and 10^5 edges (the comparison
// graph neato draws, support/ComparisonGraph.h) into qvl-render's document,
// beside libcgraph's own agread of the same text: the mapping of Graphviz's
// attributes onto the document costs at most a fifth more than the parse.
#include "DotGraph.h"
#include "support/ComparisonGraph.h"

#include <graphviz/cgraph.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// The comparison graph of count nodes as DOT text, written and read once.
const std::string& dotText(std::size_t count) {
  static std::map<std::size_t, std::string> texts;
  if (const auto found = texts.find(count); found != texts.end())
    return found->second;
  const fs::path folder = fs::temp_directory_path();
  const std::string json = (folder / "qvl-bench-dot.json").string();
  const std::string dot = (folder / "qvl-bench-dot.gv").string();
  qvl::bench::writeComparisonGraph(count, 2000, json, dot);
  std::ostringstream text;
  text << std::ifstream(dot).rdbuf();
  fs::remove(json);
  fs::remove(dot);
  return texts.emplace(count, text.str()).first->second;
}

// libcgraph's agread of the text from memory, then agclose.
void BM_AgreadDot(benchmark::State& state) {
  const std::string& text = dotText(std::size_t(state.range(0)));
  for (auto _ : state) {
    Agraph_t* graph = agmemread(text.c_str());
    if (graph == nullptr) {
      state.SkipWithError("agmemread failed");
      return;
    }
    benchmark::DoNotOptimize(agnnodes(graph));
    agclose(graph);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void BM_ReadDotGraph(benchmark::State& state) {
  const std::string& text = dotText(std::size_t(state.range(0)));
  for (auto _ : state) {
    const qvl::render::ParseOutcome outcome = qvl::render::parseDotGraph(text, "bench.gv");
    if (!outcome.document) {
      state.SkipWithError(outcome.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(outcome.document->nodes.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
  state.SetLabel("baseline=BM_AgreadDot target<=1.2");
}

BENCHMARK(BM_AgreadDot)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDotGraph)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
