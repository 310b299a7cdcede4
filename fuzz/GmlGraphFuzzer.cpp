// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the GML reader. It either yields a whole document
// whose every attribute passed validation and whose edges name its nodes, or
// one printable error line that names the input and a place; it never
// crashes, hangs or grows past its bounds.
#include "FuzzCheck.h"
#include "GmlGraph.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view SOURCE = "input.gml";

bool finite(const qvl::Coord& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z());
}

void checkPrintable(const std::string& line) {
  QVL_FUZZ_CHECK(line.starts_with(std::string(SOURCE) + ":"));
  for (const char c : line)
    QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkOutcome(const qvl::render::ParseOutcome& outcome) {
  for (const std::string& warning : outcome.warnings)
    checkPrintable(warning);
  if (!outcome.document) {
    checkPrintable(outcome.error);
    QVL_FUZZ_CHECK(outcome.error.size() > SOURCE.size() + 1);
    return;
  }
  QVL_FUZZ_CHECK(outcome.error.empty());
  for (const qvl::render::NodeRecord& node : outcome.document->nodes) {
    const qvl::render::NodeAttributes& attributes = node.attributes;
    QVL_FUZZ_CHECK(!attributes.layout || finite(*attributes.layout));
    QVL_FUZZ_CHECK(!attributes.size || (finite(*attributes.size) && attributes.size->x() > 0 &&
                                        attributes.size->y() > 0));
    QVL_FUZZ_CHECK(!node.sizeValue || *node.sizeValue >= 0);
    QVL_FUZZ_CHECK(!node.id.empty());
  }
  for (const qvl::render::LinkRecord& link : outcome.document->links) {
    QVL_FUZZ_CHECK(link.source < outcome.document->nodes.size());
    QVL_FUZZ_CHECK(link.target < outcome.document->nodes.size());
    QVL_FUZZ_CHECK(!link.width || (std::isfinite(*link.width) && *link.width > 0));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Options that name a drawn attribute, igraph's name and a number.
  static const qvl::render::DocumentOptions OPTIONS[] = {
      {}, {"label", "id", "", ""}, {"name", "group", "weight", "weight"}, {"id", "", "id", ""}};
  checkOutcome(qvl::render::parseGmlGraph(text, SOURCE, OPTIONS[size % 4]));
  return 0;
}
