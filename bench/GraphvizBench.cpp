// SPDX-License-Identifier: Apache-2.0
// qvl-render beside Graphviz on the same graphs (support/ComparisonGraph.h):
// 16-sided polygon nodes, one edge per node, positions pinned, 1-pixel pens,
// a 2000 x 2000 picture, at 10^4, 10^5 and 10^6 nodes. Both programs run as
// child processes, timed by the wall clock, their peak memory the child's
// own maximum resident set (wait4). Graphviz is `neato -n2 -Tpng`, on the
// CPU this benchmark runs on (it uses one thread). qvl-render runs on every
// CPU the machine offers, and again with one rasteriser thread
// (LP_NUM_THREADS=1) on this benchmark's CPU alone. The 10^6-node runs take
// minutes; skip them with --benchmark_filter=-/1000000.
#include "support/ComparisonGraph.h"
#include "support/QuietExec.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 2000;
constexpr double kMiB = 1024.0 * 1024.0;

const fs::path& folder() {
  static const TemporaryFolder made; // removed at exit
  return made.path;
}

struct GraphFiles {
  std::string json, dot;
};

// The graphs measured: the short-edge grid graph, and the hairball of
// uniformly random nodes and edges.
enum class Kind { Grid, Random };

// The graph of count nodes of kind in both forms, written on first use.
const GraphFiles& graph(size_t count, Kind kind = Kind::Grid) {
  static std::map<std::pair<size_t, Kind>, GraphFiles> written;
  const auto found = written.find({count, kind});
  if (found != written.end())
    return found->second;
  const std::string name = (kind == Kind::Grid ? "graph-" : "random-") + std::to_string(count);
  GraphFiles files{(folder() / (name + ".json")).string(), (folder() / (name + ".dot")).string()};
  if (kind == Kind::Grid)
    qvl::bench::writeComparisonGraph(count, kSide, files.json, files.dot);
  else
    qvl::bench::writeRandomGraph(count, kSide, files.json, files.dot);
  return written.emplace(std::pair(count, kind), files).first->second;
}

struct ChildRun {
  double seconds = 0;
  double peakBytes = 0;
};

enum class Cpus { ThisOne, Every };

// Runs arguments[0] with arguments, its output streams to /dev/null;
// throws std::runtime_error when it does not exit with status 0.
ChildRun runChild(const std::vector<std::string>& arguments, Cpus cpus,
                  const char* rasteriserThreads = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (cpus == Cpus::Every) {
      cpu_set_t every;
      CPU_ZERO(&every);
      for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_CONF) && cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &every);
      sched_setaffinity(0, sizeof every, &every);
    }
    if (rasteriserThreads != nullptr)
      setenv("LP_NUM_THREADS", rasteriserThreads, 1);
    qvl::bench::execQuietly(arguments);
  }
  if (child < 0)
    throw std::runtime_error("cannot fork");
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(arguments[0] + " failed");
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = double(usage.ru_maxrss) * 1024;
  return run;
}

ChildRun runNeato(size_t count, Kind kind = Kind::Grid) {
  return runChild(
      {"neato", "-n2", "-Tpng", graph(count, kind).dot, "-o", (folder() / "neato.png").string()},
      Cpus::ThisOne);
}

std::vector<std::string> qvlRender(size_t count, int side = kSide, Kind kind = Kind::Grid) {
  const std::string size = std::to_string(side) + "x" + std::to_string(side);
  return {QVL_RENDER_EXECUTABLE,          graph(count, kind).json, "--size", size, "-o",
          (folder() / "qvl.png").string()};
}

// Graphviz's fastest run of each graph so far in this process, and the peak
// of that run: what the memory ratios compare with.
std::map<size_t, ChildRun>& neatoBest() {
  static std::map<size_t, ChildRun> best;
  return best;
}

const ChildRun& neatoFigures(size_t count) {
  auto [found, made] = neatoBest().try_emplace(count);
  if (made)
    found->second = runNeato(count);
  return found->second;
}

// Times one child run per iteration, then hands the runs' peak memory in
// bytes to report; a failure of either skips the benchmark with its error.
template <typename Run, typename Report = void (*)(double)>
void timeRuns(
    benchmark::State& state, Run run, Report report = [](double) {}) {
  try {
    double peak = 0;
    for (auto _ : state) {
      const ChildRun figures = run();
      state.SetIterationTime(figures.seconds);
      peak = std::max(peak, figures.peakBytes);
    }
    state.counters["peak_MiB"] = peak / kMiB;
    report(peak);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_NeatoPng(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  timeRuns(state, [&] {
    const ChildRun run = runNeato(count);
    auto [found, made] = neatoBest().try_emplace(count, run);
    if (!made && run.seconds < found->second.seconds)
      found->second = run;
    return run;
  });
  state.SetLabel("neato -n2 -Tpng, one thread");
}

void BM_QvlRenderAllCores(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  timeRuns(state, [&] { return runChild(qvlRender(count), Cpus::Every); });
  state.SetLabel("baseline=BM_NeatoPng target<=0.2 every CPU");
}

void BM_QvlRenderOneRasteriser(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  timeRuns(state, [&] { return runChild(qvlRender(count), Cpus::ThisOne, "1"); });
  state.SetLabel("baseline=BM_NeatoPng target<=0.5 LP_NUM_THREADS=1 on one CPU");
}

// qvl-render reading the DOT file itself, the one neato draws.
void BM_QvlRenderDotOneRasteriser(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  std::vector<std::string> arguments = qvlRender(count);
  arguments[1] = graph(count).dot;
  timeRuns(state, [&] { return runChild(arguments, Cpus::ThisOne, "1"); });
  state.SetLabel("baseline=BM_NeatoPng target<=0.5 the DOT file, LP_NUM_THREADS=1 on one CPU");
}

// Peak memory over Graphviz's on the same graph, both of their own run.
void BM_QvlRenderPeakMemory(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  timeRuns(
      state, [&] { return runChild(qvlRender(count), Cpus::Every); },
      [&](double peak) {
        const double neato = neatoFigures(count).peakBytes;
        state.counters["neato_peak_MiB"] = neato / kMiB;
        state.counters["ratio"] = peak / neato;
        state.counters["target"] = 1;
      });
  state.SetLabel("baseline=BM_NeatoPng target<=1 peak memory over neato's");
}

// A 20000 x 20000 poster of 10^5 nodes, its peak memory over 1 GiB.
void BM_QvlRenderPosterPeakMemory(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count);
  timeRuns(
      state, [&] { return runChild(qvlRender(count, 20000), Cpus::Every); },
      [&](double peak) {
        state.counters["ratio"] = peak / (1024 * kMiB);
        state.counters["target"] = 1;
      });
  state.SetLabel("20000x20000, peak memory over 1 GiB target<=1");
}

// Graphviz on the hairball: one edge from each node to a random other.
void BM_NeatoPngRandom(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count, Kind::Random);
  timeRuns(state, [&] { return runNeato(count, Kind::Random); });
  state.SetLabel("neato -n2 -Tpng, one thread, random edges");
}

// qvl-render's default (a density picture) on the hairball, every CPU.
void BM_QvlRenderRandomAllCores(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count, Kind::Random);
  timeRuns(state, [&] { return runChild(qvlRender(count, kSide, Kind::Random), Cpus::Every); });
  state.SetLabel("baseline=BM_NeatoPngRandom target<=0.2 every CPU, random edges");
}

// The hairball drawn as lines (--density off), every CPU, and with one
// rasteriser thread on this benchmark's CPU alone.
std::vector<std::string> randomLines(size_t count) {
  std::vector<std::string> arguments = qvlRender(count, kSide, Kind::Random);
  arguments.insert(arguments.end(), {"--density", "off"});
  return arguments;
}

void BM_QvlRenderRandomLinesAllCores(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count, Kind::Random);
  timeRuns(state, [&] { return runChild(randomLines(count), Cpus::Every); });
  state.SetLabel("baseline=BM_NeatoPngRandom target<=0.2 every CPU, random edges as lines");
}

void BM_QvlRenderRandomLinesOneRasteriser(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  graph(count, Kind::Random);
  timeRuns(state, [&] { return runChild(randomLines(count), Cpus::ThisOne, "1"); });
  state.SetLabel(
      "baseline=BM_NeatoPngRandom target<=0.5 LP_NUM_THREADS=1 on one CPU, random edges as lines");
}

// The density picture of the hairball against its own bounds: seconds over
// limitSeconds as the ratio, peak memory over limitGiB as a counter.
void densityAgainst(benchmark::State& state, double limitSeconds, double limitGiB) {
  const auto count = size_t(state.range(0));
  graph(count, Kind::Random);
  std::vector<std::string> arguments = qvlRender(count, kSide, Kind::Random);
  arguments.insert(arguments.end(), {"--density", "on"});
  double seconds = 0;
  timeRuns(
      state,
      [&] {
        const ChildRun run = runChild(arguments, Cpus::Every);
        seconds = run.seconds;
        return run;
      },
      [&](double peak) {
        state.counters["ratio"] = seconds / limitSeconds;
        state.counters["target"] = 1;
        state.counters["memory_ratio"] = peak / (limitGiB * 1024 * kMiB);
      });
}

void BM_QvlRenderDensity(benchmark::State& state) {
  const bool huge = state.range(0) > 1000000;
  densityAgainst(state, huge ? 20 : 2, huge ? 8 : 1);
  state.SetLabel(huge ? "--density on, seconds over 20 s target<=1 (memory_ratio: over 8 GiB)"
                      : "--density on, seconds over 2 s target<=1 (memory_ratio: over 1 GiB)");
}

// Each graph measured a few times; the 10^6-node one once.
void sizes(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK(BM_NeatoPng)->Apply(sizes)->Arg(10000)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderAllCores)->Apply(sizes)->Arg(10000)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderOneRasteriser)->Apply(sizes)->Arg(10000)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderDotOneRasteriser)->Apply(sizes)->Arg(10000)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderPeakMemory)->Apply(sizes)->Arg(10000)->Arg(100000)->Repetitions(1);
BENCHMARK(BM_NeatoPng)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderAllCores)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderOneRasteriser)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderPeakMemory)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderPosterPeakMemory)->Apply(sizes)->Arg(100000)->Repetitions(1);
BENCHMARK(BM_NeatoPngRandom)->Apply(sizes)->Arg(100000)->Repetitions(1);
BENCHMARK(BM_QvlRenderRandomAllCores)->Apply(sizes)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderRandomLinesAllCores)->Apply(sizes)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_QvlRenderRandomLinesOneRasteriser)->Apply(sizes)->Arg(100000)->Repetitions(3);
BENCHMARK(BM_NeatoPngRandom)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderRandomLinesAllCores)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderRandomLinesOneRasteriser)->Apply(sizes)->Arg(1000000)->Repetitions(1);
BENCHMARK(BM_QvlRenderDensity)->Apply(sizes)->Arg(1000000)->Repetitions(3);
BENCHMARK(BM_QvlRenderDensity)->Apply(sizes)->Arg(10000000)->Repetitions(1);

} // namespace

BENCHMARK_MAIN();
