// SPDX-License-Identifier: Apache-2.0
#include "EdgeDrawing.h"

#include "Cores.h"
#include "EdgeFan.h"
#include "GraphDocument.h"
#include "ViewFit.h"
#include "WorkerPool.h"

#include <quorvel/CoordVectorProperty.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <numbers>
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

// Radians between neighbouring loops of a node, and each loop's half width
// as the angle between its legs and its middle.
constexpr double MAX_LOOP_STEP = 1.5;
constexpr double MIN_LOOP_SPREAD = 0.25, MAX_LOOP_SPREAD = 0.6;

// Where a node's loops go: they fan out across the gap, about its middle.
struct LoopDirection {
  double angle = 0, gap = 0; // radians
};

// How the curved edges of a graph lie: each edge's fan, each fan's spacing
// and each looped node's loop direction.
struct FanLayout {
  std::vector<EdgeFan> fans;        // by edge index; empty: every edge is straight
  std::vector<double> spacing;      // by fan group: scene units between neighbours
  std::vector<LoopDirection> loops; // by node id: where its loops go
};

std::vector<EdgeFan> fansOf(const Graph& graph, std::size_t nodeIds) {
  const std::vector<edge>& edges = graph.edgeList();
  std::vector<std::array<std::uint32_t, 2>> ends(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i)
    ends[i] = {graph.source(edges[i]).id, graph.target(edges[i]).id};
  return fanEdges(ends, nodeIds);
}

// The directions a node's loops may take, best first: the middles of the
// gaps between its other edges' directions (radians, counter-clockwise
// from the x axis), widest first, each followed by its quarter points when
// it is wide, with the gap's width; without other edges, up, down, right,
// left and the diagonals, each with a whole turn.
std::vector<LoopDirection> loopCandidates(std::vector<double>& angles) {
  constexpr double PI = std::numbers::pi;
  std::vector<LoopDirection> gaps;
  if (angles.empty()) {
    for (const double angle : {PI / 2, -PI / 2, 0.0, PI, PI / 4, 3 * PI / 4, -PI / 4, -3 * PI / 4})
      gaps.push_back({angle, 2 * PI});
    return gaps;
  }
  std::sort(angles.begin(), angles.end());
  gaps.push_back({angles.back(), angles.front() + 2 * PI - angles.back()});
  for (std::size_t i = 1; i < angles.size(); ++i)
    gaps.push_back({angles[i - 1], angles[i] - angles[i - 1]});
  std::stable_sort(gaps.begin(), gaps.end(),
                   [](const LoopDirection& a, const LoopDirection& b) { return a.gap > b.gap; });
  std::vector<LoopDirection> candidates;
  for (const LoopDirection& gap : gaps) {
    candidates.push_back({gap.angle + gap.gap / 2, gap.gap});
    if (gap.gap > 2 * MAX_LOOP_STEP)
      for (const double quarter : {0.25, 0.75})
        candidates.push_back({gap.angle + gap.gap * quarter, gap.gap / 2});
  }
  return candidates;
}

// What a node's loops keep clear of: the picture's margin (the nodes' box
// grown as the view is) and, in a graph small enough to compare every
// looped node with every node, the other nodes.
struct LoopRoom {
  PlaneBox picture;
  const std::vector<std::optional<NodeShape>>* others; // null: not compared

  // Whether a loop of shape at angle, reaching reach past its outline, lies
  // in the picture and clear of the other nodes: the disc about its middle.
  bool clear(const NodeShape& shape, double angle, double reach) const {
    const ScenePoint rim = shape.rim(angle);
    const double x = rim[0] + reach / 2 * std::cos(angle), y = rim[1] + reach / 2 * std::sin(angle);
    const double radius = 0.6 * reach;
    if (x - radius < picture.min.x || x + radius > picture.max.x || y - radius < picture.min.y ||
        y + radius > picture.max.y)
      return false;
    if (others == nullptr)
      return true;
    for (const std::optional<NodeShape>& other : *others) {
      if (!other || &*other == &shape)
        continue;
      const PlaneBox box = other->bounds();
      const double dx = std::max({box.min.x - x, 0.0, x - box.max.x});
      const double dy = std::max({box.min.y - y, 0.0, y - box.max.y});
      if (dx * dx + dy * dy < radius * radius)
        return false;
    }
    return true;
  }
};

// Looped nodes times nodes up to which loops keep clear of other nodes.
constexpr double MAX_LOOP_COMPARISONS = 1e7;

// The picture's margin is the nodes' box (each node's layout plus or minus
// half its size, as the scene's extent) grown as the view grows it.
LoopRoom loopRoomOf(const Graph& graph, const LayoutProperty& layout, const SizeProperty& size,
                    const std::vector<std::optional<NodeShape>>& shapes, std::size_t looped) {
  PlaneBox box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const node n : graph.nodeList()) {
    const Coord& at = layout.getNodeValue(n);
    const Coord& side = size.getNodeValue(n);
    const double halfWidth = std::fabs(side.x()) / 2, halfHeight = std::fabs(side.y()) / 2;
    box.include({at.x() - halfWidth, at.y() - halfHeight});
    box.include({at.x() + halfWidth, at.y() + halfHeight});
  }
  box.grow(VIEW_MARGIN * std::max(box.width(), box.height()));
  const bool compared = double(looped) * double(shapes.size()) <= MAX_LOOP_COMPARISONS;
  return {box, compared ? &shapes : nullptr};
}

// Each looped node's loop direction: the first of its candidates whose loop
// stays in the picture and clear of other nodes, else the widest gap
// between its other edges, so that its loops cross as few of them as may be.
std::vector<LoopDirection> loopDirectionsOf(const Graph& graph, const LayoutProperty& layout,
                                            const SizeProperty& size,
                                            const std::vector<EdgeFan>& fans,
                                            const std::vector<std::optional<NodeShape>>& shapes,
                                            double pixelsPerUnit) {
  const std::vector<edge>& edges = graph.edgeList();
  std::vector<bool> looped(shapes.size(), false);
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (fans[i].loop)
      looped[graph.source(edges[i]).id] = true;
  std::unordered_map<std::uint32_t, std::vector<double>> directions;
  const auto add = [&](node from, node to) {
    if (!looped[from.id])
      return;
    const ScenePoint& a = shapes[from.id]->centre();
    const ScenePoint& b = shapes[to.id]->centre();
    std::vector<double>& angles = directions[from.id];
    if (a[0] != b[0] || a[1] != b[1])
      angles.push_back(std::atan2(b[1] - a[1], b[0] - a[0]));
  };
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const node source = graph.source(edges[i]), target = graph.target(edges[i]);
    add(source, source); // every looped node has its entry, loops adding no direction
    if (!fans[i].loop) {
      add(source, target);
      add(target, source);
    }
  }
  const LoopRoom room = loopRoomOf(graph, layout, size, shapes, directions.size());
  const double reach = LOOP_REACH / pixelsPerUnit;
  std::vector<LoopDirection> loops(shapes.size());
  for (auto& [key, around] : directions) {
    const auto id = key; // a lambda captures a variable, not a binding (clang 14)
    const std::vector<LoopDirection> candidates = loopCandidates(around);
    const auto found =
        std::find_if(candidates.begin(), candidates.end(), [&](const LoopDirection& candidate) {
          return room.clear(*shapes[id], candidate.angle, reach);
        });
    loops[id] = found != candidates.end() ? *found : candidates.front();
  }
  return loops;
}

FanLayout fanLayoutOf(const Graph& graph, const LayoutProperty& nodeLayout,
                      const SizeProperty& size, const std::vector<std::optional<NodeShape>>& shapes,
                      double pixelsPerUnit) {
  FanLayout layout;
  layout.fans = fansOf(graph, shapes.size());
  if (layout.fans.empty())
    return layout;
  const std::vector<edge>& edges = graph.edgeList();
  std::vector<double> widest(edges.size(), 0); // by group
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (!layout.fans[i].straight())
      widest[layout.fans[i].group] =
          std::max(widest[layout.fans[i].group], double(size.getEdgeValue(edges[i]).x()));
  layout.spacing.resize(edges.size());
  for (std::size_t group = 0; group < edges.size(); ++group)
    layout.spacing[group] = (FAN_SPACING + widest[group]) / pixelsPerUnit;
  layout.loops = loopDirectionsOf(graph, nodeLayout, size, layout.fans, shapes, pixelsPerUnit);
  return layout;
}

ScenePoint towards(const ScenePoint& from, const ScenePoint& to, double distance) {
  const double span = std::hypot(to[0] - from[0], to[1] - from[1]);
  const double t = span > 0 ? distance / span : 0;
  return {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
          from[2] + t * (to[2] - from[2])};
}

// Pieces of a loop, the far point in the middle.
constexpr std::size_t LOOP_PIECES = 32;

// A loop width pixels wide, clipped at its node's outline: the node's loops
// fan out across its widest gap, each leaving a foot a little inside the
// outline, so that both its legs cross it.
std::vector<ScenePoint> loopOf(const EdgeFan& fan, const NodeShape& shape,
                               const LoopDirection& direction, double width, double pixelsPerUnit) {
  // Loops side by side, as far apart as the gap allows, each as wide as it
  // allows; more than fit grow longer, so that each shows past the others.
  const double step = std::min(direction.gap / fan.count, MAX_LOOP_STEP);
  const double angle = direction.angle + (double(fan.rank) - (double(fan.count) - 1) / 2) * step;
  const double spread = std::clamp(0.4 * step, MIN_LOOP_SPREAD, MAX_LOOP_SPREAD);
  const ScenePoint rim = shape.rim(angle);
  const double radius = std::hypot(rim[0] - shape.centre()[0], rim[1] - shape.centre()[1]);
  const double inset = std::min(radius / 2, LOOP_REACH / 2 / pixelsPerUnit);
  const ScenePoint foot = towards(rim, shape.centre(), inset);
  const double longer = spread * 2 < step ? 0 : fan.rank * (FAN_SPACING / 2 + width);
  const double reach = (LOOP_REACH + longer) / pixelsPerUnit;
  std::vector<ScenePoint> points = loopCurve(foot, angle, spread, inset + reach, LOOP_PIECES);
  clipCurve(points, shape, shape, LOOP_PIECES / 2, LOOP_PIECES / 2);
  return points;
}

// Edge i's curve, width pixels wide, clipped at its nodes' outlines.
std::vector<ScenePoint> curveOf(const FanLayout& layout, std::size_t i, const NodeShape& source,
                                const NodeShape& target, node from, double width,
                                double pixelsPerUnit) {
  const EdgeFan& fan = layout.fans[i];
  if (fan.loop)
    return loopOf(fan, source, layout.loops[from.id], width, pixelsPerUnit);
  const double spacing = layout.spacing[fan.group];
  std::vector<ScenePoint> points =
      bowedCurve(source.centre(), target.centre(), fan.offset() * spacing,
                 bowPieces(std::fabs(fan.offset()) * spacing * pixelsPerUnit));
  clipCurve(points, source, target, points.size() - 1, 0);
  return points;
}

// Edge's route (at least one point), from inside source to inside target,
// clipped at their outlines.
std::vector<ScenePoint> routeOf(const std::vector<Coord>& route, const NodeShape& source,
                                const NodeShape& target) {
  std::vector<ScenePoint> points;
  points.reserve(route.size() + 2);
  points.push_back(source.centre());
  for (const Coord& c : route)
    points.push_back({double(c.x()), double(c.y()), double(c.z())});
  points.push_back(target.centre());
  clipCurve(points, source, target, points.size() - 1, 0);
  return points;
}

// A line turned to run the other way.
void reverse(EdgeSegment& segment) {
  std::swap(segment.from, segment.to);
}
void reverse(std::vector<ScenePoint>& points) {
  std::reverse(points.begin(), points.end());
}

// The arrowheads of line at the ends flagged, each cut from it.
template <typename Line>
void cutArrowheads(Line& line, std::uint8_t ends, const EdgeLine& style, double pixelsPerUnit,
                   node source, node target, std::uint32_t lineIndex,
                   std::vector<EdgeArrowhead>& arrowheads) {
  const double length = arrowheadLength(style.width) / pixelsPerUnit;
  const double halfWidth = arrowheadHalfWidth(style.width) / pixelsPerUnit;
  if (ends & ARROW_AT_TARGET)
    if (const std::optional<Arrowhead> head = cutArrowhead(line, length, halfWidth))
      arrowheads.push_back({*head, style.color, target, lineIndex});
  if (ends & ARROW_AT_SOURCE) {
    reverse(line);
    if (const std::optional<Arrowhead> tail = cutArrowhead(line, length, halfWidth))
      arrowheads.push_back({*tail, style.color, source, lineIndex});
    reverse(line);
  }
}

// One part's curved edges: the lines (their indices) and their bends.
struct PartBends {
  std::vector<std::size_t> lines;
  std::vector<ScenePoint> bends;
};

} // namespace

void EdgeDrawing::pointsOf(const EdgeLine& line, std::vector<ScenePoint>& points) const {
  points.clear();
  points.push_back(line.segment.from);
  points.insert(points.end(), bends.begin() + line.firstBend,
                bends.begin() + line.firstBend + line.bendCount);
  points.push_back(line.segment.to);
}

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
  const FanLayout fans = fanLayoutOf(graph, layout, size, shapes, pixelsPerUnit);

  const std::vector<edge>& edges = graph.edgeList();
  EdgeDrawing drawing;
  drawing.lines.resize(edges.size());
  const std::size_t edgeParts = partsFor(edges.size());
  std::vector<std::vector<EdgeArrowhead>> arrowheads(edgeParts); // of each part, in order
  std::vector<PartBends> bends(edgeParts);
  inParts(edges.size(), edgeParts, [&](std::size_t begin, std::size_t end, std::size_t part) {
    std::vector<ScenePoint> curve;
    for (std::size_t i = begin; i < end; ++i) {
      const edge e = edges[i];
      const node source = graph.source(e), target = graph.target(e);
      const std::uint8_t ends = arrowEnds.empty()         ? (directed ? ARROW_AT_TARGET : 0)
                                : e.id < arrowEnds.size() ? arrowEnds[e.id]
                                                          : 0;
      EdgeLine& line = drawing.lines[i];
      line.color = color.getEdgeValue(e);
      line.width = size.getEdgeValue(e).x();
      const std::vector<Coord>& route = layout.getEdgeValue(e);
      const bool routed = !route.empty() && source != target;
      if (!routed && (fans.fans.empty() || fans.fans[i].straight())) {
        line.segment = clipEdge(*shapes[source.id], *shapes[target.id]);
        cutArrowheads(line.segment, ends, line, pixelsPerUnit, source, target, std::uint32_t(i),
                      arrowheads[part]);
        continue;
      }
      curve = routed ? routeOf(route, *shapes[source.id], *shapes[target.id])
                     : curveOf(fans, i, *shapes[source.id], *shapes[target.id], source, line.width,
                               pixelsPerUnit);
      cutArrowheads(curve, ends, line, pixelsPerUnit, source, target, std::uint32_t(i),
                    arrowheads[part]);
      line.segment = {curve.front(), curve.back()};
      line.firstBend = std::uint32_t(bends[part].bends.size());
      line.bendCount = std::uint32_t(curve.size() - 2);
      bends[part].lines.push_back(i);
      bends[part].bends.insert(bends[part].bends.end(), curve.begin() + 1, curve.end() - 1);
    }
  });
  for (const std::vector<EdgeArrowhead>& part : arrowheads)
    drawing.arrowheads.insert(drawing.arrowheads.end(), part.begin(), part.end());
  for (const PartBends& part : bends) {
    assert(drawing.bends.size() + part.bends.size() < UINT32_MAX &&
           "bends are numbered in 32 bits");
    for (const std::size_t i : part.lines)
      drawing.lines[i].firstBend += std::uint32_t(drawing.bends.size());
    drawing.bends.insert(drawing.bends.end(), part.bends.begin(), part.bends.end());
  }
  return drawing;
}

} // namespace qvl::render
