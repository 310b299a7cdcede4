// SPDX-License-Identifier: Apache-2.0
#include "ComparisonGraph.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace qvl::bench {
namespace {

// Lets a half-written file be closed when an exception unwinds. The result of fclose is dropped
// here, so the normal path goes through finish instead.
struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

File create(const std::string& path) {
  File file(std::fopen(path.c_str(), "w"));
  if (!file)
    throw std::runtime_error("cannot write " + path);
  return file;
}

// Takes ownership, so the file is closed on both outcomes. ferror catches an earlier failed
// fprintf, whose results are not checked one by one; fclose flushes the last buffered bytes and
// can itself fail, as on a full disk. release keeps Closer from closing the file a second time.
void finish(File file, const std::string& path) {
  if (std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0)
    throw std::runtime_error("cannot write " + path);
}

// Writes the graph of nodes at (x, y), each diameter wide, and an edge from
// each to its target: as node-link JSON in those units, and as DOT in
// points (toPoints of them a unit) on a side x side point page.
void writeGraph(const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<std::size_t>& target, double diameter, double toPoints, int side,
                const std::string& jsonPath, const std::string& dotPath) {
  const std::size_t count = x.size();
  File json = create(jsonPath);
  std::fprintf(json.get(), "{\"defaults\": {\"viewCoords\": [");
  for (int corner = 0; corner < 16; ++corner) {
    const double angle = 2 * M_PI * corner / 16;
    std::fprintf(json.get(), "%s[%.6f, %.6f, 0]", corner > 0 ? ", " : "", std::cos(angle),
                 std::sin(angle));
  }
  std::fprintf(json.get(),
               "], \"viewSize\": [%.4f, %.4f, 1], \"viewColor\": \"#4682b4\", "
               "\"viewBorderColor\": \"#000000\", \"viewBorderWidth\": 1, "
               "\"links\": {\"viewColor\": \"#969696\", \"viewSize\": 1}},\n\"nodes\": [\n",
               diameter, diameter);
  // JSON allows no trailing comma, so the last entry gets none.
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(json.get(), "{\"id\": %zu, \"viewLayout\": [%.2f, %.2f, 0]}%s\n", i, x[i], y[i],
                 i + 1 < count ? "," : "");
  std::fprintf(json.get(), "],\n\"links\": [\n");
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(json.get(), "{\"source\": %zu, \"target\": %zu}%s\n", i, target[i],
                 i + 1 < count ? "," : "");
  std::fprintf(json.get(), "]}\n");
  finish(std::move(json), jsonPath);

  // Graphviz sizes nodes in inches; the picture is side points at 72 dpi.
  File dot = create(dotPath);
  const double inches = double(side) / 72;
  // Node width and height are in inches but bb and pos are in points, hence the division by 72
  // here only: a diameter of 12 at one point a unit gives 0.16667.
  std::fprintf(dot.get(),
               "graph G {\n  graph [pad=0, margin=0, dpi=72, size=\"%.4f,%.4f!\", "
               "bb=\"0,0,%d,%d\"];\n  node [shape=polygon, sides=16, fixedsize=true, "
               "width=%.5f, height=%.5f, style=filled, fillcolor=\"#4682b4\", "
               "color=\"#000000\", penwidth=1, label=\"\"];\n  edge [color=\"#969696\", "
               "penwidth=1];\n",
               inches, inches, side, side, diameter * toPoints / 72, diameter * toPoints / 72);
  // The exclamation mark pins the node at its position.
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(dot.get(), "  %zu [pos=\"%.2f,%.2f!\"];\n", i, x[i] * toPoints, y[i] * toPoints);
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(dot.get(), "  %zu -- %zu;\n", i, target[i]);
  std::fprintf(dot.get(), "}\n");
  finish(std::move(dot), dotPath);
}

} // namespace

// Lays the nodes on a jittered grid and links each to a node at most two columns and two rows
// away. Needs a count of at least two, as a node's target is another node.
void writeComparisonGraph(std::size_t count, int side, const std::string& jsonPath,
                          const std::string& dotPath) {
  const auto columns = std::size_t(std::ceil(std::sqrt(double(count))));
  const double step = double(side) / double(columns);
  // For 10000 nodes on a side of 2000 the step is 20 and the diameter 12. Jitter of at most 3 each
  // way leaves neighbouring centres at least 14 apart, so nodes neither overlap nor leave the
  // page.
  const double diameter = 0.6 * step; // in pixels, which are points
  // The fixed seed repeats the same graph on each run; adding or reordering draws changes it.
  std::mt19937 random(12);
  std::uniform_real_distribution<double> jitter(-0.15 * step, 0.15 * step);
  std::uniform_int_distribution<int> offset(-2, 2);
  std::vector<double> x(count), y(count);
  std::vector<std::size_t> target(count);
  for (std::size_t i = 0; i < count; ++i) {
    x[i] = (double(i % columns) + 0.5) * step + jitter(random);
    y[i] = (double(i / columns) + 0.5) * step + jitter(random);
  }
  // Rounded up to count a partly filled last row: 10 nodes in 4 columns make 3 rows.
  const auto rows = (count + columns - 1) / columns;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t to = i;
    // A value of i means draw again, and so does a cell past the last node, such as 11 of 10
    // nodes.
    while (to == i || to >= count) {
      // Signed, since an offset can lead below zero.
      const long column = long(i % columns) + offset(random),
                 row = long(i / columns) + offset(random);
      to = column < 0 || row < 0 || column >= long(columns) || row >= long(rows)
               ? i
               : std::size_t(row) * columns + std::size_t(column);
    }
    target[i] = to;
  }

  writeGraph(x, y, target, diameter, 1, side, jsonPath, dotPath);
}

// Scatters nodes independently, so they may overlap, and links each to any other. The square's
// area grows with count, which keeps the density constant at one node per 900 square units.
void writeRandomGraph(std::size_t count, int side, const std::string& jsonPath,
                      const std::string& dotPath) {
  const double square = 30 * std::sqrt(double(count));
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> place(0, square);
  // One value fewer than there are nodes, leaving room to skip the node itself; the condition
  // keeps count - 2 from wrapping below zero.
  std::uniform_int_distribution<std::size_t> other(0, count > 1 ? count - 2 : 0);
  std::vector<double> x(count), y(count);
  std::vector<std::size_t> target(count);
  for (std::size_t i = 0; i < count; ++i) {
    x[i] = place(random);
    y[i] = place(random);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t to = other(random); // any node but i
    // Shifting draws from i upwards skips i without a retry and keeps the choice even: with 5
    // nodes and i = 2, draws 0 to 3 become 0, 1, 3, 4. A lone node links to itself.
    target[i] = count > 1 && to >= i ? to + 1 : to;
  }
  // JSON keeps the square's own units while DOT is scaled to the page: 10000 nodes span 3000
  // units, so a side of 2000 gives two thirds of a point per unit.
  writeGraph(x, y, target, 20, double(side) / square, side, jsonPath, dotPath);
}

} // namespace qvl::bench
