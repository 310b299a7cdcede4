// SPDX-License-Identifier: Apache-2.0
// Graphviz's colour values: "#rrggbb", "#rrggbbaa", "H,S,V" (or "H S V",
// each from 0 to 1, an optional fourth the alpha) and the names of the X11
// colour scheme, Graphviz's default ("red", "navyblue", "gray50"; of any
// case, spaces ignored, "/x11/" allowed in front), plus "transparent",
// "invis" and "none", which are fully transparent. A colour list
// ("red:blue", "red;0.3:blue") gives its first colour. The ColorBrewer
// schemes Graphviz documents ("blues9", "rdbu5", ... of any case; data
// from graphviz-doc's colors.html at build time) name their colours by
// number from 1: "3" with the scheme blues9, or "/blues9/3" in any scheme.
// The scheme "svg" names the SVG colours (data from the same colors.html),
// where gray, green, maroon and purple are darker than X11's and X11's
// numbered names ("gray50") are unknown. As in Graphviz, a name is looked
// up in its scheme alone: "red" names no colour in blues9, "/x11/red" does;
// only "black", "white" and "lightgrey" (in lower case) are X11's in every
// scheme.
#ifndef QUORVEL_RENDER_DOTCOLORS_H
#define QUORVEL_RENDER_DOTCOLORS_H

#include <quorvel/Color.h>

#include <optional>
#include <string_view>

namespace qvl::render {

// The colour text names in colorscheme scheme (empty: X11); empty when it
// names none.
std::optional<Color> parseDotColor(std::string_view text, std::string_view scheme = {});

} // namespace qvl::render

#endif
