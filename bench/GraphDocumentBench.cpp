// SPDX-License-Identifier: Apache-2.0
// Reading node-link JSON into the render host's document, beside a bare
// simdjson On-Demand walk of the same text that reads every value and keeps
// none: the ratio is the reader's cost over the parser's own pace.
//
// The graph: N nodes with a 16-sided outline each, laid out on a grid, and
// one link per node (to the next one). The hairball pair reads the graph that
// qvl-render's density benchmarks draw: N nodes of an id and a position
// each, one 16-sided outline in the defaults, and one link from each node to
// a random other.
#include "GraphDocument.h"
#include "support/ComparisonGraph.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace {

void appendNumber(std::string& text, double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, end);
}

std::string graphText(int nodes) {
  std::string outline = "[";
  for (int k = 0; k < 16; ++k) {
    const double angle = 2 * std::numbers::pi * k / 16;
    outline += k ? ",[" : "[";
    appendNumber(outline, std::round(std::cos(angle) * 1e4) / 1e4);
    outline += ",";
    appendNumber(outline, std::round(std::sin(angle) * 1e4) / 1e4);
    outline += ",0]";
  }
  outline += "]";
  const int side = static_cast<int>(std::ceil(std::sqrt(nodes)));
  std::string text = "{\"directed\": false, \"nodes\": [\n";
  for (int i = 0; i < nodes; ++i) {
    text += i ? ",\n{\"id\": " : "{\"id\": ";
    text += std::to_string(i) + ", \"viewLayout\": [" + std::to_string(3 * (i % side)) + ", " +
            std::to_string(3 * (i / side)) +
            ", 0], \"viewSize\": [2, 2, 1], \"viewCoords\": " + outline + "}";
  }
  text += "],\n\"links\": [\n";
  for (int i = 0; i < nodes; ++i)
    text += (i ? ",\n{\"source\": " : "{\"source\": ") + std::to_string(i) +
            ", \"target\": " + std::to_string((i + 1) % nodes) + "}";
  text += "]}\n";
  return text;
}

const std::string& graph(int nodes) {
  static std::string text;
  static int made = 0;
  if (made != nodes) {
    text = graphText(nodes);
    made = nodes;
  }
  return text;
}

// The hairball graph's node-link JSON, as bench_Graphviz writes it.
const std::string& hairball(int nodes) {
  static std::string text;
  static int made = 0;
  if (made != nodes) {
    const TemporaryFolder folder;
    const std::string path = (folder.path / "graph.json").string();
    qvl::bench::writeRandomGraph(std::size_t(nodes), 2000, path,
                                 (folder.path / "graph.dot").string());
    std::ostringstream read;
    read << std::ifstream(path).rdbuf();
    text = read.str();
    made = nodes;
  }
  return text;
}

// Reads every number, string and key of a value and sums the numbers.
double walk(simdjson::ondemand::value value) {
  switch (value.type()) {
  case simdjson::ondemand::json_type::array: {
    double sum = 0;
    for (auto element : value.get_array())
      sum += walk(element.value());
    return sum;
  }
  case simdjson::ondemand::json_type::object: {
    double sum = 0;
    for (auto member : value.get_object()) {
      simdjson::ondemand::field field = std::move(member);
      sum += static_cast<double>(static_cast<std::string_view>(field.unescaped_key()).size());
      sum += walk(field.value());
    }
    return sum;
  }
  case simdjson::ondemand::json_type::number:
    return value.get_double();
  case simdjson::ondemand::json_type::string:
    return static_cast<double>(static_cast<std::string_view>(value.get_string()).size());
  case simdjson::ondemand::json_type::boolean:
    return value.get_bool() ? 1 : 0;
  default:
    return value.is_null() ? 0 : 1;
  }
}

// The baseline: the text copied into simdjson's padded buffer, as the reader
// does, and walked by a parser of its own, as a program that reads one file
// makes one (its index, four bytes per token, is fresh memory each time).
void walkText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(text);
    simdjson::ondemand::document document = parser.iterate(padded);
    double sum = 0;
    for (auto member : document.get_object()) {
      simdjson::ondemand::field field = std::move(member);
      sum += walk(field.value());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OnDemandWalk(benchmark::State& state) {
  walkText(state, graph(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OnDemandWalk)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void parseText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    qvl::render::ParseOutcome outcome = qvl::render::parseGraphDocument(text, "graph.json");
    if (!outcome.document) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome.document->nodes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseGraphDocument(benchmark::State& state) {
  parseText(state, graph(static_cast<int>(state.range(0))));
  state.SetLabel("baseline=BM_OnDemandWalk target=1.5");
}
BENCHMARK(BM_ParseGraphDocument)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_OnDemandWalkHairball(benchmark::State& state) {
  walkText(state, hairball(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OnDemandWalkHairball)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ParseHairball(benchmark::State& state) {
  parseText(state, hairball(static_cast<int>(state.range(0))));
  state.SetLabel("baseline=BM_OnDemandWalkHairball");
}
BENCHMARK(BM_ParseHairball)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
