// SPDX-License-Identifier: Apache-2.0
// Bounds on a label's text, applied before it is shaped, so that shaping
// stays near linear in the text: HarfBuzz's time grows with the square of
// one cluster's length, and a label longer than any picture is wide is work
// for nothing. A bounded text is a prefix of the text with some combining
// marks left out; it stays valid UTF-8 when the text is.
#ifndef QUORVEL_RENDER_LABELTEXT_H
#define QUORVEL_RENDER_LABELTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace qvl::render {

// A label keeps at most this many characters (code points), and then the
// combining marks on its last one.
constexpr std::size_t MAX_LABEL_CHARACTERS = 10000;
// A character keeps at most this many combining marks (general categories
// Mn, Mc and Me) in a row after it: the bound of Unicode's stream-safe text
// format (UAX #15), which no real text comes near.
constexpr std::size_t MAX_CLUSTER_MARKS = 30;

struct BoundedLabel {
  std::string text;   // within the bounds
  std::string reason; // what was left out, for a warning; empty when nothing was
};

// text within MAX_LABEL_CHARACTERS and MAX_CLUSTER_MARKS. Bytes that are not
// UTF-8 count as characters of their own. Cost: linear in text.
BoundedLabel boundLabelText(std::string_view text);

} // namespace qvl::render

#endif
