// SPDX-License-Identifier: Apache-2.0
// The graph qvl-render draws when it is given no input: a few dozen polygon
// nodes (convex, concave and self-crossing outlines, several colours and
// border widths, nodes sharing the default outline, a textured hub) and the
// edges between them. Its texture lives in the render host's resource folder.
#ifndef QUORVEL_RENDER_DEFAULTGRAPH_H
#define QUORVEL_RENDER_DEFAULTGRAPH_H

#include <string_view>

namespace qvl::render {

// The node-link JSON text of the default graph, embedded at build time.
std::string_view defaultGraphText();

// The name the default graph goes by in messages.
constexpr std::string_view DEFAULT_GRAPH_NAME = "<default graph>";

} // namespace qvl::render

#endif
