// SPDX-License-Identifier: Apache-2.0
// Graphviz's colour values: "#rrggbb", "#rrggbbaa", "H,S,V" (or "H S V",
// each from 0 to 1, an optional fourth the alpha) and the names of the X11
// colour scheme, Graphviz's default ("red", "navyblue", "gray50"; of any
// case, spaces ignored, "/x11/" allowed in front), plus "transparent",
// "invis" and "none", which are fully transparent. A colour list
// ("red:blue", "red;0.3:blue") gives its first colour.
#ifndef QUORVEL_RENDER_DOTCOLORS_H
#define QUORVEL_RENDER_DOTCOLORS_H

#include <quorvel/Color.h>

#include <optional>
#include <string_view>

namespace qvl::render {

// The colour text names; empty when it names none.
std::optional<Color> parseDotColor(std::string_view text);

} // namespace qvl::render

#endif
