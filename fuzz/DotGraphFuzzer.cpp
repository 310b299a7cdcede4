// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the DOT reader (libcgraph's parser, then the
// mapping of Graphviz's attributes). It yields a document whose every value
// is finite and whose links name its nodes, or one printable error line that
// names the input; it never crashes or hangs, and the next read starts
// afresh.
#include "DotGraph.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view SOURCE = "input.gv";

bool finite(const qvl::Coord& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z());
}

void checkPrintable(const std::string& line) {
  QVL_FUZZ_CHECK(line.starts_with(std::string(SOURCE) + ":"));
  for (const char c : line)
    QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkNode(const qvl::render::NodeRecord& node) {
  const qvl::render::NodeAttributes& a = node.attributes;
  QVL_FUZZ_CHECK(!a.layout || finite(*a.layout));
  QVL_FUZZ_CHECK(a.size && finite(*a.size) && a.size->x() > 0 && a.size->y() > 0);
  QVL_FUZZ_CHECK(a.coords && a.coords->size() >= 3);
  for (const qvl::Coord& point : *a.coords)
    QVL_FUZZ_CHECK(finite(point));
  QVL_FUZZ_CHECK(!a.borderWidth || (std::isfinite(*a.borderWidth) && *a.borderWidth >= 0));
  QVL_FUZZ_CHECK(!a.fontSize || (std::isfinite(*a.fontSize) && *a.fontSize > 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qvl::render::ParseOutcome outcome = qvl::render::parseDotGraph(text, SOURCE);
  if (!outcome.document) {
    checkPrintable(outcome.error);
    return 0;
  }
  for (const std::string& warning : outcome.warnings)
    checkPrintable(warning);
  const qvl::render::GraphDocument& document = *outcome.document;
  for (const qvl::render::NodeRecord& node : document.nodes)
    checkNode(node);
  for (const qvl::render::LinkRecord& link : document.links) {
    QVL_FUZZ_CHECK(link.source < document.nodes.size() && link.target < document.nodes.size());
    QVL_FUZZ_CHECK(!link.width || (std::isfinite(*link.width) && *link.width > 0));
  }
  return 0;
}
