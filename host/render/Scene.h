// The graph the render host draws, built from a validated input document:
// one node per record, one edge per link, the document's attributes as node
// values and its "defaults" as property defaults, with the host's own
// defaults where the document says nothing.
#ifndef QUORVEL_RENDER_SCENE_H
#define QUORVEL_RENDER_SCENE_H

#include "GraphDocument.h"
#include "ViewFit.h"

#include <quorvel/Graph.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qvl::render {

// The host's defaults where the document gives none.
inline const Color DEFAULT_NODE_COLOR = Color(70, 130, 180);
inline const Color DEFAULT_BORDER_COLOR = Color(0, 0, 0);
inline const Color DEFAULT_EDGE_COLOR = Color(150, 150, 150);
constexpr double DEFAULT_BORDER_WIDTH = 1;

struct Scene {
  std::unique_ptr<Graph> graph;
  // The rectangle every node covers (layout ± size / 2, rotation ignored).
  Extent extent;
  // The largest |z| reached by a node, for the view's depth range.
  double depth = 1;
  // The document's id of each node (JSON text, as NodeRecord::id), in the
  // order of the graph's nodes.
  std::vector<std::string> nodeIds;
};

// Builds the graph of document. Relative texture paths are taken from
// baseFolder; a texture that cannot be read is reported once on warnings
// (naming sourceName and the first node using it) and its nodes are drawn
// untextured. "viewCoords" is only created when the document gives an
// outline, so a document without one draws empty polygons (and is warned
// about).
Scene buildScene(const GraphDocument& document, const std::string& baseFolder,
                 const std::string& sourceName, std::ostream& warnings);

} // namespace qvl::render

#endif
