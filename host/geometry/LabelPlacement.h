// SPDX-License-Identifier: Apache-2.0
// Where labels go: each label tries its candidate positions in turn and takes
// the first free one, so that a label moves before it is left out. Free means
// within the picture, overlapping no label placed before it and, for a node's
// label, covering no other node's outline; only where none of a node's
// positions is clear of other nodes does its label go over them (never, with
// LabelMode::CLEAR), so that a dense graph still shows labels. Larger nodes
// (by outline area) place theirs first, ties in node order.
//
// A node's candidates (LabelKind::NODE): centred at its outline's pole of
// inaccessibility when the box fits inside the outline; then (but with
// LabelMode::INSIDE) the eight compass points just outside the outline (N,
// S, E, W, NE, SE, NW, SW, each box CANDIDATE_GAP pixels from the outline's
// box, a diagonal one from where the diagonal ray from the pole leaves the
// outline); last, centred at the pole though it does not fit, over its own
// node. An area's candidates (LabelKind::AREA, a GeoJSON polygon): its pole,
// then the pole moved by quarters of the label's width and halves of its
// height, nearest the pole first, each whose box covers the pole or whose
// centre lies inside the outline (with LabelMode::INSIDE, whose box fits
// inside); areas tile maps, so an area's label may cover its neighbours but
// never another label. The parts of one feature (candidates of one group)
// share a label: only the largest part's is placed or left out. Everything
// is in one plane's coordinates (the renderer's pixels, y up).
//
// LabelSpace is the occupied plane itself, for any other kind of label
// (an edge's, say) that must keep to the same rule: feed it obstacles and
// placed boxes, ask it whether a box is free. placeEdgeLabel places an
// edge's label in it, once the nodes' are placed.
#ifndef QUORVEL_RENDER_LABELPLACEMENT_H
#define QUORVEL_RENDER_LABELPLACEMENT_H

#include "Plane.h"
#include "PoleOfInaccessibility.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qvl::render {

enum class LabelMode {
  ALL,    // every label at its first free candidate, over other nodes when no other is
  CLEAR,  // the same, never over another node
  INSIDE, // only candidates that fit inside their node's outline
  NONE    // no labels
};

// "all", "clear", "inside", "none"; empty for any other text.
std::optional<LabelMode> parseLabelMode(std::string_view text);

// The pole is found to within this fraction of the outline box's larger side.
constexpr double POLE_PRECISION = 0.01;

// The width of a label's halo on each side of its glyphs' outlines, in pixels.
constexpr double LABEL_HALO_RADIUS = 1.5;

// Pixels between a node's outline box and a label placed beside it: room
// for the label's halo.
constexpr double CANDIDATE_GAP = 2;

// Whether the outline (closed, even-odd) covers a point of box's interior:
// an edge enters it, or it holds the box's centre. O(n) for n points.
bool outlineMeetsBox(std::span<const PlanePoint> outline, const PlaneBox& box);

// The placed labels and the obstacles of one plane, indexed by the grid
// cells they cover. An obstacle's outline is borrowed: it must outlive the
// space.
class LabelSpace {
public:
  // bounds: the plane labels must stay within (absent: unbounded). Cell
  // sides: a typical label's and a typical obstacle's larger side; any
  // positive values give the same answers, ones far off are slower.
  LabelSpace(std::optional<PlaneBox> bounds, double labelCellSide, double obstacleCellSide);

  // Adds an outline (whose bounding box is box) no label may cover but its
  // owner's; gives its number.
  std::size_t addObstacle(std::span<const PlanePoint> outline, const PlaneBox& box);
  // Marks box as taken by a label.
  void place(const PlaneBox& box);

  // Whether box lies within the bounds (on an axis where it is longer than
  // they are, its middle does), overlaps no placed label and, with
  // avoidObstacles, covers no obstacle but owner's.
  bool isFree(const PlaneBox& box, std::optional<std::size_t> owner, bool avoidObstacles) const;
  // Whether box covers an obstacle but owner's: isFree(box, owner, true) is
  // isFree(box, owner, false) and not this.
  bool coversObstacle(const PlaneBox& box, std::optional<std::size_t> owner) const;

private:
  // Entries found by the square cells their boxes cover: a dense array of
  // cells over the bounds when there are bounds (a clipped box's cells are
  // found by arithmetic alone), else a hash map of the cells in use.
  template <typename Entry>
  class Grid {
  public:
    Grid(double cellSide, const std::optional<PlaneBox>& bounds);
    void enter(const PlaneBox& box, const Entry& entry);
    // Whether visit is true for an entry whose cells box may share.
    template <typename Visit>
    bool any(const PlaneBox& box, Visit visit) const;

  private:
    struct CellRange {
      std::int64_t left = 0, bottom = 0, right = -1, top = -1;
      bool wide = false; // over more than MAX_CELLS cells: the range is not set
    };
    CellRange cellsOf(const PlaneBox& box) const;
    std::vector<Entry>* cellAt(std::int64_t column, std::int64_t row);
    const std::vector<Entry>* cellAt(std::int64_t column, std::int64_t row) const;

    double cellSide;
    double originX = 0, originY = 0;    // the bounds' lower left corner
    std::int64_t columns = 0, rows = 0; // of the dense array; 0: the hash map
    std::vector<std::vector<Entry>> dense;
    boost::unordered_flat_map<std::int64_t, std::vector<Entry>> cells;
    std::vector<Entry> all;
    std::vector<Entry> large; // entries over too many cells to enter one by one
  };
  // Square cells over the bounds, a bit each, set for a cell wholly inside
  // a placed label's interior: a box that meets a set cell overlaps that
  // label, which a few word reads tell before the grid's exact tests.
  class Coverage {
  public:
    Coverage(const std::optional<PlaneBox>& bounds, double cellSide);
    void cover(const PlaneBox& label);
    // Whether box (closed) meets a covered cell; false without bounds.
    bool meets(const PlaneBox& box) const;

  private:
    // The cells [first, last] along one axis whose closed extents meet
    // [low, high]; first > last for none.
    std::pair<std::int64_t, std::int64_t> meeting(double low, double high, double origin,
                                                  std::int64_t count) const;
    // The cells along one axis wholly inside (low, high).
    std::pair<std::int64_t, std::int64_t> inside(double low, double high, double origin,
                                                 std::int64_t count) const;

    double cellSide = 1, originX = 0, originY = 0;
    std::int64_t columns = 0, rows = 0, wordsPerRow = 0;
    std::vector<std::uint64_t> bits; // row by row; empty without bounds
  };
  struct Obstacle {
    PlaneBox box;
    std::span<const PlanePoint> outline;
  };

  PlaneBox clipped(const PlaneBox& box) const;
  bool withinBounds(const PlaneBox& box) const;
  bool meetsObstacle(const PlaneBox& box, std::uint32_t i, std::optional<std::size_t> owner) const;

  std::optional<PlaneBox> bounds;
  std::vector<Obstacle> obstacles;
  Coverage covered;
  Grid<PlaneBox> labelCells;         // the placed labels' boxes themselves
  Grid<std::uint32_t> obstacleCells; // numbers in obstacles
};

enum class LabelKind {
  NODE, // a graph node: inside, then beside its outline
  AREA  // a polygon of a map: inside only, its neighbours no obstacle
};

struct LabelCandidate {
  std::vector<PlanePoint> outline;  // the node's outline
  double width = 0, height = 0;     // the label's box, or (measured) its least size
  std::optional<std::size_t> group; // the feature this node is a part of
  std::optional<Pole> pole;         // the outline's pole, when the caller knows it; else found here
  BridgeEdges bridges;              // the outline's bridges, no edges to keep clear of; empty: none
  LabelKind kind = LabelKind::NODE;
};

struct LabelPlacement {
  // Per candidate, in order: its placed box, or nothing when left out or
  // when another part of its group carries the label.
  std::vector<std::optional<PlaneBox>> boxes;
  std::size_t placed = 0;  // labels placed
  std::size_t leftOut = 0; // labels left out (one per group at most)
};

struct LabelSize {
  double width = 0, height = 0;
};

// Gives candidate i's label box when placement needs it.
using MeasureLabel = std::function<LabelSize(std::size_t i)>;

// What placement keeps clear of besides the labels themselves.
struct PlacementArea {
  std::optional<PlaneBox> bounds; // the picture; absent: unbounded
  // Outlines of nodes without a label, which no node's label may cover
  // either (the candidates' own outlines are obstacles already).
  std::span<const std::vector<PlanePoint>> obstacles;
};

// Places the candidates' labels (mode ALL or INSIDE), each box as measure
// gives it, the candidates' own width and height unused. measure(i) is
// called at most once per candidate, and never for one left out before its
// size matters: another part of its group has the label, it has no outline,
// or (a node) each of its places is taken for a box of the candidate's own
// width and height (the least size measure may give), so that crowded
// labels need not be shaped. typicalSide,
// a typical box's larger side, sizes the index's cells. Cost: a pole search
// per candidate without one, then about constant time per candidate
// position tried against the boxes near it, O(n) for one of n outline
// points.
LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           const PlacementArea& area, double typicalSide,
                           const MeasureLabel& measure);

// The space placeLabels(candidates, mode, area, typicalSide, measure) places
// in: area's bounds and obstacles, cells sized for typicalSide and for the
// candidates' outlines. The candidates join it when they are placed in it.
LabelSpace labelSpaceFor(std::span<const LabelCandidate> candidates, const PlacementArea& area,
                         double typicalSide);

// The same in a space the caller made (its bounds, cells and obstacles):
// the candidates' nodes join its obstacles and their placed labels its
// labels, so that labels of other kinds (an edge's) placed afterwards keep
// clear of them. The candidates' outlines must outlive the space.
LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode,
                           LabelSpace& space, const MeasureLabel& measure);

// The same, unbounded, with each box the candidate's own width by height,
// and cells sized by their mean.
LabelPlacement placeLabels(std::span<const LabelCandidate> candidates, LabelMode mode);

// An edge as drawn, for its label: its polyline (at least one point),
// whether it is a loop (leaving and reaching one node), and the other edges
// of its fan (those that share its two nodes), borrowed.
struct EdgeLabelPath {
  std::span<const PlanePoint> line;
  bool loop = false;
  std::span<const std::vector<PlanePoint>> neighbours = {};
};

// Places the label of the edge path, width by height, in space and marks it
// placed. A loop's label goes first just beyond its far point (the line's
// middle by arc length), outward from the middle of its ends, CANDIDATE_GAP
// clear of it. Then, at EDGE_LABEL_STOPS in turn: centred on the line (the
// label's halo keeps the line clear of its text; never for a loop), else
// just beside it on its left, else on its right (moved square to the line
// by half the box's extent across it and CANDIDATE_GAP). The first box free
// of labels and of every obstacle whose centre lies nearer the line than any
// neighbour is taken, else the first free box; empty, nothing marked, when
// none is free. O(line and neighbours' size) and a free test per place
// tried.
std::optional<PlaneBox> placeEdgeLabel(LabelSpace& space, const EdgeLabelPath& path, double width,
                                       double height);

// The fractions of an edge's length, from its source, where its label may
// go, in the order they are tried.
inline constexpr double EDGE_LABEL_STOPS[] = {0.5, 0.375, 0.625, 0.25, 0.75};

// Whether box lies inside the closed outline (even-odd): its centre inside
// and no edge of the outline but its bridges (one flag per edge, as
// PoleOfInaccessibility.h numbers them; empty: none) crossing it. O(n) for n
// points.
bool boxInside(std::span<const PlanePoint> outline, const PlaneBox& box,
               const BridgeEdges& bridges = {});

} // namespace qvl::render

#endif
