// SPDX-License-Identifier: Apache-2.0
#include "EdgeDrawing.h"

#include <quorvel/CoordVectorProperty.h>

#include <optional>
#include <unordered_map>

namespace qvl::render {

namespace {

// Every node's shape, made when an edge first needs it; nodes sharing an
// outline (the property's default, say) share its rescaled copy.
class NodeShapes {
public:
  explicit NodeShapes(const GlGraphInputData& input)
      : layout(*input.getElementLayout()), size(*input.getElementSize()),
        rotation(*input.getElementRotation()), coords(coordsOf(*input.getGraph())),
        shapes(input.getGraph()->numberOfNodes()) {}

  const NodeShape& of(node n) {
    if (n.id >= shapes.size())
      shapes.resize(n.id + 1);
    std::optional<NodeShape>& shape = shapes[n.id];
    if (!shape)
      shape.emplace(layout.getNodeValue(n), size.getNodeValue(n), rotation.getNodeValue(n),
                    outlineOf(n));
    return *shape;
  }

private:
  static CoordVectorProperty* coordsOf(Graph& graph) {
    return graph.hasProperty("viewCoords") ? graph.getProperty<CoordVectorProperty>("viewCoords")
                                           : nullptr;
  }

  const std::vector<Point2>* outlineOf(node n) {
    if (coords == nullptr)
      return nullptr;
    const CoordList& points = coords->getNodeValue(n);
    auto [known, added] = outlines.try_emplace(&points);
    if (added)
      known->second = unitOutline(points);
    return &known->second;
  }

  LayoutProperty& layout;
  SizeProperty& size;
  DoubleProperty& rotation;
  CoordVectorProperty* coords;
  // Indexed by node id (a root graph numbers its nodes from 0).
  std::vector<std::optional<NodeShape>> shapes;
  // Keyed by the stored list, which stays put while nothing is written.
  std::unordered_map<const CoordList*, std::vector<Point2>> outlines;
};

} // namespace

EdgeDrawing layOutEdges(const GlGraphInputData& input, bool directed, double pixelsPerUnit) {
  const Graph& graph = *input.getGraph();
  ColorProperty& color = *input.getElementColor();
  SizeProperty& size = *input.getElementSize();
  NodeShapes shapes(input);
  EdgeDrawing drawing;
  drawing.lines.reserve(graph.numberOfEdges());
  for (const edge e : graph.edgeList()) {
    EdgeLine line{clipEdge(shapes.of(graph.source(e)), shapes.of(graph.target(e))),
                  color.getEdgeValue(e), size.getEdgeValue(e).x()};
    if (directed) {
      const double width = line.width;
      if (const std::optional<Arrowhead> head =
              cutArrowhead(line.segment, arrowheadLength(width) / pixelsPerUnit,
                           arrowheadHalfWidth(width) / pixelsPerUnit))
        drawing.arrowheads.push_back({*head, line.color});
    }
    drawing.lines.push_back(line);
  }
  return drawing;
}

} // namespace qvl::render
