// SPDX-License-Identifier: Apache-2.0
// The tile pyramid of the 10^5-node comparison graph (support/ComparisonGraph.h)
// in 256-pixel tiles, written by qvl-render --tiles, beside what a user would
// do without it: one picture of the top level's side from qvl-render, cut
// into the same XYZ tiles by `vips dzsave --layout google` (Debian's
// libvips-tools). The graph's nodes are 0.17% of its width, so the 16-pixel
// rule ends its pyramid at level 6, 16384 pixels a side (nodes 28 pixels
// wide); 65536 pixels would take nodes four times smaller. And the same pyramid in two shards, run
// side by side, each held to half of the CPUs, beside one process on all of them. Whole processes,
// timed by the wall clock; peak memory is the child's own maximum resident set (wait4). Each run
// takes from seconds to many minutes: one repetition each.
#include "support/ComparisonGraph.h"
#include "support/QuietExec.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kNodes = 100000;
constexpr int kTopLevel = 6;
constexpr int kTopSide = 256 << kTopLevel;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

const fs::path& folder() {
  static const TemporaryFolder made; // removed at exit
  return made.path;
}

const std::string& graph() {
  static const std::string json = [] {
    const std::string path = (folder() / "graph.json").string();
    qvl::bench::writeComparisonGraph(kNodes, 2000, path, (folder() / "graph.dot").string());
    return path;
  }();
  return json;
}

// Every CPU of the machine (the benchmarks themselves run pinned to one).
std::vector<int> everyCpu() {
  std::vector<int> cpus;
  for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN) && cpu < CPU_SETSIZE; ++cpu)
    cpus.push_back(int(cpu));
  return cpus;
}

// Starts arguments[0] on cpus, its output streams to /dev/null.
pid_t start(const std::vector<std::string>& arguments, const std::vector<int>& cpus) {
  const pid_t child = fork();
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
      CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    qvl::bench::execQuietly(arguments);
  }
  if (child < 0)
    throw std::runtime_error("cannot fork");
  return child;
}

// Waits for child; its peak resident bytes. Throws when it failed.
double finish(pid_t child, const std::string& name) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(name + " failed");
  return double(usage.ru_maxrss) * 1024;
}

std::vector<std::string> pyramidCommand(const fs::path& out) {
  return {QVL_RENDER_EXECUTABLE, graph(),      "--tiles",
          out.string(),          "--max-zoom", std::to_string(kTopLevel)};
}

// Times the runs of one repetition, each in a fresh folder.
template <class Run>
void timed(benchmark::State& state, Run run) {
  graph();
  for (auto _ : state) {
    const fs::path out = folder() / "out";
    fs::remove_all(out);
    const auto begin = std::chrono::steady_clock::now();
    run(out);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
}

void BM_QvlRenderPictureCutByVips(benchmark::State& state) {
  timed(state, [](const fs::path& out) {
    fs::create_directories(out);
    const std::string picture = (out / "poster.png").string();
    const std::string side = std::to_string(kTopSide);
    finish(start({QVL_RENDER_EXECUTABLE, graph(), "-o", picture, "--size", side + "x" + side},
                 everyCpu()),
           "qvl-render");
    finish(start({"vips", "dzsave", picture, (out / "tiles").string(), "--layout", "google",
                  "--tile-size", "256", "--overlap", "0", "--suffix", ".png"},
                 everyCpu()),
           "vips dzsave");
  });
  state.SetLabel("qvl-render 16384x16384 PNG, vips dzsave --layout google");
}

void BM_QvlRenderPyramid(benchmark::State& state) {
  double peak = 0;
  timed(state, [&](const fs::path& out) {
    peak = finish(start(pyramidCommand(out), everyCpu()), "qvl-render --tiles");
  });
  state.counters["peak_GiB"] = peak / kGiB;
  state.SetLabel("baseline=BM_QvlRenderPictureCutByVips target<=0.5 levels 0 to 6");
}

void BM_QvlRenderPyramidPeakMemory(benchmark::State& state) {
  double peak = 0;
  timed(state, [&](const fs::path& out) {
    peak = finish(start(pyramidCommand(out), everyCpu()), "qvl-render --tiles");
  });
  state.counters["ratio"] = peak / kGiB;
  state.counters["target"] = 1;
  state.SetLabel("peak memory over 1 GiB target<=1");
}

void BM_QvlRenderPyramidOneProcess(benchmark::State& state) {
  timed(state,
        [](const fs::path& out) { finish(start(pyramidCommand(out), everyCpu()), "qvl-render"); });
  state.SetLabel("every CPU");
}

void BM_QvlRenderPyramidTwoShards(benchmark::State& state) {
  const std::vector<int> cpus = everyCpu();
  const std::vector<int> first(cpus.begin(), cpus.begin() + long(cpus.size() / 2));
  const std::vector<int> second(cpus.begin() + long(cpus.size() / 2), cpus.end());
  timed(state, [&](const fs::path& out) {
    std::vector<std::string> one = pyramidCommand(out), two = pyramidCommand(out);
    one.insert(one.end(), {"--shard", "1/2"});
    two.insert(two.end(), {"--shard", "2/2"});
    const pid_t a = start(one, first.empty() ? cpus : first);
    const pid_t b = start(two, second);
    finish(a, "shard 1/2");
    finish(b, "shard 2/2");
  });
  state.SetLabel("baseline=BM_QvlRenderPyramidOneProcess target<=1.2 side by side, half the CPUs "
                 "each");
}

BENCHMARK(BM_QvlRenderPictureCutByVips)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_QvlRenderPyramid)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_QvlRenderPyramidPeakMemory)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_QvlRenderPyramidOneProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_QvlRenderPyramidTwoShards)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
