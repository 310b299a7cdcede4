// SPDX-License-Identifier: Apache-2.0
// What every document reader's fuzzer checks of the reader's outcome: each
// warning, and the error when there is one, is one printable line that
// begins with one of the input's names and a colon and says more after it;
// a document's positions, sizes and outlines are finite, its sizes and link
// widths positive, and its links name its nodes. A fuzzer adds what only its
// own format promises.
#ifndef QVL_FUZZ_DOCUMENTCHECK_H
#define QVL_FUZZ_DOCUMENTCHECK_H

#include "FuzzCheck.h"
#include "GraphDocument.h"

#include <quorvel/Coord.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qvl::fuzz {

inline bool finite(const Coord& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z());
}

// line is printable and is "NAME:..." with more after the colon, NAME one
// of names.
inline void checkLine(std::string_view line, std::initializer_list<std::string_view> names) {
  bool named = false;
  for (const std::string_view name : names)
    named = named ||
            (line.size() > name.size() + 1 && line.starts_with(name) && line[name.size()] == ':');
  QVL_FUZZ_CHECK(named);
  for (const char c : line)
    QVL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

// Checks outcome as the header says; returns its document, or nullptr when
// the reader gave an error.
inline const render::GraphDocument* checkOutcome(const render::ParseOutcome& outcome,
                                                 std::initializer_list<std::string_view> names) {
  for (const std::string& warning : outcome.warnings)
    checkLine(warning, names);
  if (!outcome.document) {
    checkLine(outcome.error, names);
    return nullptr;
  }
  const render::GraphDocument& document = *outcome.document;
  for (const render::NodeRecord& node : document.nodes) {
    const render::NodeAttributes& attributes = node.attributes;
    QVL_FUZZ_CHECK(!attributes.layout || finite(*attributes.layout));
    QVL_FUZZ_CHECK(!attributes.size || (finite(*attributes.size) && attributes.size->x() > 0 &&
                                        attributes.size->y() > 0));
    if (attributes.coords)
      for (const Coord& point : *attributes.coords)
        QVL_FUZZ_CHECK(finite(point));
  }
  for (const render::LinkRecord& link : document.links) {
    QVL_FUZZ_CHECK(link.source < document.nodes.size() && link.target < document.nodes.size());
    QVL_FUZZ_CHECK(!link.width || (std::isfinite(*link.width) && *link.width > 0));
  }
  return &document;
}

} // namespace qvl::fuzz

#endif
