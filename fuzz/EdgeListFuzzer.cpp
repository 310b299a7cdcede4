// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the CSV and TSV edge-list reader: the input's
// first byte chooses the delimiter and whether the bytes after the first
// line holding only "--" are a node table read first. It either yields a
// whole document whose every attribute passed validation and whose edges
// name its nodes, or one printable error line naming a table and a place;
// it never crashes, hangs or grows past its bounds.
#include "EdgeList.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool finite(const qvl::Coord& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z());
}

void checkPrintable(const std::string& line) {
  QVL_FUZZ_CHECK(line.starts_with("edges.csv:") || line.starts_with("nodes.csv:"));
  for (const char c : line)
    QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkOutcome(const qvl::render::ParseOutcome& outcome) {
  for (const std::string& warning : outcome.warnings)
    checkPrintable(warning);
  if (!outcome.document) {
    checkPrintable(outcome.error);
    return;
  }
  QVL_FUZZ_CHECK(outcome.error.empty());
  for (const qvl::render::NodeRecord& node : outcome.document->nodes) {
    const qvl::render::NodeAttributes& attributes = node.attributes;
    QVL_FUZZ_CHECK(!attributes.layout || finite(*attributes.layout));
    QVL_FUZZ_CHECK(!attributes.size || (finite(*attributes.size) && attributes.size->x() > 0));
    QVL_FUZZ_CHECK(!node.sizeValue || *node.sizeValue >= 0);
    QVL_FUZZ_CHECK(node.id.size() >= 2 && node.id.front() == '"');
  }
  for (const qvl::render::LinkRecord& link : outcome.document->links) {
    QVL_FUZZ_CHECK(link.source < outcome.document->nodes.size());
    QVL_FUZZ_CHECK(link.target < outcome.document->nodes.size());
    QVL_FUZZ_CHECK(!link.width || (std::isfinite(*link.width) && *link.width > 0));
    QVL_FUZZ_CHECK(!link.widthValue || *link.widthValue >= 0);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const char delimiter = data[0] & 1 ? '\t' : ',';
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<qvl::render::TableText> nodes;
  if (const std::size_t split = text.find("\n--\n"); split != std::string_view::npos) {
    nodes = qvl::render::TableText{text.substr(0, split), "nodes.csv", delimiter};
    text.remove_prefix(split + 4);
  }
  static const qvl::render::DocumentOptions OPTIONS[] = {
      {"", "", "", ""}, {"label", "group", "", ""}, {"id", "weight", "size", "weight"}};
  checkOutcome(qvl::render::parseEdgeList({text, "edges.csv", delimiter}, nodes,
                                          OPTIONS[(data[0] >> 1) % 3]));
  return 0;
}
