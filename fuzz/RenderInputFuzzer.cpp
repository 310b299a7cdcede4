// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the render host's input readers: the node-link /
// GeoJSON document reader and the outline and colour text readers. A reader
// either yields a whole document whose every attribute passed validation, or
// one printable error line that names the input; it never crashes or hangs.
// The bytes are also gathered as a stream's are, in chunks and within a
// limit, and the gathered text, read in place, gives what the bytes give.
// A document read is sized as the data says (sizes from the positions'
// scale, numbers, pixels), and every size it then holds is finite.
#include "DataSizes.h"
#include "FuzzCheck.h"
#include "GraphDocument.h"
#include "InputText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view SOURCE = "input.json";

bool finite(const qvl::Coord& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z());
}

void checkAttributes(const qvl::render::NodeAttributes& attributes) {
  QVL_FUZZ_CHECK(!attributes.layout || finite(*attributes.layout));
  QVL_FUZZ_CHECK(!attributes.size || finite(*attributes.size));
  QVL_FUZZ_CHECK(!attributes.rotation || std::isfinite(*attributes.rotation));
  QVL_FUZZ_CHECK(!attributes.borderWidth || std::isfinite(*attributes.borderWidth));
  QVL_FUZZ_CHECK(!attributes.fontSize ||
                 (std::isfinite(*attributes.fontSize) && *attributes.fontSize > 0));
  if (attributes.coords)
    for (const qvl::Coord& point : *attributes.coords)
      QVL_FUZZ_CHECK(finite(point));
}

void checkLinkAttributes(const std::optional<double>& width) {
  QVL_FUZZ_CHECK(!width || (std::isfinite(*width) && *width > 0));
}

void checkOutcome(const qvl::render::ParseOutcome& outcome) {
  if (!outcome.document) {
    QVL_FUZZ_CHECK(outcome.error.starts_with(std::string(SOURCE) + ":"));
    QVL_FUZZ_CHECK(outcome.error.size() > SOURCE.size() + 1);
    // One printable line, whatever bytes the input quoted.
    for (const char c : outcome.error)
      QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  QVL_FUZZ_CHECK(outcome.error.empty());
  for (const std::string& warning : outcome.warnings) {
    QVL_FUZZ_CHECK(warning.starts_with(std::string(SOURCE) + ": "));
    for (const char c : warning)
      QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  const qvl::render::GraphDocument& document = *outcome.document;
  checkAttributes(document.defaults);
  checkLinkAttributes(document.linkDefaults.width);
  for (const qvl::render::NodeRecord& node : document.nodes) {
    checkAttributes(node.attributes);
    for (const qvl::CoordList& hole : node.holes) {
      QVL_FUZZ_CHECK(hole.size() >= 3);
      for (const qvl::Coord& point : hole)
        QVL_FUZZ_CHECK(finite(point));
    }
  }
  for (const qvl::render::LinkRecord& link : document.links) {
    QVL_FUZZ_CHECK(link.source < document.nodes.size() && link.target < document.nodes.size());
    checkLinkAttributes(link.width);
    QVL_FUZZ_CHECK(!link.widthValue || (std::isfinite(*link.widthValue) && *link.widthValue >= 0));
  }
  for (const qvl::render::NodeRecord& node : document.nodes)
    QVL_FUZZ_CHECK(!node.sizeValue || (std::isfinite(*node.sizeValue) && *node.sizeValue >= 0));
}

// Sizes a copy of document as the data says, with the picture's pixels.
void checkSizes(qvl::render::GraphDocument document, const qvl::render::DocumentOptions& options) {
  const qvl::render::SizePlan plan = qvl::render::planSizes(document);
  qvl::render::finishSizes(document, plan, {12.0, 300, 200}, options);
  for (const qvl::render::NodeRecord& node : document.nodes)
    QVL_FUZZ_CHECK(!node.attributes.size || finite(*node.attributes.size));
  for (const qvl::render::LinkRecord& link : document.links)
    checkLinkAttributes(link.width);
}

// The first byte that is neither white space nor part of a leading byte
// order mark, or -1 when there is none yet.
int firstSignificant(std::string_view text) {
  constexpr std::string_view MARK = "\xEF\xBB\xBF";
  if (text.size() < MARK.size() && MARK.starts_with(text))
    return -1;
  std::size_t i = text.starts_with(MARK) ? MARK.size() : 0;
  while (i < text.size() && std::string_view(" \t\r\n").find(text[i]) != std::string_view::npos)
    ++i;
  return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
}

// Gathers text as a stream of chunks of chunk bytes, within limit; checks
// that it is refused only past the limit or at a start other than "{", with
// a printable reason, and otherwise read in place as the text itself is.
void checkGathered(std::string_view text, std::size_t chunk, std::uint64_t limit,
                   const qvl::render::DocumentOptions& options) {
  qvl::render::InputBuffer buffer(limit, true);
  std::string refusal;
  for (std::size_t at = 0; at < text.size() && refusal.empty();) {
    std::size_t available = 0;
    char* room = buffer.room(std::min(chunk, text.size() - at), available);
    QVL_FUZZ_CHECK(available >= 1);
    const std::size_t count = std::min(available, text.size() - at);
    std::memcpy(room, text.data() + at, count);
    at += count;
    refusal = buffer.added(count);
  }
  const int first = firstSignificant(text.substr(0, std::min<std::uint64_t>(text.size(), limit)));
  if (!refusal.empty()) {
    QVL_FUZZ_CHECK(text.size() > limit || (first != -1 && first != '{'));
    for (const char c : refusal)
      QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  // Other formats than JSON may begin otherwise; a start is only ever
  // refused when it is not "{".
  QVL_FUZZ_CHECK(text.size() <= limit);
  const qvl::render::InputText gathered = buffer.take();
  QVL_FUZZ_CHECK(gathered.text() == text);
  const qvl::render::ParseOutcome inPlace =
      qvl::render::parseGraphDocument(gathered, SOURCE, options);
  const qvl::render::ParseOutcome copied = qvl::render::parseGraphDocument(text, SOURCE, options);
  QVL_FUZZ_CHECK(inPlace.error == copied.error);
  QVL_FUZZ_CHECK(inPlace.document.has_value() == copied.document.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Some inputs with property options that share members with a node's id
  // and attributes or a feature's name and style.
  static const qvl::render::DocumentOptions OPTIONS[] = {{"", "", "", ""},
                                                         {"", "", "n", "w"},
                                                         {"id", "viewColor", "id", "source"},
                                                         {"name", "fill", "viewSize", "viewSize"}};
  const qvl::render::DocumentOptions& options = OPTIONS[size % 4];
  const qvl::render::ParseOutcome outcome = qvl::render::parseGraphDocument(text, SOURCE, options);
  checkOutcome(outcome);
  if (outcome.document)
    checkSizes(*outcome.document, options);
  checkGathered(text, size % 7 + 1, size % 3 == 0 && size > 0 ? size - 1 : size, options);
  if (const auto coords = qvl::render::parseCoordsText(text))
    for (const qvl::Coord& point : *coords)
      QVL_FUZZ_CHECK(finite(point));
  qvl::render::parseColorText(text);
  return 0;
}
