// SPDX-License-Identifier: Apache-2.0
// PngStreamWriter's two compressions beside libpng at its usual settings
// (zlib level 6, libpng's adaptive filters), on pictures like the renderer
// draws: flat-coloured round nodes with anti-aliased rims and dark outlines,
// thin slanted edges, a white background. Each benchmark reports the PNG's
// size in bytes ("png_bytes"); the rate is of uncompressed pixel bytes. The
// encoder uses every core this process may run on (one under ./dev bench).
#include "PngStreamWriter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using qvl::render::Compression;
using qvl::render::OutputSink;
using qvl::render::PngStreamWriter;

// Counts the bytes of the file and forgets them.
struct CountingSink : OutputSink {
  void write(const void*, std::size_t size) override { bytes += size; }
  std::size_t bytes = 0;
};

constexpr int kCell = 40;      // one node per cell of a jittered grid
constexpr int kBandRows = 520; // a multiple of kCell: bands repeat seamlessly
constexpr std::uint8_t kPalette[][3] = {
    {230, 25, 75},  {60, 180, 75},  {255, 225, 25}, {0, 130, 200},  {245, 130, 48},
    {145, 30, 180}, {70, 240, 240}, {240, 50, 230}, {210, 245, 60}, {250, 190, 212}};

std::uint32_t hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

struct Node {
  double x, y, radius;
  const std::uint8_t* color;
};

Node nodeOf(int cx, int cy) {
  const std::uint32_t h = hash(std::uint32_t(cx), std::uint32_t(cy));
  return {cx * kCell + 10 + double(h % 20), cy * kCell + 10 + double(h / 20 % 20),
          6 + double(h / 400 % 9), kPalette[h / 4000 % 10]};
}

double coverage(double distance) {
  return std::clamp(0.5 - distance, 0.0, 1.0);
}

void blend(double* pixel, const std::uint8_t* color, double alpha) {
  for (int c = 0; c < 3; ++c)
    pixel[c] += (color[c] - pixel[c]) * alpha;
}

// Distance from (px, py) to the segment from a to b.
double segmentDistance(double px, double py, const Node& a, const Node& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// kBandRows rows of the picture, width wide.
std::vector<std::uint8_t> pictureBand(int width) {
  static constexpr std::uint8_t edge[] = {90, 90, 90}, outline[] = {20, 20, 20};
  std::vector<std::uint8_t> band(std::size_t(width) * kBandRows * 4);
  for (int y = 0; y < kBandRows; ++y)
    for (int x = 0; x < width; ++x) {
      double pixel[3] = {255, 255, 255};
      const int cx = x / kCell, cy = y / kCell;
      const double px = x + 0.5, py = y + 0.5;
      // The edges from this cell's node and its left neighbour's to the right.
      for (int from = cx - 1; from <= cx; ++from) {
        const int row = ((cy % (kBandRows / kCell)) + kBandRows / kCell) % (kBandRows / kCell);
        const Node a = nodeOf(from, row), b = nodeOf(from + 1, (row + 1) % (kBandRows / kCell));
        blend(pixel, edge, coverage(segmentDistance(px, py, a, b) - 0.5));
      }
      const Node n = nodeOf(cx, cy % (kBandRows / kCell));
      const double d = std::hypot(px - n.x, py - n.y);
      blend(pixel, n.color, coverage(d - n.radius));
      blend(pixel, outline, coverage(std::fabs(d - n.radius) - 0.5));
      std::uint8_t* out = &band[(std::size_t(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c)
        out[c] = std::uint8_t(std::lround(pixel[c]));
      out[3] = 255;
    }
  return band;
}

const std::vector<std::uint8_t>& band(int width) {
  static int madeFor = -1;
  static std::vector<std::uint8_t> made;
  if (madeFor != width) {
    made = pictureBand(width);
    madeFor = width;
  }
  return made;
}

// Hands a side by side picture to put(rows, count), band by band.
template <typename Put>
void feed(int side, Put put) {
  const std::vector<std::uint8_t>& rows = band(side);
  for (int y = 0; y < side; y += kBandRows)
    put(rows.data(), std::min(kBandRows, side - y));
}

void report(benchmark::State& state, std::size_t bytes, const char* label) {
  const std::int64_t side = state.range(0);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * side * side * 4);
  state.counters["png_bytes"] = double(bytes);
  state.SetLabel(label);
}

void BM_LibpngLevel6(benchmark::State& state) {
  const int side = int(state.range(0));
  CountingSink sink;
  for (auto _ : state) {
    sink.bytes = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &sink,
        [](png_structp p, png_bytep data, png_size_t size) {
          static_cast<CountingSink*>(png_get_io_ptr(p))->write(data, size);
        },
        nullptr);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    feed(side, [&](const std::uint8_t* rows, int count) {
      for (int r = 0; r < count; ++r)
        png_write_row(png, rows + std::size_t(r) * side * 4);
    });
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  report(state, sink.bytes, "libpng");
}

void encodeStream(benchmark::State& state, Compression compression, const char* label) {
  const int side = int(state.range(0));
  CountingSink sink;
  for (auto _ : state) {
    sink.bytes = 0;
    PngStreamWriter png(sink, side, side, compression);
    feed(side, [&](const std::uint8_t* rows, int count) { png.writeRows(rows, count); });
    png.finish();
  }
  report(state, sink.bytes, label);
}

void BM_PngStreamFast(benchmark::State& state) {
  encodeStream(state, Compression::Fast, "fast baseline=BM_LibpngLevel6");
}

void BM_PngStreamSmall(benchmark::State& state) {
  encodeStream(state, Compression::Small, "small baseline=BM_LibpngLevel6");
}

BENCHMARK(BM_LibpngLevel6)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngStreamFast)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngStreamSmall)->Arg(2000)->Unit(benchmark::kMillisecond);
// The poster takes seconds per run: one run each.
BENCHMARK(BM_LibpngLevel6)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(BM_PngStreamFast)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(BM_PngStreamSmall)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

} // namespace

BENCHMARK_MAIN();
