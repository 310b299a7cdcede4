// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the DOT reader (libcgraph's parser, then the
// mapping of Graphviz's attributes). It yields a document whose every value
// is finite and whose links and clusters name its nodes, or one printable error line that
// names the input; it never crashes or hangs, and the next read starts
// afresh.
#include "DocumentCheck.h"
#include "DotGraph.h"
#include "FuzzCheck.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view SOURCE = "input.gv";

// What every DOT node has: a size and an outline of three points or more,
// and a border width and font size in range.
void checkNode(const qvl::render::NodeRecord& node) {
  const qvl::render::NodeAttributes& a = node.attributes;
  QVL_FUZZ_CHECK(a.size && a.coords && a.coords->size() >= 3);
  QVL_FUZZ_CHECK(!a.borderWidth || (std::isfinite(*a.borderWidth) && *a.borderWidth >= 0));
  QVL_FUZZ_CHECK(!a.fontSize || (std::isfinite(*a.fontSize) && *a.fontSize > 0));
}

// What every cluster has: members and a parent that the document holds
// (the parent before it), a box in order and in range, a border width and
// font size in range.
void checkClusters(const qvl::render::GraphDocument& document) {
  for (std::size_t i = 0; i < document.clusters.size(); ++i) {
    const qvl::render::ClusterRecord& c = document.clusters[i];
    QVL_FUZZ_CHECK(!c.parent || *c.parent < i);
    for (const std::size_t member : c.members)
      QVL_FUZZ_CHECK(member < document.nodes.size());
    if (c.box) {
      const std::array<double, 4>& b = *c.box;
      QVL_FUZZ_CHECK(b[0] <= b[2] && b[1] <= b[3]);
      for (const double v : b)
        QVL_FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= 1e30);
    }
    QVL_FUZZ_CHECK(std::isfinite(c.margin) && c.margin >= 0);
    QVL_FUZZ_CHECK(std::isfinite(c.borderWidth) && c.borderWidth >= 0);
    QVL_FUZZ_CHECK(std::isfinite(c.fontSize) && c.fontSize > 0);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qvl::render::ParseOutcome outcome = qvl::render::parseDotGraph(text, SOURCE);
  const qvl::render::GraphDocument* document = qvl::fuzz::checkOutcome(outcome, {SOURCE});
  if (document != nullptr) {
    for (const qvl::render::NodeRecord& node : document->nodes)
      checkNode(node);
    checkClusters(*document);
  }
  return 0;
}
