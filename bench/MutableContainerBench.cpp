// SPDX-License-Identifier: Apache-2.0
// Benchmarks of qvl::MutableContainer, each beside its baseline in the same
// run: dense reads beside a bounds-checked read of a plain std::vector that
// gives the default past its end, sparse reads beside std::unordered_map and
// the flat hash maps of abseil and Boost (the same ids, pointing at the very
// same values), write
// patterns over sizes 10^3 to 10^7 with their complexity, and the memory each
// shape takes per held value beside the baseline containers.
//
// Labels carry the container's shape, the baseline and the target (time
// ratio) for the ratio table of ./dev bench.
#include <quorvel/Coord.h>
#include <quorvel/MutableContainer.h>

#include <benchmark/benchmark.h>

#ifdef QVL_BENCH_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif
#include <boost/unordered/unordered_flat_map.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------
// Every allocation of the process is counted (usable bytes, as malloc hands
// them out), so that the memory a container takes is measured, not estimated.

namespace {
std::size_t liveBytes = 0;

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr)
    throw std::bad_alloc();
  liveBytes += malloc_usable_size(p);
  return p;
}
void release(void* p) noexcept {
  if (p == nullptr)
    return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}

namespace {

using qvl::Coord;
using qvl::CoordList;
using Container = qvl::MutableContainer<CoordList>;

const CoordList HELD_VALUE{Coord(1, 2, 3)};
// A value no container of these benchmarks holds.
const CoordList UNHELD_VALUE{Coord(7, 7, 7), Coord(8, 8, 8)};

std::vector<uint32_t> randomIds(std::size_t count, uint32_t bound, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> pick(0, bound - 1);
  std::vector<uint32_t> ids(count);
  for (uint32_t& id : ids)
    id = pick(random);
  return ids;
}

// Distinct ids drawn from [0, bound).
std::vector<uint32_t> distinctRandomIds(std::size_t count, uint32_t bound, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> pick(0, bound - 1);
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> ids;
  while (ids.size() < count) {
    const uint32_t id = pick(random);
    if (seen.insert(id).second)
      ids.push_back(id);
  }
  return ids;
}

// The number of ids a search for a value nobody holds yields: the range in
// VECT, the held ids in HASH. It tells the shape from the public interface.
std::size_t searchedIds(const Container& container) {
  std::unique_ptr<qvl::Iterator<unsigned int>> it(container.findAll(UNHELD_VALUE, false));
  std::size_t count = 0;
  for (; it->hasNext(); it->next())
    ++count;
  return count;
}

// ---------------------------------------------------------------------------
// Reads.

// A container with the values at ids firstId to firstId + n - 1 (VECT), the
// same values reached through a plain vector of pointers, and random ids of
// the range.
struct DenseFixture {
  DenseFixture(uint32_t n, uint32_t firstId) : firstId(firstId), randomOrder(randomIds(n, n, 1)) {
    for (uint32_t id = firstId; id < firstId + n; ++id)
      container.set(id, CoordList(1 + id % 3, Coord(float(id), 0, 0)));
    for (uint32_t id = firstId; id < firstId + n; ++id)
      pointers.push_back(&container.get(id));
    for (uint32_t& id : randomOrder)
      id += firstId;
    if (searchedIds(container) != n)
      std::abort();
  }
  Container container;
  uint32_t firstId;
  std::vector<const CoordList*> pointers;
  std::vector<uint32_t> randomOrder;
};

const DenseFixture& denseFixture(uint32_t n, uint32_t firstId = 0) {
  static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<DenseFixture>> fixtures;
  std::unique_ptr<DenseFixture>& fixture = fixtures[{n, firstId}];
  if (!fixture)
    fixture = std::make_unique<DenseFixture>(n, firstId);
  return *fixture;
}

// The baseline read: a bounds test, the slot's value within, the default past
// the end, as a container that gives the default outside its range must do.
const CoordList& checkedRead(const std::vector<const CoordList*>& pointers, std::size_t k,
                             const CoordList& defaultValue) {
  return k < pointers.size() ? *pointers[k] : defaultValue;
}

void denseSequentialContainer(benchmark::State& state) {
  const DenseFixture& f = denseFixture(uint32_t(state.range(0)));
  const uint32_t n = uint32_t(state.range(0));
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id = 0; id < n; ++id)
      sum += f.container.get(id).size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.SetLabel("VECT baseline=BM_DenseGetSequentialVector target=1.1");
}

void denseSequentialVector(benchmark::State& state) {
  const DenseFixture& f = denseFixture(uint32_t(state.range(0)));
  const uint32_t n = uint32_t(state.range(0));
  const CoordList& defaultValue = f.container.getDefault();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id = 0; id < n; ++id)
      sum += checkedRead(f.pointers, id, defaultValue).size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Reads in random order of the range from id 0 or, ABOVE_ZERO, of the range
// of the same size that starts at id n.
template <bool ABOVE_ZERO>
void denseRandomContainer(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const DenseFixture& f = denseFixture(n, ABOVE_ZERO ? n : 0);
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id : f.randomOrder)
      sum += f.container.get(id).size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * f.randomOrder.size()));
  state.SetLabel(ABOVE_ZERO ? "VECT baseline=BM_DenseGetRandomAboveZeroVector"
                            : "VECT baseline=BM_DenseGetRandomVector target=1.1");
}

template <bool ABOVE_ZERO>
void denseRandomVector(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const DenseFixture& f = denseFixture(n, ABOVE_ZERO ? n : 0);
  const CoordList& defaultValue = f.container.getDefault();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id : f.randomOrder)
      sum += checkedRead(f.pointers, std::size_t(id) - f.firstId, defaultValue).size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * f.randomOrder.size()));
}

// n values at distinct random ids over a range spread times larger (HASH),
// the same ids in each baseline map pointing at the container's values, the
// held ids in random order, and as many ids that nobody holds.
struct SparseFixture {
  SparseFixture(uint32_t n, uint32_t spread) {
    std::vector<uint32_t> ids = distinctRandomIds(2 * std::size_t(n), spread * n, 2);
    held.assign(ids.begin(), ids.begin() + n);
    missing.assign(ids.begin() + n, ids.end());
    for (uint32_t id : held)
      container.set(id, CoordList(1 + id % 3, Coord(float(id), 0, 0)));
    if (searchedIds(container) != n)
      std::abort();
    for (uint32_t id : held) {
      const CoordList* value = &container.get(id);
      standard.emplace(id, value);
#ifdef QVL_BENCH_HAVE_ABSL
      abseil.emplace(id, value);
#endif
      boost.emplace(id, value);
    }
    std::shuffle(held.begin(), held.end(), std::mt19937(3));
  }
  Container container;
  std::unordered_map<uint32_t, const CoordList*> standard;
#ifdef QVL_BENCH_HAVE_ABSL
  absl::flat_hash_map<uint32_t, const CoordList*> abseil;
#endif
  boost::unordered_flat_map<uint32_t, const CoordList*> boost;
  std::vector<uint32_t> held;
  std::vector<uint32_t> missing;
};

// The fixture of a sparse benchmark's arguments: count, spread.
const SparseFixture& sparseFixture(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<SparseFixture>> fixtures;
  std::unique_ptr<SparseFixture>& fixture = fixtures[{state.range(0), state.range(1)}];
  if (!fixture)
    fixture = std::make_unique<SparseFixture>(uint32_t(state.range(0)), uint32_t(state.range(1)));
  return *fixture;
}

const std::vector<uint32_t>& lookedUp(const SparseFixture& f, bool hit) {
  return hit ? f.held : f.missing;
}

void sparseContainer(benchmark::State& state, bool hit, std::string label) {
  const SparseFixture& f = sparseFixture(state);
  const std::vector<uint32_t>& ids = lookedUp(f, hit);
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id : ids)
      sum += f.container.get(id).size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * ids.size()));
  state.SetLabel("HASH " + label);
}

// The container's read with a map: the held value or the default.
template <typename MAP>
void sparseMap(benchmark::State& state, bool hit, const MAP SparseFixture::*map) {
  const SparseFixture& f = sparseFixture(state);
  const std::vector<uint32_t>& ids = lookedUp(f, hit);
  const MAP& m = f.*map;
  const CoordList& defaultValue = f.container.getDefault();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (uint32_t id : ids) {
      const auto found = m.find(id);
      sum += (found == m.end() ? defaultValue : *found->second).size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * ids.size()));
}

// ---------------------------------------------------------------------------
// Writes, on numbers, so that the figures are the container's own and not the
// allocator's. A new container per iteration; baselines do the same writes.

using Numbers = qvl::MutableContainer<double>;

const std::vector<uint32_t>& scatteredIds(uint32_t n) {
  static std::map<uint32_t, std::vector<uint32_t>> ids;
  std::vector<uint32_t>& chosen = ids[n];
  if (chosen.empty())
    chosen = randomIds(n, 100 * n, 4);
  return chosen;
}

using FlatMap = boost::unordered_flat_map<uint32_t, double>;

void finishWrites(benchmark::State& state, int64_t writesPerIteration) {
  state.SetItemsProcessed(int64_t(state.iterations()) * writesPerIteration);
  state.SetComplexityN(state.range(0));
}

// Each write pattern is one loop, run on the container and on its baseline;
// these adapters are all that differs between the two.
void put(Numbers& c, uint32_t id, double value) {
  c.set(id, value);
}
void put(FlatMap& m, uint32_t id, double value) {
  m.insert_or_assign(id, value);
}
// The vector's baseline of ascending writes from id 0: each write appends.
void put(std::vector<double>& v, uint32_t, double value) {
  v.push_back(value);
}
void drop(Numbers& c, uint32_t id) {
  c.set(id, 0.0);
}
void drop(FlatMap& m, uint32_t id) {
  m.erase(id);
}
double read(const Numbers& c, uint32_t id) {
  return c.get(id);
}
double read(const std::vector<double>& v, uint32_t id) {
  return v[id];
}
FlatMap::const_iterator read(const FlatMap& m, uint32_t id) {
  return m.find(id);
}
std::size_t held(const Numbers& c) {
  return c.numberOfNonDefaultValues();
}
std::size_t held(const FlatMap& m) {
  return m.size();
}

// Ids 0 to n - 1 in turn.
template <typename STORE>
void setAscending(benchmark::State& state, const char* label) {
  const uint32_t n = uint32_t(state.range(0));
  for (auto _ : state) {
    STORE s;
    for (uint32_t id = 0; id < n; ++id)
      put(s, id, 1.0 + id);
    benchmark::DoNotOptimize(read(s, n / 2));
  }
  finishWrites(state, n);
  state.SetLabel(label);
}

template <typename STORE>
void setScattered(benchmark::State& state, const char* label) {
  const std::vector<uint32_t>& ids = scatteredIds(uint32_t(state.range(0)));
  for (auto _ : state) {
    STORE s;
    for (uint32_t id : ids)
      put(s, id, 1.0 + id);
    benchmark::DoNotOptimize(read(s, ids[0]));
  }
  finishWrites(state, int64_t(ids.size()));
  state.SetLabel(label);
}

// Each id in turn gets a value, then the default again.
template <typename STORE>
void setAlternating(benchmark::State& state, const char* label) {
  const uint32_t n = uint32_t(state.range(0));
  for (auto _ : state) {
    STORE s;
    for (uint32_t id = 0; id < n; ++id) {
      put(s, id, 1.0 + id);
      drop(s, id);
    }
    benchmark::DoNotOptimize(held(s));
  }
  finishWrites(state, 2 * int64_t(n));
  state.SetLabel(label);
}

// Rounds over ids 0 to n - 1: fill every id, then erase nine in ten. The
// first write of each later round finds a tenth of the range held and turns
// the container sparse; past three eighths it turns dense again.
constexpr int SWITCH_ROUNDS = 4;

template <typename STORE>
void setSwitching(benchmark::State& state, const char* label) {
  const uint32_t n = uint32_t(state.range(0));
  for (auto _ : state) {
    STORE s;
    for (int round = 0; round < SWITCH_ROUNDS; ++round) {
      for (uint32_t id = 0; id < n; ++id)
        put(s, id, 1.0 + id);
      for (uint32_t id = 0; id < n; ++id)
        if (id % 10 != 0)
          drop(s, id);
    }
    benchmark::DoNotOptimize(held(s));
  }
  finishWrites(state, SWITCH_ROUNDS * (int64_t(n) + int64_t(n) * 9 / 10));
  state.SetLabel(label);
}

// ---------------------------------------------------------------------------
// Memory per held value: the bytes a structure holds, measured by the
// allocation counter, over the number of values, without the values
// themselves (which every structure here reaches by pointer).

// Bytes that building structure takes, by the allocation counter.
template <typename BUILD>
double bytesTaken(BUILD build) {
  const std::size_t before = liveBytes;
  auto structure = build();
  const double taken = double(liveBytes - before);
  benchmark::DoNotOptimize(structure);
  return taken;
}

// What one held coordinate list takes on its own: the object and its points.
double bytesOfOneValue() {
  const std::size_t before = liveBytes;
  CoordList* value = new CoordList(HELD_VALUE);
  const double taken = double(liveBytes - before);
  delete value;
  return taken;
}

void memoryDense(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  double container = 0;
  double vector = 0;
  for (auto _ : state) {
    container = bytesTaken([n] {
      auto c = std::make_unique<Container>();
      for (uint32_t id = 0; id < n; ++id)
        c->set(id, HELD_VALUE);
      return c;
    });
    container -= n * bytesOfOneValue();
    vector = bytesTaken([n] {
      auto v = std::make_unique<std::vector<const CoordList*>>();
      for (uint32_t id = 0; id < n; ++id)
        v->push_back(&HELD_VALUE);
      return v;
    });
  }
  state.counters["bytes_per_value"] = container / n;
  state.counters["vector_bytes_per_value"] = vector / n;
  state.counters["ratio"] = container / vector;
  state.SetLabel("VECT, against std::vector<T*>");
}

template <typename MAP>
double mapBytes(const std::vector<uint32_t>& ids) {
  return bytesTaken([&ids] {
    auto m = std::make_unique<MAP>();
    for (uint32_t id : ids)
      m->emplace(id, &HELD_VALUE);
    return m;
  });
}

void memorySparse(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const std::vector<uint32_t> ids = distinctRandomIds(n, 100 * n, 5);
  double container = 0;
  std::map<std::string, double> baselines;
  for (auto _ : state) {
    container = bytesTaken([&ids] {
      auto c = std::make_unique<Container>();
      for (uint32_t id : ids)
        c->set(id, HELD_VALUE);
      return c;
    });
    container -= n * bytesOfOneValue();
    baselines["std_unordered_map"] = mapBytes<std::unordered_map<uint32_t, const CoordList*>>(ids);
#ifdef QVL_BENCH_HAVE_ABSL
    baselines["absl_flat_hash_map"] =
        mapBytes<absl::flat_hash_map<uint32_t, const CoordList*>>(ids);
#endif
    baselines["boost_unordered_flat_map"] =
        mapBytes<boost::unordered_flat_map<uint32_t, const CoordList*>>(ids);
  }
  state.counters["bytes_per_value"] = container / n;
  for (const auto& [name, bytes] : baselines)
    state.counters[name + "_bytes_per_value"] = bytes / n;
  // The container's map is Boost's: it may take at most 2 bytes per value
  // more than Boost's map alone.
  const double boost = baselines["boost_unordered_flat_map"];
  state.counters["ratio"] = container / boost;
  state.counters["target"] = (boost + 2.0 * n) / boost;
  state.SetLabel("HASH baseline=boost_unordered_flat_map (bytes, at most 2 more per value)");
}

// ---------------------------------------------------------------------------

void registerReads() {
  const int64_t sizes[] = {1 << 10, 1 << 16, 1 << 20};
  for (int64_t n : sizes) {
    benchmark::RegisterBenchmark("BM_DenseGetSequential", denseSequentialContainer)->Arg(n);
    benchmark::RegisterBenchmark("BM_DenseGetSequentialVector", denseSequentialVector)->Arg(n);
    benchmark::RegisterBenchmark("BM_DenseGetRandom", denseRandomContainer<false>)->Arg(n);
    benchmark::RegisterBenchmark("BM_DenseGetRandomVector", denseRandomVector<false>)->Arg(n);
    benchmark::RegisterBenchmark("BM_DenseGetRandomAboveZero", denseRandomContainer<true>)->Arg(n);
    benchmark::RegisterBenchmark("BM_DenseGetRandomAboveZeroVector", denseRandomVector<true>)
        ->Arg(n);
  }
  for (bool hit : {true, false}) {
    const std::string kind = hit ? "Hit" : "Miss";
    for (int64_t n : sizes)
      for (int64_t spread : {100, 1000}) {
        const std::string base = "BM_SparseGet" + kind;
        // The container against each baseline map, each on a row of its own.
        benchmark::RegisterBenchmark((base + "VsStd").c_str(), sparseContainer, hit,
                                     "baseline=" + base + "StdUnorderedMap")
            ->Args({n, spread});
        benchmark::RegisterBenchmark((base + "StdUnorderedMap").c_str(),
                                     sparseMap<std::unordered_map<uint32_t, const CoordList*>>, hit,
                                     &SparseFixture::standard)
            ->Args({n, spread});
#ifdef QVL_BENCH_HAVE_ABSL
        benchmark::RegisterBenchmark((base + "VsAbsl").c_str(), sparseContainer, hit,
                                     "baseline=" + base + "AbslFlatHashMap")
            ->Args({n, spread});
        benchmark::RegisterBenchmark((base + "AbslFlatHashMap").c_str(),
                                     sparseMap<absl::flat_hash_map<uint32_t, const CoordList*>>,
                                     hit, &SparseFixture::abseil)
            ->Args({n, spread});
#endif
        benchmark::RegisterBenchmark((base + "VsBoost").c_str(), sparseContainer, hit,
                                     "baseline=" + base + "BoostFlatMap target=1.1")
            ->Args({n, spread});
        benchmark::RegisterBenchmark(
            (base + "BoostFlatMap").c_str(),
            sparseMap<boost::unordered_flat_map<uint32_t, const CoordList*>>, hit,
            &SparseFixture::boost)
            ->Args({n, spread});
      }
  }
}

void registerWrites() {
  struct Write {
    const char* name;
    void (*function)(benchmark::State&, const char*);
    const char* label;
  };
  const Write writes[] = {
      {"BM_SetAscending", setAscending<Numbers>, "VECT baseline=BM_SetAscendingVector"},
      {"BM_SetAscendingVector", setAscending<std::vector<double>>, ""},
      {"BM_SetScattered", setScattered<Numbers>, "HASH baseline=BM_SetScatteredFlatMap"},
      {"BM_SetScatteredFlatMap", setScattered<FlatMap>, ""},
      {"BM_SetAlternating", setAlternating<Numbers>, "HASH baseline=BM_SetAlternatingFlatMap"},
      {"BM_SetAlternatingFlatMap", setAlternating<FlatMap>, ""},
      {"BM_SetSwitching", setSwitching<Numbers>, "VECT+HASH baseline=BM_SetSwitchingFlatMap"},
      {"BM_SetSwitchingFlatMap", setSwitching<FlatMap>, ""},
  };
  for (const Write& write : writes)
    benchmark::RegisterBenchmark(write.name, write.function, write.label)
        ->RangeMultiplier(10)
        ->Range(1000, 10000000)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMicrosecond);
}

void registerMemory() {
  for (int64_t n : {1000, 1000000}) {
    benchmark::RegisterBenchmark("BM_MemoryDense", memoryDense)->Arg(n)->Iterations(1);
    benchmark::RegisterBenchmark("BM_MemorySparse", memorySparse)->Arg(n)->Iterations(1);
  }
}

} // namespace

int main(int argc, char** argv) {
  registerReads();
  registerWrites();
  registerMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
