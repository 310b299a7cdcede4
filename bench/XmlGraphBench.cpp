// SPDX-License-Identifier: Apache-2.0
// Reading GraphML and GEXF of 10^6 edges, streamed from a file, beside what
// the targets allow and what the parser alone costs:
//
// - BM_ReadXmlGraph/F (F = 0 GraphML, 1 GEXF): the reader, from the file into
//   the document; baseline BM_Rate100MBps/F, the time that reading the same
//   bytes at 100 MB/s takes (manual time), so that a ratio of at most 1 is a
//   rate of at least 100 MB/s on the one core the benchmark runs on.
// - BM_ExpatWalk/F: expat alone walking the same file with empty handlers
//   (for information: the reader's own cost is the difference).
// - BM_PeakMemoryXml/F: the peak resident memory of a process that reads the
//   file into the document, beside BM_PeakMemoryJson, the same for the
//   node-link JSON of the same graph (read as qvl-render reads it); each
//   reports ratio = its peak over the JSON's, target 1.
//
// The graph: 10^5 nodes with a position, a size and a colour each, as networkx
// writes them, and 10^6 edges with a weight, each node to ten others.
#include "GraphDocument.h"
#include "InputText.h"
#include "XmlGraph.h"

#include "support/PeakMemory.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int NODES = 100000;
constexpr int EDGES_PER_NODE = 10;
constexpr double RATE_FLOOR = 100e6; // bytes per second

enum Format { GRAPHML = 0, GEXF = 1, JSON = 2 };

const char* colorOf(int i) {
  static const char* const PALETTE[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e"};
  return PALETTE[i % 5];
}

int targetOf(int node, int k) {
  return int((std::int64_t(node) * 7919 + std::int64_t(k) * 104729 + 1) % NODES);
}

void writeGraphMl(std::ostream& out) {
  out << "<?xml version='1.0' encoding='utf-8'?>\n"
         "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
         "  <key id=\"d4\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\" />\n"
         "  <key id=\"d3\" for=\"node\" attr.name=\"color\" attr.type=\"string\" />\n"
         "  <key id=\"d2\" for=\"node\" attr.name=\"size\" attr.type=\"double\" />\n"
         "  <key id=\"d1\" for=\"node\" attr.name=\"y\" attr.type=\"double\" />\n"
         "  <key id=\"d0\" for=\"node\" attr.name=\"x\" attr.type=\"double\" />\n"
         "  <graph edgedefault=\"undirected\">\n";
  for (int i = 0; i < NODES; ++i)
    out << "    <node id=\"" << i << "\">\n      <data key=\"d0\">" << (i % 316) * 3.25
        << "</data>\n      <data key=\"d1\">" << (i / 316) * 3.25
        << "</data>\n      <data key=\"d2\">2.0</data>\n      <data key=\"d3\">" << colorOf(i)
        << "</data>\n    </node>\n";
  for (int i = 0; i < NODES; ++i)
    for (int k = 0; k < EDGES_PER_NODE; ++k)
      out << "    <edge source=\"" << i << "\" target=\"" << targetOf(i, k)
          << "\">\n      <data key=\"d4\">" << 1 + k % 3 << ".0</data>\n    </edge>\n";
  out << "  </graph>\n</graphml>\n";
}

void writeGexf(std::ostream& out) {
  out << "<?xml version='1.0' encoding='utf-8'?>\n"
         "<gexf xmlns:viz=\"http://www.gexf.net/1.2draft/viz\" "
         "xmlns=\"http://www.gexf.net/1.2draft\" version=\"1.2\">\n"
         "  <graph defaultedgetype=\"undirected\" mode=\"static\">\n    <nodes>\n";
  for (int i = 0; i < NODES; ++i) {
    const char* color = colorOf(i);
    out << "      <node id=\"" << i << "\" label=\"" << i << "\">\n        <viz:color r=\""
        << std::stoi(std::string(color + 1, 2), nullptr, 16) << "\" g=\""
        << std::stoi(std::string(color + 3, 2), nullptr, 16) << "\" b=\""
        << std::stoi(std::string(color + 5, 2), nullptr, 16)
        << "\" a=\"1.0\" />\n        <viz:size value=\"2.0\" />\n        <viz:position x=\""
        << (i % 316) * 3.25 << "\" y=\"" << (i / 316) * 3.25 << "\" z=\"0.0\" />\n      </node>\n";
  }
  out << "    </nodes>\n    <edges>\n";
  std::int64_t id = 0;
  for (int i = 0; i < NODES; ++i)
    for (int k = 0; k < EDGES_PER_NODE; ++k)
      out << "      <edge source=\"" << i << "\" target=\"" << targetOf(i, k) << "\" id=\"" << id++
          << "\" weight=\"" << 1 + k % 3 << ".0\" />\n";
  out << "    </edges>\n  </graph>\n</gexf>\n";
}

void writeJson(std::ostream& out) {
  out << "{\"directed\": false, \"nodes\": [\n";
  for (int i = 0; i < NODES; ++i)
    out << (i ? ",\n" : "") << "{\"id\": \"" << i << "\", \"viewLayout\": [" << (i % 316) * 3.25
        << ", " << (i / 316) * 3.25 << ", 0], \"viewSize\": [2.0, 2.0, 0], \"viewColor\": \""
        << colorOf(i) << "\"}";
  out << "],\n\"links\": [\n";
  for (int i = 0; i < NODES; ++i)
    for (int k = 0; k < EDGES_PER_NODE; ++k)
      out << (i || k ? ",\n" : "") << "{\"source\": \"" << i << "\", \"target\": \""
          << targetOf(i, k) << "\", \"viewSize\": " << 1 + k % 3 << ".0}";
  out << "]}\n";
}

// The three files of the graph, written once.
const std::string& fileOf(int format) {
  static TemporaryFolder folder;
  static std::string paths[3];
  if (paths[format].empty()) {
    static const char* const NAMES[] = {"graph.graphml", "graph.gexf", "graph.json"};
    const std::string path = (folder.path / NAMES[format]).string();
    std::ofstream out(path);
    if (format == GRAPHML)
      writeGraphMl(out);
    else if (format == GEXF)
      writeGexf(out);
    else
      writeJson(out);
    paths[format] = path;
  }
  return paths[format];
}

std::int64_t sizeOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return std::int64_t(file.tellg());
}

qvl::render::GraphDocument readXml(const std::string& path) {
  qvl::render::InputStream input(path, qvl::render::DEFAULT_MAX_INPUT);
  qvl::render::ParseOutcome outcome = qvl::render::parseXmlGraph(input);
  if (!outcome.document) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    std::abort();
  }
  return std::move(*outcome.document);
}

void BM_ReadXmlGraph(benchmark::State& state) {
  const std::string& path = fileOf(int(state.range(0)));
  for (auto _ : state) {
    qvl::render::GraphDocument document = readXml(path);
    benchmark::DoNotOptimize(document.links.data());
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
  state.SetLabel(std::string(state.range(0) == GRAPHML ? "GraphML" : "GEXF") +
                 " baseline=BM_Rate100MBps/" + std::to_string(state.range(0)) +
                 "/manual_time target=1");
}
BENCHMARK(BM_ReadXmlGraph)->Arg(GRAPHML)->Arg(GEXF)->Unit(benchmark::kMillisecond);

void BM_Rate100MBps(benchmark::State& state) {
  const std::int64_t bytes = sizeOf(fileOf(int(state.range(0))));
  for (auto _ : state)
    state.SetIterationTime(double(bytes) / RATE_FLOOR);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Rate100MBps)->Arg(GRAPHML)->Arg(GEXF)->UseManualTime()->Unit(benchmark::kMillisecond);

void XMLCALL ignoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ignoreEnd(void*, const XML_Char*) {}

void BM_ExpatWalk(benchmark::State& state) {
  const std::string& path = fileOf(int(state.range(0)));
  for (auto _ : state) {
    qvl::render::InputStream input(path, qvl::render::DEFAULT_MAX_INPUT);
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, ignoreStart, ignoreEnd);
    for (;;) {
      void* buffer = XML_GetBuffer(parser, 1 << 16);
      const std::size_t count = input.read(static_cast<char*>(buffer), 1 << 16);
      if (XML_ParseBuffer(parser, int(count), count == 0) != XML_STATUS_OK)
        std::abort();
      if (count == 0)
        break;
    }
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
}
BENCHMARK(BM_ExpatWalk)->Arg(GRAPHML)->Arg(GEXF)->Unit(benchmark::kMillisecond);

// The peak resident bytes that reading the file of format into the document,
// as qvl-render does, adds to a process.
double peakResidentBytes(int format) {
  const std::string& path = fileOf(format);
  return qvl::bench::peakResidentBytes([&] {
    if (format != JSON)
      return !readXml(path).links.empty();
    const qvl::render::InputText text =
        qvl::render::readInput(path, qvl::render::DEFAULT_MAX_INPUT);
    return qvl::render::parseGraphDocument(text, path).document.has_value();
  });
}

void BM_PeakMemoryJson(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state)
    peak = peakResidentBytes(JSON);
  state.counters["peak_rss_MiB"] = peak / (1 << 20);
}
BENCHMARK(BM_PeakMemoryJson)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryXml(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state)
    peak = peakResidentBytes(int(state.range(0)));
  state.counters["peak_rss_MiB"] = peak / (1 << 20);
  state.counters["ratio"] = peak / peakResidentBytes(JSON);
  state.counters["target"] = 1;
  state.SetLabel(std::string(state.range(0) == GRAPHML ? "GraphML" : "GEXF") +
                 " baseline=BM_PeakMemoryJson");
}
BENCHMARK(BM_PeakMemoryXml)->Arg(GRAPHML)->Arg(GEXF)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
