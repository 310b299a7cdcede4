// SPDX-License-Identifier: Apache-2.0
#include "EdgeDrawing.h"

#include "Cores.h"
#include "GraphDocument.h"
#include "WorkerPool.h"

#include <quorvel/CoordVectorProperty.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace qvl::render {

namespace {

// The rescaled outlines of one thread's nodes, each made once; nodes sharing
// an outline (the property's default, say) share its copy. Keyed by the
// stored list, which stays put while nothing is written.
class Outlines {
public:
  explicit Outlines(const GlGraphInputData& input) : coords(coordsOf(*input.getGraph())) {}

  const std::vector<PlanePoint>* of(node n) {
    if (coords == nullptr)
      return nullptr;
    const CoordList& points = coords->getNodeValue(n);
    auto [known, added] = outlines.try_emplace(&points);
    if (added)
      known->second = unitOutline(points);
    return &known->second;
  }

private:
  static CoordVectorProperty* coordsOf(Graph& graph) {
    return graph.hasProperty("viewCoords") ? graph.getProperty<CoordVectorProperty>("viewCoords")
                                           : nullptr;
  }

  CoordVectorProperty* coords;
  std::unordered_map<const CoordList*, std::vector<PlanePoint>> outlines;
};

// Below this many elements per part, more threads cost more than they save.
constexpr std::size_t PART_SIZE = 16384;

std::size_t partsFor(std::size_t count) {
  return std::clamp<std::size_t>(count / PART_SIZE, 1, availableCores());
}

} // namespace

EdgeDrawing layOutEdges(const GlGraphInputData& input, bool directed, double pixelsPerUnit,
                        const std::vector<std::uint8_t>& arrowEnds) {
  const Graph& graph = *input.getGraph();
  const LayoutProperty& layout = *input.getElementLayout();
  const SizeProperty& size = *input.getElementSize();
  const DoubleProperty& rotation = *input.getElementRotation();
  const ColorProperty& color = *input.getElementColor();

  // Every node's shape, by node id (a root graph numbers its nodes from 0).
  const std::vector<node>& nodes = graph.nodeList();
  std::size_t ids = 0;
  for (const node n : nodes)
    ids = std::max<std::size_t>(ids, std::size_t(n.id) + 1);
  std::vector<std::optional<NodeShape>> shapes(ids);
  const std::size_t nodeParts = partsFor(nodes.size());
  std::vector<Outlines> outlines(nodeParts, Outlines(input)); // the shapes point into them
  inParts(nodes.size(), nodeParts, [&](std::size_t begin, std::size_t end, std::size_t part) {
    for (std::size_t i = begin; i < end; ++i) {
      const node n = nodes[i];
      shapes[n.id].emplace(layout.getNodeValue(n), size.getNodeValue(n), rotation.getNodeValue(n),
                           outlines[part].of(n));
    }
  });

  const std::vector<edge>& edges = graph.edgeList();
  EdgeDrawing drawing;
  drawing.lines.resize(edges.size());
  const std::size_t edgeParts = partsFor(edges.size());
  std::vector<std::vector<EdgeArrowhead>> arrowheads(edgeParts); // of each part, in order
  inParts(edges.size(), edgeParts, [&](std::size_t begin, std::size_t end, std::size_t part) {
    for (std::size_t i = begin; i < end; ++i) {
      const edge e = edges[i];
      EdgeLine& line = drawing.lines[i];
      line = {clipEdge(*shapes[graph.source(e).id], *shapes[graph.target(e).id]),
              color.getEdgeValue(e), size.getEdgeValue(e).x()};
      const std::uint8_t ends = arrowEnds.empty()         ? (directed ? ARROW_AT_TARGET : 0)
                                : e.id < arrowEnds.size() ? arrowEnds[e.id]
                                                          : 0;
      const double length = arrowheadLength(line.width) / pixelsPerUnit;
      const double halfWidth = arrowheadHalfWidth(line.width) / pixelsPerUnit;
      if (ends & ARROW_AT_TARGET)
        if (const std::optional<Arrowhead> head = cutArrowhead(line.segment, length, halfWidth))
          arrowheads[part].push_back({*head, line.color, graph.target(e), uint32_t(i)});
      if (ends & ARROW_AT_SOURCE) {
        EdgeSegment reversed{line.segment.to, line.segment.from};
        if (const std::optional<Arrowhead> tail = cutArrowhead(reversed, length, halfWidth)) {
          arrowheads[part].push_back({*tail, line.color, graph.source(e), uint32_t(i)});
          line.segment = {reversed.to, reversed.from};
        }
      }
    }
  });
  for (const std::vector<EdgeArrowhead>& part : arrowheads)
    drawing.arrowheads.insert(drawing.arrowheads.end(), part.begin(), part.end());
  return drawing;
}

} // namespace qvl::render
