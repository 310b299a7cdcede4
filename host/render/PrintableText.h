// SPDX-License-Identifier: Apache-2.0
// Text made safe for a terminal: every message that quotes a name from the
// input or the command line (a node id, a path, an attribute name) passes
// through printableLine, so that no byte of it can move the cursor, change
// colours or end the line.
#ifndef QUORVEL_RENDER_PRINTABLETEXT_H
#define QUORVEL_RENDER_PRINTABLETEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace qvl::render {

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0.
// i < text.size().
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// The text as one printable line: control characters (C0, DEL) and bytes that
// are not well-formed UTF-8 written \xNN, everything else as it is. A line
// that is already printable comes back unchanged, so applying it twice is
// applying it once.
std::string printableLine(std::string_view text);

} // namespace qvl::render

#endif
