// SPDX-License-Identifier: Apache-2.0
// Reading a CSV edge list of 10^6 edges, streamed from a file, beside what
// the target allows and what finding its lines alone costs:
//
// - BM_ReadEdgeList/W (W = 0 without, 1 with a weight column): the reader,
//   from the file into the document; baseline BM_Rate300MBps/W, the time that
//   reading the same bytes at 300 MB/s takes (manual time), so that a ratio
//   of at most 1 is a rate of at least 300 MB/s on the one core the benchmark
//   runs on.
// - BM_CountLines/W: the same file read in the same chunks and its line ends
//   found with memchr, nothing more (for information: the floor of any
//   reader that looks at every line).
// - BM_PeakMemoryEdgeList/W: the peak resident memory of a process that
//   reads the file into the document, beside BM_PeakMemoryJson/W, the same
//   for the node-link JSON of the same graph (read as qvl-render reads it);
//   it reports ratio = its peak over the JSON's, target 1.
//
// The graph: 10^5 nodes with ids of 1 to 5 digits and 10^6 edges, each node
// to ten others, as pandas writes an edge list.
#include "EdgeList.h"
#include "GraphDocument.h"
#include "InputText.h"

#include "support/PeakMemory.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int NODES = 100000;
constexpr int EDGES_PER_NODE = 10;
constexpr double RATE_FLOOR = 300e6; // bytes per second

int targetOf(int node, int k) {
  return int((std::int64_t(node) * 7919 + std::int64_t(k) * 104729 + 1) % NODES);
}

TemporaryFolder& scratch() {
  static TemporaryFolder folder;
  return folder;
}

// The edge list with (weighted) or without its weight column, written once.
const std::string& fileOf(bool weighted) {
  static std::string paths[2];
  std::string& path = paths[weighted];
  if (path.empty()) {
    path = (scratch().path / (weighted ? "weighted.csv" : "edges.csv")).string();
    std::ofstream out(path);
    out << (weighted ? "source,target,weight\n" : "source,target\n");
    for (int i = 0; i < NODES; ++i)
      for (int k = 0; k < EDGES_PER_NODE; ++k) {
        out << i << ',' << targetOf(i, k);
        if (weighted)
          out << ',' << 1 + k % 3 << ".5";
        out << '\n';
      }
  }
  return path;
}

// The same graph as node-link JSON, the weight as each link's width, as the
// edge list's reader makes it: nodes in the order their ids first appear.
const std::string& jsonFileOf(bool weighted) {
  static std::string paths[2];
  std::string& path = paths[weighted];
  if (path.empty()) {
    path = (scratch().path / (weighted ? "weighted.json" : "edges.json")).string();
    std::ofstream out(path);
    std::vector<bool> seen(NODES);
    std::vector<int> order;
    for (int i = 0; i < NODES; ++i)
      for (int k = -1; k < EDGES_PER_NODE; ++k)
        if (const int node = k < 0 ? i : targetOf(i, k); !seen[node]) {
          seen[node] = true;
          order.push_back(node);
        }
    out << "{\"nodes\": [";
    for (std::size_t i = 0; i < order.size(); ++i)
      out << (i ? ",\n" : "\n") << "{\"id\": \"" << order[i] << "\"}";
    out << "],\n\"links\": [";
    for (int i = 0; i < NODES; ++i)
      for (int k = 0; k < EDGES_PER_NODE; ++k) {
        out << (i || k ? ",\n" : "\n") << "{\"source\": \"" << i << "\", \"target\": \""
            << targetOf(i, k) << '"';
        if (weighted)
          out << ", \"viewSize\": " << 1 + k % 3 << ".5";
        out << '}';
      }
    out << "]}\n";
  }
  return path;
}

std::int64_t sizeOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return std::int64_t(file.tellg());
}

void BM_ReadEdgeList(benchmark::State& state) {
  const std::string& path = fileOf(state.range(0) != 0);
  for (auto _ : state) {
    qvl::render::InputStream input(path, qvl::render::DEFAULT_MAX_INPUT);
    qvl::render::ParseOutcome outcome = qvl::render::parseEdgeList(input, ',');
    if (!outcome.document) {
      std::fprintf(stderr, "%s\n", outcome.error.c_str());
      std::abort();
    }
    benchmark::DoNotOptimize(outcome.document->links.data());
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
  state.SetItemsProcessed(state.iterations() * NODES * EDGES_PER_NODE);
  state.SetLabel(std::string(state.range(0) ? "weighted" : "unweighted") +
                 " baseline=BM_Rate300MBps/" + std::to_string(state.range(0)) +
                 "/manual_time target=1");
}
BENCHMARK(BM_ReadEdgeList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Rate300MBps(benchmark::State& state) {
  const std::int64_t bytes = sizeOf(fileOf(state.range(0) != 0));
  for (auto _ : state)
    state.SetIterationTime(double(bytes) / RATE_FLOOR);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Rate300MBps)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CountLines(benchmark::State& state) {
  const std::string& path = fileOf(state.range(0) != 0);
  std::vector<char> buffer(std::size_t(1) << 16);
  for (auto _ : state) {
    qvl::render::InputStream input(path, qvl::render::DEFAULT_MAX_INPUT);
    std::size_t lines = 0;
    while (const std::size_t count = input.read(buffer.data(), buffer.size()))
      for (const char* at = buffer.data();
           (at = static_cast<const char*>(
                std::memchr(at, '\n', std::size_t(buffer.data() + count - at))));
           ++at)
        ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
}
BENCHMARK(BM_CountLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peak resident bytes that reading the graph, from the edge list or
// from its JSON, into the document adds to a process, as qvl-render reads it.
double peakResidentBytes(bool weighted, bool fromJson) {
  return qvl::bench::peakResidentBytes([&] {
    if (fromJson) {
      const std::string& path = jsonFileOf(weighted);
      const qvl::render::InputText text =
          qvl::render::readInput(path, qvl::render::DEFAULT_MAX_INPUT);
      return qvl::render::parseGraphDocument(text, path).document.has_value();
    }
    qvl::render::InputStream input(fileOf(weighted), qvl::render::DEFAULT_MAX_INPUT);
    return qvl::render::parseEdgeList(input, ',').document.has_value();
  });
}

void BM_PeakMemoryJson(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state)
    peak = peakResidentBytes(state.range(0) != 0, true);
  state.counters["peak_rss_MiB"] = peak / (1 << 20);
}
BENCHMARK(BM_PeakMemoryJson)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryEdgeList(benchmark::State& state) {
  const bool weighted = state.range(0) != 0;
  double peak = 0;
  for (auto _ : state)
    peak = peakResidentBytes(weighted, false);
  state.counters["peak_rss_MiB"] = peak / (1 << 20);
  state.counters["ratio"] = peak / peakResidentBytes(weighted, true);
  state.counters["target"] = 1;
  state.SetLabel(std::string(weighted ? "weighted" : "unweighted") +
                 " baseline=BM_PeakMemoryJson/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_PeakMemoryEdgeList)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
