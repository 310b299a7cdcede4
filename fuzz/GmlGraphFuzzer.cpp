// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the GML reader. It either yields a whole document
// whose every attribute passed validation and whose edges name its nodes, or
// one printable error line that names the input and a place; it never
// crashes, hangs or grows past its bounds.
#include "DocumentCheck.h"
#include "FuzzCheck.h"
#include "GmlGraph.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view SOURCE = "input.gml";

void checkOutcome(const qvl::render::ParseOutcome& outcome) {
  const qvl::render::GraphDocument* document = qvl::fuzz::checkOutcome(outcome, {SOURCE});
  if (document == nullptr)
    return;
  for (const qvl::render::NodeRecord& node : document->nodes) {
    QVL_FUZZ_CHECK(!node.sizeValue || *node.sizeValue >= 0);
    QVL_FUZZ_CHECK(!node.id.empty());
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
