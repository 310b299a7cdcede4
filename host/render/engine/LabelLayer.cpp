// SPDX-License-Identifier: Apache-2.0
#include "LabelLayer.h"

#include "EdgeDrawing.h"
#include "FontLookup.h"
#include "LabelContrast.h"
#include "Legend.h"
#include "NodePlacement.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/OutlineBridges.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace qvl::render {

namespace {

// Scene coordinates to the framebuffer's pixels.
struct PixelMap {
  PixelMap(const PlaneBox& view, int width, int height)
      : view(view), xScale(width / (view.max.x - view.min.x)),
        yScale(height / (view.max.y - view.min.y)) {}

  PlanePoint operator()(double x, double y) const {
    return {(x - view.min.x) * xScale, (y - view.min.y) * yScale};
  }

  PlaneBox view;
  double xScale, yScale;
};

// The node's outline as the glyph draws it, in pixels; empty when the glyph
// draws none.
std::vector<PlanePoint> drawnOutline(const CoordList& coords, const Coord& position,
                                     const Coord& size, double rotation, const PixelMap& pixels) {
  std::vector<PlanePoint> outline = unitOutline(coords);
  const NodePlacement placement(position, size, rotation);
  for (PlanePoint& p : outline) {
    const PlanePoint scene = placement.toScene(p);
    p = pixels(scene.x, scene.y);
  }
  return outline;
}

// The pole of a node's outline relative to its centre, in pixels, and the
// outline's bridges: the same for every node drawn from the same outline at
// the same size and rotation (nodes of one default outline share its
// object), wherever it is moved.
class PoleCache {
public:
  explicit PoleCache(const PixelMap& pixels) : pixels(pixels) {}

  // The pole of outline, drawn from coords; with bridges, its bridges too.
  Pole poleOf(const CoordList& coords, const Coord& position, const Coord& size, double rotation,
              std::span<const PlanePoint> outline, BridgeEdges* bridges) {
    const PlanePoint centre = pixels(position.x(), position.y());
    const Key key{&coords, size.x(), size.y(), rotation};
    auto found = offsets.find(key);
    if (found == offsets.end()) {
      // The drawn outline has one point per point of coords, so their edges
      // match; the bridges are found where the points are exact.
      Entry entry;
      findBridgeEdges(coords.data(), coords.size(), entry.bridges);
      const PlaneBox box = boundsOf(outline);
      entry.pole = poleOfInaccessibility(
          outline, std::max(box.width(), box.height()) * POLE_PRECISION, entry.bridges);
      entry.pole.point = {entry.pole.point.x - centre.x, entry.pole.point.y - centre.y};
      found = offsets.emplace(key, std::move(entry)).first;
    }
    if (bridges)
      *bridges = found->second.bridges;
    const Pole& pole = found->second.pole;
    return {{centre.x + pole.point.x, centre.y + pole.point.y}, pole.distance};
  }

private:
  using Key = std::tuple<const CoordList*, float, float, double>;

  struct Entry {
    Pole pole;
    BridgeEdges bridges;
  };

  const PixelMap& pixels;
  std::map<Key, Entry> offsets;
};

// Where a cluster's label goes in the picture's pixels (y up), its run
// advance wide and height high: centred on its given position, else inside
// its box at the top (or the bottom), centred or at the side it is
// justified to, CLUSTER_LABEL_INSET pixels in.
PlaneBox clusterLabelBox(const ClusterRecord& cluster, const PixelMap& pixels, double advance,
                         double height) {
  constexpr double CLUSTER_LABEL_INSET = 4;
  if (cluster.labelPosition) {
    const PlanePoint centre = pixels((*cluster.labelPosition)[0], (*cluster.labelPosition)[1]);
    return {{centre.x - advance / 2, centre.y - height / 2},
            {centre.x + advance / 2, centre.y + height / 2}};
  }
  const std::array<double, 4>& box = *cluster.box;
  const PlanePoint low = pixels(box[0], box[1]), high = pixels(box[2], box[3]);
  const double left = cluster.labelJustified == 'l'   ? low.x + CLUSTER_LABEL_INSET
                      : cluster.labelJustified == 'r' ? high.x - CLUSTER_LABEL_INSET - advance
                                                      : (low.x + high.x - advance) / 2;
  const double bottom =
      cluster.labelAtBottom ? low.y + CLUSTER_LABEL_INSET : high.y - CLUSTER_LABEL_INSET - height;
  return {{left, bottom}, {left + advance, bottom + height}};
}

} // namespace

void LabelLayer::colorLabel(Label& label, const Color& under, bool colorGiven,
                            const LabelHalo& halo) {
  if (!colorGiven)
    label.color = contrastingLabelColor(under);
  switch (halo.kind) {
  case LabelHalo::Kind::NONE:
    return;
  case LabelHalo::Kind::COLOR:
    label.halo = halo.color;
    return;
  case LabelHalo::Kind::AUTO:
    // The colour under the label, unless the label's own colour is too close to it.
    label.halo = contrastRatio(label.color, under) >= MIN_HALO_CONTRAST
                     ? under
                     : contrastingLabelColor(label.color);
    label.halo->setA(label.color.getA());
    return;
  }
}

LabelLayer::LabelLayer(const Scene& scene, const GlGraphInputData& input,
                       const DrawOptions& options, const EdgeDrawing& edges)
    : pictureHeight(options.height) {
  Graph& graph = *scene.graph;
  const StringProperty& label = *input.getElementLabel();
  std::vector<node> labelled, unlabelled;
  std::vector<bool> colorGiven; // per labelled node
  if (options.labels != LabelMode::NONE) {
    std::size_t position = 0;
    for (const node n : graph.nodeList()) {
      if (label.getNodeValue(n).empty()) {
        unlabelled.push_back(n);
      } else {
        labelled.push_back(n);
        colorGiven.push_back(position < scene.labelColorGiven.size() &&
                             scene.labelColorGiven[position]);
      }
      ++position;
    }
  }
  std::vector<std::size_t> labelledEdges;
  if (options.labels != LabelMode::NONE) {
    const std::vector<edge>& graphEdges = graph.edgeList();
    for (std::size_t i = 0; i < graphEdges.size(); ++i)
      if (!label.getEdgeValue(graphEdges[i]).empty())
        labelledEdges.push_back(i);
  }
  std::vector<const ClusterRecord*> clusterLabels;
  if (options.labels != LabelMode::NONE)
    for (const ClusterRecord& cluster : scene.clusters)
      if (cluster.label && cluster.fontSize > 0 && cluster.fontSize <= MAX_LABEL_FONT_SIZE)
        clusterLabels.push_back(&cluster);
  const bool anyLabel = !labelled.empty() || !clusterLabels.empty() || !labelledEdges.empty();
  if (!anyLabel && !options.font)
    return;
  fontPath = options.font ? *options.font : defaultFontFile();
  defaultFont = {fontPath, std::make_unique<TextShaper>(fontPath)};
  if (!anyLabel)
    return;

  const PixelMap pixels(fitView(scene.extent, options.width, options.height), options.width,
                        options.height);
  // The clusters' labels go where their clusters say; the nodes' labels
  // keep clear of them.
  std::vector<Label> fixed;
  const Color background = over(options.background, Color(255, 255, 255));
  for (const ClusterRecord* cluster : clusterLabels) {
    const std::size_t index = std::size_t(cluster - scene.clusters.data());
    const Font& font =
        fontOf(index < scene.clusterFonts.size() ? scene.clusterFonts[index] : std::string());
    Label placed{*cluster->label,
                 font.shaper->shape(*cluster->label, cluster->fontSize),
                 {},
                 cluster->fontSize,
                 cluster->labelColor.value_or(DEFAULT_LABEL_COLOR),
                 std::nullopt,
                 &font};
    placed.box = clusterLabelBox(*cluster, pixels, placed.text.advance,
                                 placed.text.ascent + placed.text.descent);
    colorLabel(placed, cluster->fill ? over(*cluster->fill, background) : background,
               cluster->labelColor.has_value(), options.labelHalo);
    fixed.push_back(std::move(placed));
  }
  if (labelled.empty() && labelledEdges.empty()) {
    labels = std::move(fixed);
    return;
  }
  const LayoutProperty& layout = *input.getElementLayout();
  const SizeProperty& size = *input.getElementSize();
  const DoubleProperty& rotation = *input.getElementRotation();
  const DoubleProperty& fontSize = *input.getElementFontSize();
  const ColorProperty& color = *input.getElementLabelColor();
  const StringProperty& fontFile = *input.getElementFont();
  auto* coords = graph.getProperty<CoordVectorProperty>("viewCoords");
  const CoordList none;
  std::unordered_map<unsigned int, std::size_t> featureOf; // node id to its feature
  for (std::size_t f = 0; f < scene.features.size(); ++f)
    for (const node n : scene.features[f].second->nodeList())
      featureOf.emplace(n.id, f);

  PoleCache poles(pixels);
  // A label's height is its font's line at its size: known before shaping.
  std::map<std::pair<const Font*, double>, double> lineHeights;
  const auto lineHeight = [&](const Font& font, double pixelSize) {
    auto found = lineHeights.find({&font, pixelSize});
    if (found == lineHeights.end()) {
      font.shaper->setSize(pixelSize);
      const FT_Size_Metrics& metrics = font.shaper->face()->size->metrics;
      found =
          lineHeights
              .emplace(std::pair(&font, pixelSize), (metrics.ascender - metrics.descender) / 64.0)
              .first;
    }
    return found->second;
  };
  std::vector<LabelCandidate> candidates;
  candidates.reserve(labelled.size());
  labels.reserve(labelled.size());
  // A typical label's larger side, guessed from its length before shaping.
  double sides = 0;
  // The nodes without a label drawn, which the labels of nodes keep clear of.
  std::vector<std::vector<PlanePoint>> obstacles;
  const auto addObstacle = [&](node n) {
    const CoordList& outline = coords != nullptr ? coords->getNodeValue(n) : none;
    if (!featureOf.contains(n.id))
      obstacles.push_back(drawnOutline(outline, layout.getNodeValue(n), size.getNodeValue(n),
                                       rotation.getNodeValue(n), pixels));
  };
  for (const node n : unlabelled)
    addObstacle(n);
  for (const Label& label : fixed)
    obstacles.push_back({{label.box.min.x, label.box.min.y},
                         {label.box.max.x, label.box.min.y},
                         {label.box.max.x, label.box.max.y},
                         {label.box.min.x, label.box.max.y}});
  // The legend's panel, drawn over everything: no label goes under it.
  if (const Legend legend(scene, options); !legend.empty()) {
    const PlaneBox& panel = legend.panel();
    const double top = options.height - panel.min.y, bottom = options.height - panel.max.y;
    obstacles.push_back(
        {{panel.min.x, bottom}, {panel.max.x, bottom}, {panel.max.x, top}, {panel.min.x, top}});
  }
  const ColorProperty& fill = *input.getElementColor();
  std::vector<Color> fills;        // per candidate: its node's fill over the background
  std::vector<bool> labelsColored; // per candidate: its label's colour is given
  for (std::size_t k = 0; k < labelled.size(); ++k) {
    const node n = labelled[k];
    const double pixelSize = fontSize.getNodeValue(n);
    if (!(pixelSize > 0 && pixelSize <= MAX_LABEL_FONT_SIZE)) {
      ++leftOutCount;
      ++oversizedCount;
      addObstacle(n);
      continue;
    }
    const std::string& source = label.getNodeValue(n);
    sides += pixelSize * std::max(1.0, 0.6 * double(source.size()));
    const CoordList& outline = coords != nullptr ? coords->getNodeValue(n) : none;
    const Coord& position = layout.getNodeValue(n);
    candidates.push_back(
        {drawnOutline(outline, position, size.getNodeValue(n), rotation.getNodeValue(n), pixels),
         0,
         0,
         std::nullopt,
         std::nullopt,
         {},
         LabelKind::NODE});
    const Font& font = fontOf(fontFile.getNodeValue(n));
    candidates.back().height = lineHeight(font, pixelSize);
    if (!candidates.back().outline.empty())
      candidates.back().pole =
          poles.poleOf(outline, position, size.getNodeValue(n), rotation.getNodeValue(n),
                       candidates.back().outline, &candidates.back().bridges);
    if (const auto feature = featureOf.find(n.id); feature != featureOf.end()) {
      candidates.back().group = feature->second;
      candidates.back().kind = LabelKind::AREA;
    }
    labels.push_back({source, {}, {}, pixelSize, color.getNodeValue(n), std::nullopt, &font});
    fills.push_back(over(fill.getNodeValue(n), over(options.background, Color(255, 255, 255))));
    labelsColored.push_back(colorGiven[k]);
  }
  // Only the labels that may still be placed are shaped.
  LabelSpace space = labelSpaceFor(
      candidates, {PlaneBox{{0, 0}, {double(options.width), double(options.height)}}, obstacles},
      sides / double(std::max<std::size_t>(1, candidates.size())));
  const LabelPlacement placement =
      placeLabels(candidates, options.labels, space, [&](std::size_t i) {
        Label& shaped = labels[i];
        shaped.text = shaped.font->shaper->shape(shaped.source, shaped.pixelSize);
        return LabelSize{shaped.text.advance, shaped.text.ascent + shaped.text.descent};
      });
  placedCount = placement.placed;
  leftOutCount += placement.leftOut;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (placement.boxes[i]) {
      labels[i].box = *placement.boxes[i];
      const PlaneBox& box = labels[i].box;
      // What lies under the label: its node's fill where the label's middle
      // is inside the node, else the background.
      const PlanePoint middle{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
      const Color under =
          candidates[i].outline.size() >= 3 && signedDistance(candidates[i].outline, middle) > 0
              ? fills[i]
              : background;
      colorLabel(labels[i], under, labelsColored[i], options.labelHalo);
      if (kept != i)
        labels[kept] = std::move(labels[i]);
      ++kept;
    }
  labels.resize(kept);
  placeEdgeLabels(scene, input, options, edges, labelledEdges, space, background);
  std::move(fixed.begin(), fixed.end(), std::back_inserter(labels));
}

namespace {

// Each fan of edges (those sharing their two nodes, in either direction) that
// holds one of the edges given, as indices into the graph's edge list, in
// the order of its edges (as EdgeFan.h ranks them); every edge given in
// exactly one.
std::vector<std::vector<std::size_t>> fansOf(const Graph& graph,
                                             const std::vector<std::size_t>& edges) {
  const std::vector<edge>& graphEdges = graph.edgeList();
  const auto ends = [&](std::size_t i) {
    const unsigned source = graph.source(graphEdges[i]).id, target = graph.target(graphEdges[i]).id;
    return std::pair(std::min(source, target), std::max(source, target));
  };
  std::map<std::pair<unsigned, unsigned>, std::size_t> fanOf;
  for (const std::size_t i : edges)
    fanOf.emplace(ends(i), fanOf.size());
  std::vector<std::vector<std::size_t>> fans(fanOf.size());
  for (std::size_t i = 0; i < graphEdges.size(); ++i)
    if (const auto found = fanOf.find(ends(i)); found != fanOf.end())
      fans[found->second].push_back(i);
  return fans;
}

} // namespace

void LabelLayer::placeEdgeLabels(const Scene& scene, const GlGraphInputData& input,
                                 const DrawOptions& options, const EdgeDrawing& drawing,
                                 const std::vector<std::size_t>& edges, LabelSpace& space,
                                 const Color& background) {
  if (edges.empty())
    return;
  // An edge's label lies outside every node: INSIDE leaves each out.
  if (options.labels == LabelMode::INSIDE) {
    leftOutCount += edges.size();
    return;
  }
  assert(drawing.lines.size() == scene.graph->numberOfEdges() &&
         "the edges are laid out for the graph whose labels are placed");
  const PixelMap pixels(fitView(scene.extent, options.width, options.height), options.width,
                        options.height);
  const Graph& graph = *scene.graph;
  const std::vector<edge>& graphEdges = graph.edgeList();
  const StringProperty& label = *input.getElementLabel();
  const DoubleProperty& fontSize = *input.getElementFontSize();
  const ColorProperty& color = *input.getElementLabelColor();
  std::vector<bool> labelled(graphEdges.size(), false);
  for (const std::size_t i : edges)
    labelled[i] = true;
  std::vector<ScenePoint> points;
  std::vector<std::vector<PlanePoint>> lines; // a fan's, in pixels
  std::vector<std::vector<PlanePoint>> neighbours;
  for (const std::vector<std::size_t>& fan : fansOf(graph, edges)) {
    lines.resize(fan.size());
    for (std::size_t k = 0; k < fan.size(); ++k) {
      drawing.pointsOf(drawing.lines[fan[k]], points);
      lines[k].clear();
      for (const ScenePoint& p : points)
        lines[k].push_back(pixels(p[0], p[1]));
    }
    for (std::size_t k = 0; k < fan.size(); ++k) {
      if (!labelled[fan[k]])
        continue;
      const edge e = graphEdges[fan[k]];
      const double pixelSize = fontSize.getEdgeValue(e);
      if (!(pixelSize > 0 && pixelSize <= MAX_LABEL_FONT_SIZE)) {
        ++leftOutCount;
        ++oversizedCount;
        continue;
      }
      // A fan's edges lie side by side in the order of their ranks, which is
      // the fan's order here: an edge's nearest others are the two beside it.
      neighbours.clear();
      if (k > 0)
        neighbours.push_back(lines[k - 1]);
      if (k + 1 < fan.size())
        neighbours.push_back(lines[k + 1]);
      Label placed{label.getEdgeValue(e), {},           {},          pixelSize,
                   color.getEdgeValue(e), std::nullopt, &defaultFont};
      placed.text = defaultFont.shaper->shape(placed.source, pixelSize);
      const std::optional<PlaneBox> box =
          placeEdgeLabel(space, {lines[k], graph.source(e) == graph.target(e), neighbours},
                         placed.text.advance, placed.text.ascent + placed.text.descent);
      if (!box) {
        ++leftOutCount;
        continue;
      }
      placed.box = *box;
      colorLabel(placed, background, scene.linkLabelColorGiven, options.labelHalo);
      labels.push_back(std::move(placed));
      ++placedCount;
    }
  }
}

LabelLayer::~LabelLayer() = default;

const LabelLayer::Font& LabelLayer::fontOf(const std::string& file) {
  if (file.empty() || file == defaultFont.file)
    return defaultFont;
  auto found = fonts.find(file);
  if (found == fonts.end()) {
    Font font{file, nullptr};
    try {
      font.shaper = std::make_unique<TextShaper>(file);
    } catch (const std::runtime_error&) {
      return defaultFont; // not a font after all: the default stands in
    }
    found = fonts.emplace(file, std::move(font)).first;
  }
  return found->second;
}

void LabelLayer::draw(int x, int y, int width, int height) {
  if (labels.empty())
    return;
  // The tile in the picture's pixels, y up.
  const PlaneBox tile{{double(x), double(pictureHeight - y - height)},
                      {double(x + width), double(pictureHeight - y)}};
  // The nodes wait in the rendering library's batch: they go first.
  GlDrawBatch::current().flush();
  if (!atlas)
    atlas.emplace();
  // Every halo first, so that no halo covers a neighbour's text.
  for (const bool halos : {true, false})
    for (const Label& label : labels)
      if (label.box.overlaps(tile) && (!halos || label.halo)) {
        TextShaper& shaper = *label.font->shaper;
        shaper.setSize(label.pixelSize);
        const PlanePoint origin{label.box.min.x, label.box.min.y + label.text.descent};
        atlas->add(label.text, shaper.face(), shaper.sizeKey(), origin,
                   halos ? *label.halo : label.color, halos);
      }
  drawInPixelWindow(*atlas, tile.min.x, tile.max.x, tile.min.y, tile.max.y);
}

std::vector<LabelLayer::PlacedLabel> LabelLayer::placedLabels() const {
  std::vector<PlacedLabel> placed;
  placed.reserve(labels.size());
  for (const Label& label : labels) {
    const FT_Face face = label.font->shaper->face();
    placed.push_back({label.source, label.text, label.box.min.x,
                      pictureHeight - (label.box.min.y + label.text.descent), label.pixelSize,
                      label.color, label.halo, label.font->file,
                      face != nullptr && face->family_name != nullptr ? face->family_name : ""});
  }
  return placed;
}

std::vector<PlaneBox> LabelLayer::placedBoxes() const {
  std::vector<PlaneBox> boxes;
  boxes.reserve(labels.size());
  for (const Label& label : labels)
    boxes.push_back(label.box);
  return boxes;
}

std::string LabelLayer::fontFamily() const {
  const FT_Face face = defaultFont.shaper != nullptr ? defaultFont.shaper->face() : nullptr;
  return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}

void LabelLayer::report(std::ostream& out) const {
  if (placedCount + leftOutCount == 0)
    return;
  out << "qvl-render: labels: " << placedCount << " placed, " << leftOutCount << " left out";
  if (oversizedCount > 0)
    out << " (" << oversizedCount << " at a viewFontSize above " << MAX_LABEL_FONT_SIZE
        << " px, the largest drawn)";
  out << std::endl;
}

void drawInPixelWindow(GlyphAtlas& atlas, double left, double right, double bottom, double top) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(left, right, bottom, top, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  atlas.draw();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

} // namespace qvl::render
