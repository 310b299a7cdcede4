// SPDX-License-Identifier: Apache-2.0
// bench_make_graph grid|random COUNT SIDE OUT.json OUT.dot: writes one of the
// graphs qvl-render is measured on beside Graphviz (support/ComparisonGraph.h)
// for trying by hand.
#include "support/ComparisonGraph.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  const std::string kind = argc == 6 ? argv[1] : "";
  if (kind != "grid" && kind != "random") {
    std::fprintf(stderr, "usage: bench_make_graph grid|random COUNT SIDE OUT.json OUT.dot\n");
    return 2;
  }
  try {
    const auto count = std::size_t(std::stoull(argv[2]));
    const int side = std::stoi(argv[3]);
    if (kind == "grid")
      qvl::bench::writeComparisonGraph(count, side, argv[4], argv[5]);
    else
      qvl::bench::writeRandomGraph(count, side, argv[4], argv[5]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_make_graph: %s\n", e.what());
    return 1;
  }
  return 0;
}
