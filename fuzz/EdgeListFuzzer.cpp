// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the CSV and TSV edge-list reader: the input's
// first byte chooses the delimiter and whether the bytes after the first
// line holding only "--" are a node table read first. It either yields a
// whole document whose every attribute passed validation and whose edges
// name its nodes, or one printable error line naming a table and a place;
// it never crashes, hangs or grows past its bounds.
#include "DocumentCheck.h"
#include "EdgeList.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

void checkOutcome(const qvl::render::ParseOutcome& outcome) {
  const qvl::render::GraphDocument* document =
      qvl::fuzz::checkOutcome(outcome, {"edges.csv", "nodes.csv"});
  if (document == nullptr)
    return;
  for (const qvl::render::NodeRecord& node : document->nodes) {
    QVL_FUZZ_CHECK(!node.sizeValue || *node.sizeValue >= 0);
    QVL_FUZZ_CHECK(node.id.size() >= 2 && node.id.front() == '"');
  }
  for (const qvl::render::LinkRecord& link : document->links)
    QVL_FUZZ_CHECK(!link.widthValue || *link.widthValue >= 0);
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
