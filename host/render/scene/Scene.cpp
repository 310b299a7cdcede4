// SPDX-License-Identifier: Apache-2.0
#include "Scene.h"

#include "CategoryPalette.h"
#include "FontLookup.h"
#include "LabelText.h"
#include "Progress.h"
#include "RingBridge.h"
#include "TextureResolver.h"

#include <quorvel/ColorProperty.h>
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/LayoutProperty.h>
#include <quorvel/SizeProperty.h>
#include <quorvel/StringProperty.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qvl::render {

namespace {

// The document's properties in the graph under construction.
struct SceneProperties {
  explicit SceneProperties(Graph& graph)
      : layout(graph.getLocalProperty<LayoutProperty>("viewLayout")),
        size(graph.getLocalProperty<SizeProperty>("viewSize")),
        rotation(graph.getLocalProperty<DoubleProperty>("viewRotation")),
        color(graph.getLocalProperty<ColorProperty>("viewColor")),
        borderColor(graph.getLocalProperty<ColorProperty>("viewBorderColor")),
        borderWidth(graph.getLocalProperty<DoubleProperty>("viewBorderWidth")),
        texture(graph.getLocalProperty<StringProperty>("viewTexture")),
        coords(graph.getLocalProperty<CoordVectorProperty>("viewCoords")) {}

  LayoutProperty* layout;
  SizeProperty* size;
  DoubleProperty* rotation;
  ColorProperty* color;
  ColorProperty* borderColor;
  DoubleProperty* borderWidth;
  StringProperty* texture;
  CoordVectorProperty* coords;
};

// An outline's bytes: outlines count as the same when these are.
std::string_view bytesOf(const CoordList& outline) {
  return std::string_view(reinterpret_cast<const char*>(outline.data()),
                          outline.size() * sizeof(Coord));
}

// The outline most nodes draw: each node counts its own outline (without
// holes) or, when it has none, documentOutline, which wins a tie.
const CoordList& mostCommonOutline(const GraphDocument& document,
                                   const CoordList& documentOutline) {
  std::unordered_map<std::string_view, std::size_t> counts;
  std::size_t withoutOwn = 0, bestCount = 0;
  const CoordList* best = &documentOutline;
  for (const NodeRecord& record : document.nodes) {
    const SharedCoordList& own = record.attributes.coords;
    if (!own) {
      ++withoutOwn;
    } else if (record.holes.empty()) {
      if (const std::size_t count = ++counts[bytesOf(*own)]; count > bestCount) {
        best = &*own;
        bestCount = count;
      }
    }
  }
  const auto asDocument = counts.find(bytesOf(documentOutline));
  const std::size_t documentCount =
      withoutOwn + (asDocument == counts.end() ? 0 : asDocument->second);
  return bestCount > documentCount ? *best : documentOutline;
}

void setDefaults(SceneProperties& p, const NodeAttributes& d, TextureResolver& textures) {
  p.layout->setNodeDefaultValue(d.layout.value_or(Coord(0, 0, 0)));
  p.size->setNodeDefaultValue(d.size.value_or(Coord(1, 1, 1)));
  p.rotation->setNodeDefaultValue(d.rotation.value_or(0));
  p.color->setNodeDefaultValue(d.color.value_or(DEFAULT_NODE_COLOR));
  p.color->setEdgeDefaultValue(DEFAULT_EDGE_COLOR);
  p.size->setEdgeDefaultValue(Coord(float(DEFAULT_EDGE_WIDTH), float(DEFAULT_EDGE_WIDTH), 0));
  p.borderColor->setNodeDefaultValue(d.borderColor.value_or(DEFAULT_BORDER_COLOR));
  p.borderWidth->setNodeDefaultValue(d.borderWidth.value_or(DEFAULT_BORDER_WIDTH));
  if (d.texture)
    p.texture->setNodeDefaultValue(textures.resolve(*d.texture, "defaults"));
}

void setLinkDefaults(SceneProperties& p, const LinkAttributes& d) {
  if (d.color)
    p.color->setEdgeDefaultValue(*d.color);
  if (d.width)
    p.size->setEdgeDefaultValue(Coord(float(*d.width), float(*d.width), 0));
}

// Sets what record gives n; a node without an outline of its own gets
// absentOutline, when there is one (else it draws the property's default).
void setValues(SceneProperties& p, node n, const NodeRecord& record, TextureResolver& textures,
               const CoordList* absentOutline) {
  const NodeAttributes& a = record.attributes;
  if (a.layout)
    p.layout->setNodeValue(n, *a.layout);
  if (a.size)
    p.size->setNodeValue(n, *a.size);
  if (a.rotation)
    p.rotation->setNodeValue(n, *a.rotation);
  if (a.color)
    p.color->setNodeValue(n, *a.color);
  if (a.borderColor)
    p.borderColor->setNodeValue(n, *a.borderColor);
  if (a.borderWidth)
    p.borderWidth->setNodeValue(n, *a.borderWidth);
  if (a.texture)
    p.texture->setNodeValue(n, textures.resolve(*a.texture, "node " + record.id));
  if (a.coords)
    p.coords->setNodeValue(n,
                           record.holes.empty() ? *a.coords : bridgeRings(*a.coords, record.holes));
  else if (absentOutline)
    p.coords->setNodeValue(n, *absentOutline);
}

// Each edge's arrowheads, when some link chose its own (edge i is link i).
void setArrowEnds(Scene& scene, const GraphDocument& document) {
  if (std::none_of(document.links.begin(), document.links.end(),
                   [](const LinkRecord& link) { return link.arrows.has_value(); }))
    return;
  const std::uint8_t byDefault = document.directed ? ARROW_AT_TARGET : 0;
  scene.arrowEnds.reserve(document.links.size());
  for (const LinkRecord& link : document.links)
    scene.arrowEnds.push_back(link.arrows.value_or(byDefault));
}

void setValues(SceneProperties& p, edge e, const LinkRecord& link) {
  if (link.color)
    p.color->setEdgeValue(e, *link.color);
  if (link.width)
    p.size->setEdgeValue(e, Coord(float(*link.width), float(*link.width), 0));
  if (!link.route.empty())
    p.layout->setEdgeValue(e, link.route);
}

// Adds n to the sub-graph of its group: the last one when the previous record
// was of the same group, else a new one.
void gather(Scene& scene, node n, const std::string& group) {
  if (group.empty())
    return;
  if (scene.features.empty() || scene.features.back().first != group)
    scene.features.emplace_back(group, scene.graph->addSubGraph());
  scene.features.back().second->addNode(n);
}

// The largest magnitude of the points a node at layout of size covers,
// turned any way.
double drawnReach(const Coord& layout, const Coord& size) {
  const double halfDiagonal = std::hypot(double(size.x()), double(size.y())) / 2;
  return std::max({std::fabs(double(layout.x())) + halfDiagonal,
                   std::fabs(double(layout.y())) + halfDiagonal,
                   std::fabs(double(layout.z())) + std::fabs(double(size.z()))});
}

std::string shortNumber(double value) {
  std::ostringstream text;
  text << std::setprecision(3) << value;
  return text.str();
}

// Refuses a node whose drawn values leave the range that can be drawn.
void checkDrawnRange(const std::string& sourceName, const NodeRecord& record, const Coord& layout,
                     const Coord& size) {
  const double reach = drawnReach(layout, size);
  if (reach <= MAX_DRAWN_COORDINATE)
    return;
  throw std::runtime_error(sourceName + ": node " + record.id + ": its position and size reach " +
                           shortNumber(reach) + ", past the largest coordinate drawn (" +
                           shortNumber(MAX_DRAWN_COORDINATE) + ")");
}

// Refuses an extent that is not flat and yet narrower than can be drawn.
void checkDrawnExtent(const std::string& sourceName, const Extent& extent) {
  const double side = std::max(extent.maxX - extent.minX, extent.maxY - extent.minY);
  if (extent.empty || side == 0 || side >= MIN_DRAWN_EXTENT)
    return;
  throw std::runtime_error(sourceName + ": the nodes cover only " + shortNumber(side) +
                           " units, less than the smallest extent drawn (" +
                           shortNumber(MIN_DRAWN_EXTENT) + ")");
}

void includeNode(Scene& scene, const Coord& layout, const Coord& size) {
  const double halfWidth = std::fabs(size.x()) / 2, halfHeight = std::fabs(size.y()) / 2;
  scene.extent.include(layout.x() - halfWidth, layout.y() - halfHeight);
  scene.extent.include(layout.x() + halfWidth, layout.y() + halfHeight);
  scene.depth = std::max(scene.depth, std::fabs(double(layout.z())) + std::fabs(size.z()) + 1);
}

// The clusters of document with their boxes (Scene::clusters), each box in
// the extent. Nested clusters come after the one that holds them, so one
// walk from the last folds each box into its parent's contents.
void placeClusters(Scene& scene, const GraphDocument& document, const Coord& defaultLayout,
                   const Coord& defaultSize) {
  const std::vector<ClusterRecord>& clusters = document.clusters;
  std::vector<Extent> contents(clusters.size());
  std::vector<bool> drawn(clusters.size());
  std::vector<ClusterRecord> placed(clusters.begin(), clusters.end());
  for (std::size_t i = clusters.size(); i-- > 0;) {
    ClusterRecord& cluster = placed[i];
    for (const std::size_t member : cluster.members) {
      const NodeAttributes& a = document.nodes[member].attributes;
      const Coord& layout = a.layout.value_or(defaultLayout);
      const Coord& size = a.size.value_or(defaultSize);
      const double halfWidth = std::fabs(size.x()) / 2, halfHeight = std::fabs(size.y()) / 2;
      contents[i].include(layout.x() - halfWidth, layout.y() - halfHeight);
      contents[i].include(layout.x() + halfWidth, layout.y() + halfHeight);
    }
    if (!cluster.box && !contents[i].empty) {
      const Extent& e = contents[i];
      const double m = cluster.margin;
      cluster.box = {e.minX - m, e.minY - m, e.maxX + m, e.maxY + m};
    }
    if (!cluster.box)
      continue;
    drawn[i] = true;
    if (cluster.label)
      cluster.label = boundLabelText(*cluster.label).text;
    const std::array<double, 4>& box = *cluster.box;
    scene.extent.include(box[0], box[1]);
    scene.extent.include(box[2], box[3]);
    assert((!cluster.parent || *cluster.parent < i) && "a cluster comes after its parent");
    if (cluster.parent) {
      contents[*cluster.parent].include(box[0], box[1]);
      contents[*cluster.parent].include(box[2], box[3]);
    }
  }
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (drawn[i])
      scene.clusters.push_back(std::move(placed[i]));
}

// Hands the border of record's node n (at index) to the host when it is
// dashed or dotted or has outlines beyond it (the glyph then draws a dashed
// node's fill alone); a border of no width has nothing to stroke.
void strokeBorder(Scene& scene, SceneProperties& properties, node n, std::size_t index,
                  const NodeRecord& record) {
  if (record.borderStyle == LineStyle::SOLID && record.extraOutlines == 0)
    return;
  const double width = properties.borderWidth->getNodeValue(n);
  if (!(width > 0))
    return;
  scene.nodeStrokes.push_back({std::uint32_t(index), record.borderStyle, record.extraOutlines,
                               properties.borderColor->getNodeValue(n), float(width)});
  if (record.borderStyle != LineStyle::SOLID)
    properties.borderWidth->setNodeValue(n, 0);
}

// The label font files of the nodes and clusters whose font name fontconfig
// knows ("viewFont", Scene::clusterFonts); the others keep the default,
// "". Each name is looked up once, and only the first MOST_FONT_NAMES
// distinct names at all.
constexpr std::size_t MOST_FONT_NAMES = 64;

void setFonts(Scene& scene, StringProperty* font, const GraphDocument& document,
              const std::vector<node>& nodes) {
  std::unordered_map<std::string, std::string> files;
  const auto fileOf = [&](const std::optional<std::string>& name) {
    if (!name)
      return std::string();
    auto found = files.find(*name);
    if (found == files.end()) {
      if (files.size() == MOST_FONT_NAMES)
        return std::string(); // each match costs fontconfig a search
      found = files.emplace(*name, fontFileOfName(*name)).first;
    }
    return found->second;
  };
  if (font != nullptr)
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (const std::string file = fileOf(document.nodes[i].attributes.fontName); !file.empty())
        font->setNodeValue(nodes[i], file);
  for (const ClusterRecord& cluster : scene.clusters)
    scene.clusterFonts.push_back(fileOf(cluster.fontName));
}

// Colours by category the nodes that have one and no colour of their own.
void setCategoryColors(ColorProperty& color, const GraphDocument& document,
                       const std::vector<node>& nodes,
                       std::vector<std::pair<std::string, Color>>& categories) {
  CategoryPalette palette;
  std::unordered_set<std::string> listed;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeRecord& record = document.nodes[i];
    if (!record.category || record.attributes.color)
      continue;
    Color category = palette.colorOf(*record.category);
    if (listed.insert(*record.category).second)
      categories.emplace_back(*record.category, category);
    if (record.categoryOpacity)
      category.setA(static_cast<unsigned char>(std::lround(*record.categoryOpacity * 255)));
    color.setNodeValue(nodes[i], category);
  }
}

// The graph's label, label colour and font size properties. Made before any
// node, since a default set later leaves the nodes already there their old one.
class LabelProperties {
public:
  // Labels longer than boundLabelText allows are cut; the first is named on
  // warnings, the others counted at the end.
  LabelProperties(Graph& graph, const NodeAttributes& defaults, const LinkAttributes& linkDefaults,
                  const std::string& sourceName, std::ostream& warnings)
      : label(graph.getLocalProperty<StringProperty>("viewLabel")),
        labelColor(graph.getLocalProperty<ColorProperty>("viewLabelColor")),
        fontSize(graph.getLocalProperty<DoubleProperty>("viewFontSize")), sourceName(sourceName),
        warnings(warnings) {
    label->setNodeDefaultValue(bounded(defaults.label.value_or(""), "defaults"));
    labelColor->setNodeDefaultValue(defaults.labelColor.value_or(DEFAULT_LABEL_COLOR));
    fontSize->setNodeDefaultValue(defaults.fontSize.value_or(DEFAULT_FONT_SIZE));
    // A link's label is written as a node's is, in the same defaults.
    label->setEdgeDefaultValue(bounded(linkDefaults.label.value_or(""), "defaults"));
    labelColor->setEdgeDefaultValue(labelColor->getNodeDefaultValue());
    fontSize->setEdgeDefaultValue(fontSize->getNodeDefaultValue());
  }
  LabelProperties(const LabelProperties&) = delete;
  LabelProperties& operator=(const LabelProperties&) = delete;

  ~LabelProperties() {
    if (cut > 1)
      warnings << "qvl-render: warning: " << sourceName << ": " << cut - 1
               << " more labels cut to the same bounds" << std::endl;
  }

  void set(node n, const NodeRecord& record) {
    const NodeAttributes& a = record.attributes;
    if (a.label)
      label->setNodeValue(n, bounded(*a.label, "node ", record.id));
    if (a.labelColor)
      labelColor->setNodeValue(n, *a.labelColor);
    if (a.fontSize)
      fontSize->setNodeValue(n, *a.fontSize);
  }

  // Edge e's label, from link number index.
  void set(edge e, const LinkRecord& link, std::size_t index) {
    if (link.label)
      label->setEdgeValue(e, bounded(*link.label, "link #", std::to_string(index)));
  }

private:
  // The label text within bounds; owner and id name where it was given.
  std::string bounded(const std::string& text, std::string_view owner, std::string_view id = {}) {
    BoundedLabel within = boundLabelText(text);
    if (!within.reason.empty() && cut++ == 0)
      warnings << "qvl-render: warning: " << sourceName << ": " << owner << id << ": "
               << within.reason << std::endl;
    return std::move(within.text);
  }

  StringProperty* label;
  ColorProperty* labelColor;
  DoubleProperty* fontSize;
  const std::string& sourceName;
  std::ostream& warnings;
  std::size_t cut = 0; // labels cut
};

} // namespace

CoordList defaultNodeOutline() {
  CoordList outline;
  outline.reserve(DEFAULT_OUTLINE_CORNERS);
  for (int i = 0; i < DEFAULT_OUTLINE_CORNERS; ++i) {
    const double angle = 2 * M_PI * i / DEFAULT_OUTLINE_CORNERS;
    outline.emplace_back(0.5 * std::cos(angle), 0.5 * std::sin(angle), 0);
  }
  return outline;
}

Scene buildScene(const GraphDocument& document, const std::string& baseFolder,
                 const std::string& sourceName, std::ostream& warnings,
                 const std::string& textureRoot) {
  Scene scene;
  scene.graph.reset(newGraph());
  Graph& graph = *scene.graph;
  TextureResolver textures(baseFolder, textureRoot, sourceName, warnings);
  SceneProperties properties(graph);
  setDefaults(properties, document.defaults, textures);
  // The outline most nodes draw is held once, as the default; a node whose
  // outline equals it holds none of its own.
  const CoordList documentOutline =
      document.defaults.coords ? *document.defaults.coords : defaultNodeOutline();
  const CoordList& commonOutline = mostCommonOutline(document, documentOutline);
  properties.coords->setNodeDefaultValue(commonOutline);
  const CoordList* absentOutline =
      bytesOf(commonOutline) == bytesOf(documentOutline) ? nullptr : &documentOutline;
  setLinkDefaults(properties, document.linkDefaults);
  scene.directed = document.directed;
  scene.linkLabelColorGiven = document.defaults.labelColor.has_value();
  LabelProperties labels(graph, document.defaults, document.linkDefaults, sourceName, warnings);
  // Made before any node, as the label properties are.
  StringProperty* const font =
      std::any_of(document.nodes.begin(), document.nodes.end(),
                  [](const NodeRecord& r) { return r.attributes.fontName.has_value(); })
          ? graph.getLocalProperty<StringProperty>("viewFont")
          : nullptr;
  if (font != nullptr)
    font->setNodeDefaultValue("");
  const Coord defaultLayout = properties.layout->getNodeDefaultValue();
  const Coord defaultSize = properties.size->getNodeDefaultValue();

  std::vector<node> nodes;
  nodes.reserve(document.nodes.size());
  scene.nodeIds.reserve(document.nodes.size());
  Progress progress("loading", document.nodes.size());
  for (const NodeRecord& record : document.nodes) {
    const Coord& layout = record.attributes.layout.value_or(defaultLayout);
    const Coord& size = record.attributes.size.value_or(defaultSize);
    checkDrawnRange(sourceName, record, layout, size);
    const node n = graph.addNode();
    nodes.push_back(n);
    scene.nodeIds.push_back(record.id);
    scene.labelColorGiven.push_back(record.attributes.labelColor || document.defaults.labelColor);
    setValues(properties, n, record, textures, absentOutline);
    gather(scene, n, record.group);
    const float reach = float(2 * OUTLINE_GAP * record.extraOutlines);
    includeNode(scene, layout,
                reach > 0
                    ? Coord(std::fabs(size.x()) + reach, std::fabs(size.y()) + reach, size.z())
                    : size);
    strokeBorder(scene, properties, n, nodes.size() - 1, record);
    progress.update(nodes.size());
  }
  placeClusters(scene, document, defaultLayout, defaultSize);
  checkDrawnExtent(sourceName, scene.extent);
  for (std::size_t i = 0; i < document.links.size(); ++i) {
    const LinkRecord& link = document.links[i];
    const edge e = graph.addEdge(nodes[link.source], nodes[link.target]);
    setValues(properties, e, link);
    labels.set(e, link, i);
  }
  if (std::any_of(document.links.begin(), document.links.end(),
                  [](const LinkRecord& link) { return link.style != LineStyle::SOLID; }))
    for (const LinkRecord& link : document.links)
      scene.edgeStyles.push_back(link.style);
  setArrowEnds(scene, document);
  setCategoryColors(*properties.color, document, nodes, scene.categories);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    labels.set(nodes[i], document.nodes[i]);
  setFonts(scene, font, document, nodes);
  scene.textured = textures.resolvedAny();
  return scene;
}

} // namespace qvl::render
