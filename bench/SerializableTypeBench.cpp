// SPDX-License-Identifier: Apache-2.0
// The coordinate-list codecs beside their baselines: toString against
// snprintf("%g"), fromString against strtod with the punctuation walked by
// hand, and the binary forms through string streams against memcpy of the
// same bytes. Labels name each benchmark's baseline and target (time ratio).
// The binary forms run twice: through a stream whose buffer has already grown
// (or into a list already sized), where the target applies, and through a fresh
// stream or list, which pays the page faults of its new memory.
#include "quorvel/PropertyTypes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include <sys/mman.h>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::LineType;

constexpr std::size_t SMALL_LIST = 16;
constexpr std::size_t LARGE_LIST = 1'000'000;

CoordList makeList(std::size_t size) {
  std::mt19937 engine(42);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_int_distribution<int> decade(-3, 4);
  CoordList list(size);
  for (Coord& c : list)
    for (unsigned int k = 0; k < 3; ++k)
      c[k] = unit(engine) * std::pow(10.0f, float(decade(engine)));
  return list;
}

// The same text as toString, written with snprintf("%g") per component.
std::string snprintfText(const CoordList& list) {
  std::string text;
  text.reserve(2 + list.size() * 24);
  text.push_back('(');
  char buffer[64];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0)
      text.append(", ");
    const int length = std::snprintf(buffer, sizeof(buffer), "(%g,%g,%g)", double(list[i][0]),
                                     double(list[i][1]), double(list[i][2]));
    text.append(buffer, std::size_t(length));
  }
  text.push_back(')');
  return text;
}

// Parses the toString text with strtod, walking the punctuation by hand.
bool strtodParse(const std::string& text, CoordList& list) {
  list.clear();
  const char* p = text.c_str();
  auto skip = [&p] {
    while (*p == ' ')
      ++p;
  };
  auto expect = [&p, &skip](char c) {
    skip();
    if (*p != c)
      return false;
    ++p;
    return true;
  };
  if (!expect('('))
    return false;
  skip();
  if (*p == ')')
    return true;
  while (true) {
    Coord c;
    if (!expect('('))
      return false;
    for (unsigned int k = 0; k < 3; ++k) {
      if (k > 0 && !expect(','))
        return false;
      char* end = nullptr;
      c[k] = float(std::strtod(p, &end));
      if (end == p)
        return false;
      p = end;
    }
    if (!expect(')'))
      return false;
    list.push_back(c);
    skip();
    if (*p == ')')
      return true;
    if (!expect(','))
      return false;
  }
}

void BM_SnprintfList16(benchmark::State& state) {
  const CoordList list = makeList(SMALL_LIST);
  for (auto _ : state)
    benchmark::DoNotOptimize(snprintfText(list));
  state.SetItemsProcessed(int64_t(state.iterations() * SMALL_LIST));
}
BENCHMARK(BM_SnprintfList16);

void BM_ToString16(benchmark::State& state) {
  const CoordList list = makeList(SMALL_LIST);
  if (LineType::toString(list) != snprintfText(list)) {
    state.SkipWithError("toString and the snprintf baseline write different texts");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(LineType::toString(list));
  state.SetItemsProcessed(int64_t(state.iterations() * SMALL_LIST));
  state.SetLabel("baseline=BM_SnprintfList16 target<=0.5");
}
BENCHMARK(BM_ToString16);

void BM_StrtodList16(benchmark::State& state) {
  const std::string text = LineType::toString(makeList(SMALL_LIST));
  CoordList list;
  for (auto _ : state) {
    benchmark::DoNotOptimize(strtodParse(text, list));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * SMALL_LIST));
}
BENCHMARK(BM_StrtodList16);

void BM_FromString16(benchmark::State& state) {
  const std::string text = LineType::toString(makeList(SMALL_LIST));
  CoordList list, expected;
  if (!LineType::fromString(list, text) || !strtodParse(text, expected) || list != expected) {
    state.SkipWithError("fromString and the strtod baseline read different lists");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(LineType::fromString(list, text));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * SMALL_LIST));
  state.SetLabel("baseline=BM_StrtodList16 target<=0.6");
}
BENCHMARK(BM_FromString16);

// ------------------------------------------------------------- binary forms

constexpr std::size_t LARGE_BYTES = 4 + LARGE_LIST * sizeof(Coord);

// Bytes only, so that the report gives these runs in GB/s.
void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations() * LARGE_BYTES));
}

// memcpy of the binary form's bytes into a buffer that is already in place.
void BM_MemcpyList1M(benchmark::State& state) {
  const std::string source(LARGE_BYTES, '\x5A');
  std::string target(LARGE_BYTES, '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), LARGE_BYTES);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_MemcpyList1M);

// memcpy into pages mapped for each copy, which pays their page faults as a
// fresh stream or a fresh list does (the allocator would hand back warm memory).
void BM_MemcpyFreshPages1M(benchmark::State& state) {
  const std::string source(LARGE_BYTES, '\x5A');
  for (auto _ : state) {
    void* pages =
        mmap(nullptr, LARGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      return;
    }
    std::memcpy(pages, source.data(), LARGE_BYTES);
    benchmark::DoNotOptimize(pages);
    benchmark::ClobberMemory();
    munmap(pages, LARGE_BYTES);
  }
  setBytes(state);
}
BENCHMARK(BM_MemcpyFreshPages1M);

// writeb into a stream whose buffer has already grown to the list's size.
void BM_WritebGrownStream1M(benchmark::State& state) {
  const CoordList list = makeList(LARGE_LIST);
  std::ostringstream os;
  LineType::writeb(os, list);
  for (auto _ : state) {
    os.seekp(0);
    LineType::writeb(os, list);
    benchmark::ClobberMemory();
  }
  setBytes(state);
  state.SetLabel("baseline=BM_MemcpyList1M target<=2");
}
BENCHMARK(BM_WritebGrownStream1M);

// writeb into a fresh stream, which grows its buffer and pays the page faults.
void BM_WritebFreshStream1M(benchmark::State& state) {
  const CoordList list = makeList(LARGE_LIST);
  for (auto _ : state) {
    std::ostringstream os;
    LineType::writeb(os, list);
    benchmark::DoNotOptimize(os);
  }
  setBytes(state);
  state.SetLabel("baseline=BM_MemcpyFreshPages1M");
}
BENCHMARK(BM_WritebFreshStream1M);

// readb into a list that already has the size read.
void BM_ReadbSizedList1M(benchmark::State& state) {
  std::ostringstream os;
  LineType::writeb(os, makeList(LARGE_LIST));
  std::istringstream is(os.str());
  CoordList list(LARGE_LIST);
  for (auto _ : state) {
    is.seekg(0);
    benchmark::DoNotOptimize(LineType::readb(is, list));
    benchmark::ClobberMemory();
  }
  setBytes(state);
  state.SetLabel("baseline=BM_MemcpyList1M target<=2");
}
BENCHMARK(BM_ReadbSizedList1M);

// readb into a new list each time, as the property's element readers do: it
// pays the list's allocation and zero fill (the allocator hands back warm
// memory after the first round, so no page faults).
void BM_ReadbFreshList1M(benchmark::State& state) {
  std::ostringstream os;
  LineType::writeb(os, makeList(LARGE_LIST));
  std::istringstream is(os.str());
  for (auto _ : state) {
    is.seekg(0);
    CoordList list;
    benchmark::DoNotOptimize(LineType::readb(is, list));
    benchmark::ClobberMemory();
  }
  setBytes(state);
  state.SetLabel("baseline=BM_MemcpyList1M");
}
BENCHMARK(BM_ReadbFreshList1M);

} // namespace

BENCHMARK_MAIN();
