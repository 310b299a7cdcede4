// SPDX-License-Identifier: Apache-2.0
// The entity's triangulation of simple outlines of 10^3 to 10^6 points beside
// the GLU tessellator on the same outlines, with a fit of its complexity (a
// ragged coastline, a star of random radii whose sweep crosses a sixth of its
// edges at once, and a map whose holes are bridged into one outline); the
// bridging of those holes; and how soon a self-crossing outline past the
// tessellation budget is given up.
#include "PolygonTriangulation.h"
#include "RingBridge.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
namespace triangulation = qvl::triangulation;

// The Koch snowflake after the given number of refinements: a simple outline
// of 3 * 4^level points, as ragged as a coastline.
CoordList snowflake(int level) {
  using Point = std::complex<double>;
  std::vector<Point> points{{0, 0}, {1, 0}, {0.5, -std::sqrt(3) / 2}};
  for (int l = 0; l < level; ++l) {
    std::vector<Point> refined;
    for (size_t i = 0; i < points.size(); ++i) {
      const Point a = points[i], d = (points[(i + 1) % points.size()] - a) / 3.0;
      refined.insert(refined.end(), {a, a + d, a + d + d * std::polar(1.0, M_PI / 3), a + 2.0 * d});
    }
    points.swap(refined);
  }
  CoordList outline;
  for (const Point& p : points)
    outline.emplace_back(float(p.real()), float(p.imag()), 0);
  return outline;
}

// Tessellates points with GLU, unbounded, once per iteration.
void measureTessellation(benchmark::State& state, const CoordList& points) {
  std::vector<float> vertices;
  const triangulation::TessellationBudget unbounded{size_t(-1), size_t(-1), size_t(-1), 1};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        triangulation::tessellate(points.data(), points.size(), vertices, unbounded));
  state.SetComplexityN(int64_t(points.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void BM_GluSnowflake(benchmark::State& state) {
  measureTessellation(state, snowflake(int(state.range(0))));
}
// GLU's sweep keeps its edges in a list: past 5 * 10^4 points it takes
// tens of seconds (27 s at 2 * 10^5 here), so it is measured up to there.
BENCHMARK(BM_GluSnowflake)->DenseRange(4, 7)->Unit(benchmark::kMillisecond);

// Triangulates points once per iteration, reported against baseline; an
// error when the outline is not triangulated as simple.
void measureTriangulation(benchmark::State& state, const CoordList& points, const char* baseline) {
  std::vector<uint32_t> triangles;
  bool clipped = true;
  for (auto _ : state) {
    clipped = triangulation::triangulateSimple(points.data(), points.size(), triangles) && clipped;
    benchmark::DoNotOptimize(triangles.data());
  }
  if (!clipped)
    state.SkipWithError("the outline was not triangulated as simple");
  state.SetComplexityN(int64_t(points.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
  state.SetLabel(baseline);
}

void BM_TriangulateSnowflake(benchmark::State& state) {
  measureTriangulation(state, snowflake(int(state.range(0))), "baseline=BM_GluSnowflake");
}
BENCHMARK(BM_TriangulateSnowflake)
    ->DenseRange(4, 9)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// A star of count corners at even angles, radii drawn from [0.5, 1): a
// vertical line crosses up to a sixth of its edges.
CoordList randomStar(int count) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> radius(0.5, 1);
  CoordList outline;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * i / count, r = radius(random);
    outline.emplace_back(float(r * std::cos(angle)), float(r * std::sin(angle)), 0);
  }
  return outline;
}

void BM_GluStar(benchmark::State& state) {
  measureTessellation(state, randomStar(int(state.range(0))));
}
// GLU's list-kept sweep took 86 s on 10^5 points here: measured up to 10^4.
BENCHMARK(BM_GluStar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TriangulateStar(benchmark::State& state) {
  measureTriangulation(state, randomStar(int(state.range(0))), "baseline=BM_GluStar");
}
BENCHMARK(BM_TriangulateStar)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// A square land of k x k holes, 8-cornered stars at every other angle, rows
// level with each other: about 8 k^2 ring points.
struct HoledSquare {
  CoordList outer;
  std::vector<CoordList> holes;
};
HoledSquare holedSquare(int k) {
  HoledSquare map{
      {{0, 0, 0}, {float(k + 1), 0, 0}, {float(k + 1), float(k + 1), 0}, {0, float(k + 1), 0}}, {}};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      CoordList hole;
      for (int c = 0; c < 8; ++c) {
        const double angle = 2 * M_PI * c / 8, r = c % 2 == 0 ? 0.4 : 0.2;
        hole.emplace_back(float(1 + i + r * std::cos(angle)), float(1 + j + r * std::sin(angle)),
                          0);
      }
      map.holes.push_back(std::move(hole));
    }
  return map;
}

CoordList bridgedSquare(int k) {
  const HoledSquare map = holedSquare(k);
  return qvl::render::bridgeRings(map.outer, map.holes);
}

void BM_GluHoles(benchmark::State& state) {
  measureTessellation(state, bridgedSquare(int(state.range(0))));
}
// Up to 10^4 points: GLU's list-kept sweep grows as fast here.
BENCHMARK(BM_GluHoles)->Arg(10)->Arg(33)->Unit(benchmark::kMillisecond);

void BM_TriangulateHoles(benchmark::State& state) {
  measureTriangulation(state, bridgedSquare(int(state.range(0))), "baseline=BM_GluHoles");
}
// 11 k^2 points: about 10^3 to 10^6.
BENCHMARK(BM_TriangulateHoles)
    ->Arg(10)
    ->Arg(33)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The bridging itself, from the rings to one outline.
void BM_BridgeHoles(benchmark::State& state) {
  const HoledSquare map = holedSquare(int(state.range(0)));
  size_t points = 0;
  for (auto _ : state) {
    const CoordList outline = qvl::render::bridgeRings(map.outer, map.holes);
    points = outline.size();
    benchmark::DoNotOptimize(outline.data());
  }
  state.SetComplexityN(int64_t(points));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points));
}
BENCHMARK(BM_BridgeHoles)
    ->Arg(10)
    ->Arg(33)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Every 1500th corner of 3001 in one stroke: millions of crossings, which
// the budget refuses before GLU starts.
void BM_TessellateOverBudget(benchmark::State& state) {
  CoordList points;
  for (int i = 0; i < 3001; ++i) {
    const double angle = 2 * M_PI * double((i * 1500) % 3001) / 3001;
    points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0);
  }
  std::vector<float> vertices;
  for (auto _ : state)
    if (triangulation::tessellate(points.data(), points.size(), vertices) !=
        triangulation::Tessellated::OVER_BUDGET)
      state.SkipWithError("the star was tessellated");
  state.SetLabel("target: well within 1 s");
}
BENCHMARK(BM_TessellateOverBudget)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
