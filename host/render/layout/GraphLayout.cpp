// SPDX-License-Identifier: Apache-2.0
#include "GraphLayout.h"
#include "GraphvizMessages.h"

#include "Progress.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qvl::render {

namespace {

// Graphviz refuses node sides below 0.01 inch. Its own POINTS_PER_INCH is 72.
constexpr double SMALLEST_SIDE_INCHES = 0.02;
const Coord DEFAULT_SIZE(1, 1, 1);

// Graphviz's context, made at the first layout and kept for the process's
// life: a context reads its plug-in configuration into a buffer that
// gvFreeContext does not give back, so one context per layout would leak
// one buffer per layout.
GVC_t* layoutContext() {
  static GVC_t* const context = gvContext();
  return context;
}
struct GraphDeleter {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

bool hasPosition(const NodeRecord& record) {
  return record.attributes.layout.has_value();
}

// The scene units per Graphviz inch: the median node side, so that a typical
// node is an inch wide, as the engines' edge lengths expect.
double sceneUnitsPerInch(const std::vector<Coord>& sizes) {
  std::vector<double> sides;
  sides.reserve(sizes.size());
  for (const Coord& size : sizes)
    if (const double side = std::max(std::fabs(size.x()), std::fabs(size.y())); side > 0)
      sides.push_back(side);
  if (sides.empty())
    return 1;
  std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
  return sides[sides.size() / 2];
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// text as a DOT quoted string.
std::string quoted(const char* text) {
  std::string result = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"')
      result += '\\';
    result += *c;
  }
  return result + '"';
}

// kind's declared attributes as a DOT attribute list ("a=\"x\", b=\"y\""): their
// defaults when object is null, else those whose value on object differs from
// the default, which is all that object's DOT statement must say.
std::string attributeList(Agraph_t* g, int kind, void* object) {
  std::string list;
  for (Agsym_t* sym = agnxtattr(g, kind, nullptr); sym != nullptr; sym = agnxtattr(g, kind, sym)) {
    const char* value = object == nullptr ? sym->defval : agxget(object, sym);
    if (object != nullptr && std::strcmp(value, sym->defval) == 0)
      continue;
    list += (list.empty() ? "" : ", ") + std::string(sym->name) + "=" + quoted(value);
  }
  return list;
}

// One DOT statement: subject and, when there are any, its attributes.
void writeStatement(std::FILE* out, const std::string& subject, const std::string& attributes) {
  if (attributes.empty())
    std::fprintf(out, "  %s;\n", subject.c_str());
  else
    std::fprintf(out, "  %s [%s];\n", subject.c_str(), attributes.c_str());
}

// The standard deviation of the node degrees (self-loops left out) over
// their mean; 0 without links.
double degreeSpread(const GraphDocument& document) {
  std::vector<std::size_t> degrees(document.nodes.size(), 0);
  std::size_t ends = 0;
  for (const LinkRecord& link : document.links)
    if (link.source != link.target) {
      ++degrees[link.source];
      ++degrees[link.target];
      ends += 2;
    }
  if (ends == 0)
    return 0;
  const double mean = double(ends) / double(degrees.size());
  double squares = 0;
  for (const std::size_t degree : degrees)
    squares += (double(degree) - mean) * (double(degree) - mean);
  return std::sqrt(squares / double(degrees.size())) / mean;
}

LayoutEngine chosenEngine(const GraphDocument& document, LayoutEngine asked) {
  if (asked != LayoutEngine::AUTO)
    return asked;
  return document.nodes.size() >= SFDP_FROM_NODES ? LayoutEngine::SFDP : LayoutEngine::NEATO;
}

// The clusters engine lays out as clusters (dot and fdp honour them; the
// others would only be confused by them): all of document's, or none.
std::size_t handedClusters(const GraphDocument& document, LayoutEngine engine) {
  return engine == LayoutEngine::DOT || engine == LayoutEngine::FDP ? document.clusters.size() : 0;
}

// text as a Graphviz label that shows it as it is: its backslashes doubled,
// so that none starts an escape ("\\N", "\\l").
std::string literalLabel(const std::string& text) {
  std::string label;
  for (const char c : text)
    label += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return label;
}

// A cluster's margin when the file gives none, in points (Graphviz's own).
constexpr double DEFAULT_CLUSTER_MARGIN = 8;

// The engine's name of cluster i: dot and fdp tell a cluster by its name.
std::string clusterName(std::size_t i) {
  return "cluster_" + std::to_string(i);
}

// Adds document's clusters to g as sub-graphs, each inside the one that
// holds it, with its label, font and margin (in points, the units the
// clusters' files give them in) and its member nodes.
void addClusters(Agraph_t* g, const GraphDocument& document, const std::vector<Agnode_t*>& nodes) {
  const auto declare = [g](const char* name) {
    return agattr(g, AGRAPH, const_cast<char*>(name), const_cast<char*>(""));
  };
  Agsym_t* const label = declare("label");
  Agsym_t* const fontsize = declare("fontsize");
  Agsym_t* const fontname = declare("fontname");
  Agsym_t* const labelloc = declare("labelloc");
  Agsym_t* const labeljust = declare("labeljust");
  Agsym_t* const margin = declare("margin");
  std::vector<Agraph_t*> made;
  made.reserve(document.clusters.size());
  for (std::size_t i = 0; i < document.clusters.size(); ++i) {
    const ClusterRecord& cluster = document.clusters[i];
    assert((!cluster.parent || *cluster.parent < i) && "a cluster comes after its parent");
    Agraph_t* const sub = agsubg(cluster.parent ? made[*cluster.parent] : g,
                                 const_cast<char*>(clusterName(i).c_str()), 1);
    made.push_back(sub);
    const auto set = [sub](Agsym_t* sym, const std::string& value) {
      agxset(sub, sym, const_cast<char*>(value.c_str()));
    };
    if (cluster.label) {
      set(label, literalLabel(*cluster.label));
      set(fontsize, number(cluster.fontSize));
      if (cluster.fontName)
        set(fontname, *cluster.fontName);
    }
    if (cluster.labelAtBottom)
      set(labelloc, "b");
    if (cluster.labelJustified != 'c')
      set(labeljust, std::string(1, cluster.labelJustified));
    if (cluster.margin != DEFAULT_CLUSTER_MARGIN)
      set(margin, number(cluster.margin));
    for (const std::size_t member : cluster.members)
      agsubnode(sub, nodes[member], 1);
  }
}

// The document as a Graphviz graph: node i named "i", one edge per link
// (self-loops left out: they do not move a node), sizes and pins set.
std::unique_ptr<Agraph_t, GraphDeleter> buildGraph(const GraphDocument& document,
                                                   const std::vector<Coord>& sizes,
                                                   double unitsPerInch, LayoutEngine engine,
                                                   const LayoutOptions& options) {
  std::unique_ptr<Agraph_t, GraphDeleter> graph(
      agopen(const_cast<char*>("layout"), Agundirected, nullptr));
  Agraph_t* g = graph.get();
  const auto set = [g](int kind, const char* name, const std::string& value) {
    agattr(g, kind, const_cast<char*>(name), const_cast<char*>(value.c_str()));
  };
  set(AGRAPH, "overlap",
      options.overlap.empty() ? defaultOverlap(document, false) : options.overlap);
  if (options.seed)
    set(AGRAPH, "start", std::to_string(*options.seed));
  set(AGNODE, "shape", "box");
  set(AGNODE, "fixedsize", "true");
  set(AGNODE, "label", ""); // no text to measure: sizes are given
  Agsym_t* width = agattr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("1"));
  Agsym_t* height = agattr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("1"));
  Agsym_t* pos = agattr(g, AGNODE, const_cast<char*>("pos"), const_cast<char*>(""));
  Agsym_t* pin = agattr(g, AGNODE, const_cast<char*>("pin"), const_cast<char*>("false"));

  std::vector<Agnode_t*> nodes;
  nodes.reserve(document.nodes.size());
  for (std::size_t i = 0; i < document.nodes.size(); ++i) {
    Agnode_t* n = agnode(g, const_cast<char*>(std::to_string(i).c_str()), 1);
    nodes.push_back(n);
    const auto side = [&](float value) {
      return number(std::max(SMALLEST_SIDE_INCHES, std::fabs(value) / unitsPerInch));
    };
    agxset(n, width, const_cast<char*>(side(sizes[i].x()).c_str()));
    agxset(n, height, const_cast<char*>(side(sizes[i].y()).c_str()));
    if (const std::optional<Coord>& at = document.nodes[i].attributes.layout) {
      const double scale = POINTS_PER_INCH / unitsPerInch;
      const std::string where = number(at->x() * scale) + "," + number(at->y() * scale) + "!";
      agxset(n, pos, const_cast<char*>(where.c_str()));
      agxset(n, pin, const_cast<char*>("true"));
    }
  }
  if (handedClusters(document, engine) > 0)
    addClusters(g, document, nodes);
  for (const LinkRecord& link : document.links)
    if (link.source != link.target)
      agedge(g, nodes[link.source], nodes[link.target], nullptr, 1);
  return graph;
}

// Every node's size: its own, else the document's default, else 1 x 1 x 1.
std::vector<Coord> nodeSizes(const GraphDocument& document) {
  std::vector<Coord> sizes;
  sizes.reserve(document.nodes.size());
  for (const NodeRecord& record : document.nodes)
    sizes.push_back(record.attributes.size.value_or(document.defaults.size.value_or(DEFAULT_SIZE)));
  return sizes;
}

// The graph handed to engine, and the scene units per inch it is drawn at:
// with clusters, whose margins and label sizes are points, the points' 72;
// else the median node side.
std::unique_ptr<Agraph_t, GraphDeleter> engineGraph(const GraphDocument& document,
                                                    LayoutEngine engine,
                                                    const LayoutOptions& options,
                                                    double& unitsPerInch) {
  const std::vector<Coord> sizes = nodeSizes(document);
  unitsPerInch = handedClusters(document, engine) > 0 ? POINTS_PER_INCH : sceneUnitsPerInch(sizes);
  return buildGraph(document, sizes, unitsPerInch, engine, options);
}

// Whether both c.x() and c.y() lie within reach of 0 (NaN does not).
bool withinReach(const Coord& c, double reach) {
  return std::fabs(c.x()) <= reach && std::fabs(c.y()) <= reach;
}

// Throws, naming the first node whose position or size the engines cannot
// survive: neato's overlap removal frees memory twice and sides that far
// beyond the median come back as NaN positions.
void checkReach(const GraphDocument& document) {
  const std::vector<Coord> sizes = nodeSizes(document);
  const double reach = LAYOUT_REACH * sceneUnitsPerInch(sizes);
  const auto refuse = [&](std::size_t i, const char* what, const Coord& c, const char* measure) {
    const NodeRecord& record = document.nodes[i];
    throw std::runtime_error("node " + (record.id.empty() ? "#" + std::to_string(i) : record.id) +
                             ": " + what + " (" + number(c.x()) + ", " + number(c.y()) +
                             ") is beyond the layout's reach: " + number(LAYOUT_REACH) +
                             " median node sides (here " + number(reach) + ") " + measure);
  };
  for (std::size_t i = 0; i < document.nodes.size(); ++i) {
    if (const std::optional<Coord>& at = document.nodes[i].attributes.layout;
        at && !withinReach(*at, reach))
      refuse(i, "viewLayout", *at, "from the origin");
    if (!withinReach(sizes[i], reach))
      refuse(i, "viewSize", sizes[i], "across");
  }
}

// The values a layout gives per handed cluster: its box (left, bottom,
// right, top) and its label's centre (x, y), NaN where it has none.
constexpr std::size_t CLUSTER_VALUES = 6;

// Appends each handed cluster's box and label centre, as engine laid them
// out in g, in scene units, to placed.
void appendClusters(Agraph_t* g, const GraphDocument& document, std::size_t clusters,
                    double unitsPerPoint, std::vector<float>& placed) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  std::vector<Agraph_t*> subgraphs;
  for (std::size_t i = 0; i < clusters; ++i) {
    const std::optional<std::size_t> parent = document.clusters[i].parent;
    Agraph_t* const holder = parent ? subgraphs[*parent] : g;
    Agraph_t* const sub =
        holder == nullptr ? nullptr : agsubg(holder, const_cast<char*>(clusterName(i).c_str()), 0);
    subgraphs.push_back(sub);
    std::array<float, CLUSTER_VALUES> values;
    values.fill(none);
    if (sub != nullptr && agfstnode(sub) != nullptr) {
      const boxf bb = GD_bb(sub);
      values = {float(bb.LL.x * unitsPerPoint),
                float(bb.LL.y * unitsPerPoint),
                float(bb.UR.x * unitsPerPoint),
                float(bb.UR.y * unitsPerPoint),
                none,
                none};
      if (const textlabel_t* label = GD_label(sub); label != nullptr && label->set) {
        values[4] = float(label->pos.x * unitsPerPoint);
        values[5] = float(label->pos.y * unitsPerPoint);
      }
    }
    placed.insert(placed.end(), values.begin(), values.end());
  }
}

// Whether engine routes the edges, and its routes are kept: dot's curves
// go around the nodes between their ends, the others' lines are straight.
bool routesEdges(LayoutEngine engine) {
  return engine == LayoutEngine::DOT;
}

// The straight pieces each of a route's cubic Bezier curves is drawn as.
constexpr std::size_t ROUTE_PIECES = 8;

// The point at t (0 to 1) of the cubic Bezier curve of control points c[0..3].
pointf bezierPoint(const pointf* c, double t) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  return {w[0] * c[0].x + w[1] * c[1].x + w[2] * c[2].x + w[3] * c[3].x,
          w[0] * c[0].y + w[1] * c[1].y + w[2] * c[2].y + w[3] * c[3].y};
}

// Appends each edge's route, in the order of the edges (the links that are
// not self-loops), in scene units: its point count, then its points (x, y),
// from its tail's end to its head's. An edge without a route has none.
void appendRoutes(Agraph_t* g, double unitsPerPoint, std::vector<float>& placed) {
  std::vector<Agedge_t*> edges;
  for (Agnode_t* n = agfstnode(g); n != nullptr; n = agnxtnode(g, n))
    for (Agedge_t* e = agfstout(g, n); e != nullptr; e = agnxtout(g, e))
      edges.push_back(e);
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  std::vector<pointf> route;
  for (Agedge_t* e : edges) {
    route.clear();
    if (const splines* spl = ED_spl(e); spl != nullptr)
      for (int part = 0; part < spl->size; ++part) {
        const bezier& curve = spl->list[part];
        for (int k = 0; k + 3 < curve.size; k += 3)
          for (std::size_t piece = route.empty() ? 0 : 1; piece <= ROUTE_PIECES; ++piece)
            route.push_back(bezierPoint(curve.list + k, double(piece) / ROUTE_PIECES));
      }
    placed.push_back(float(route.size()));
    for (const pointf& p : route) {
      placed.push_back(float(p.x * unitsPerPoint));
      placed.push_back(float(p.y * unitsPerPoint));
    }
  }
}

// Lays document out with engine in this process and returns each node's
// position (x, y) in scene units, in the node order, then the CLUSTER_VALUES
// of each handed cluster, then (when engine routesEdges) the routes
// appendRoutes gives. Throws with Graphviz's first error line when the
// engine fails.
std::vector<float> layOutHere(const GraphDocument& document, LayoutEngine engine,
                              const LayoutOptions& options) {
  GraphvizMessages messages;
  double unitsPerInch = 1;
  const auto graph = engineGraph(document, engine, options, unitsPerInch);
  GVC_t* const context = layoutContext();
  const std::string name(layoutEngineName(engine));
  if (gvLayout(context, graph.get(), name.c_str()) != 0)
    throw std::runtime_error(messages.firstLine("Graphviz gave no reason"));
  // Engine coordinates are points.
  const double unitsPerPoint = unitsPerInch / POINTS_PER_INCH;
  std::vector<float> placed;
  placed.reserve(2 * document.nodes.size());
  for (Agnode_t* n = agfstnode(graph.get()); n != nullptr; n = agnxtnode(graph.get(), n)) {
    placed.push_back(float(ND_coord(n).x * unitsPerPoint));
    placed.push_back(float(ND_coord(n).y * unitsPerPoint));
  }
  appendClusters(graph.get(), document, handedClusters(document, engine), unitsPerPoint, placed);
  if (routesEdges(engine))
    appendRoutes(graph.get(), unitsPerPoint, placed);
  gvFreeLayout(context, graph.get());
  return placed;
}

// The child's request and reply, in the machine's own byte order (parent and
// child are one executable): the engine, the seed, the node count, each
// node's size and pin, the link count, each link's ends, the count of handed
// clusters, each one's parent, label, font, margin and members. The reply is
// one byte, then the positions and cluster values (REPLY_PLACED) or the
// engine's message.
constexpr char REPLY_PLACED = 'P';
constexpr char REPLY_FAILED = 'F';

struct ChildRequest {
  LayoutEngine engine;
  LayoutOptions options;
  GraphDocument document; // sizes resolved and pins only
};

template <typename T>
void put(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool take(std::string_view& bytes, T& value) {
  if (bytes.size() < sizeof value)
    return false;
  std::memcpy(&value, bytes.data(), sizeof value);
  bytes.remove_prefix(sizeof value);
  return true;
}

void putText(std::string& bytes, const std::optional<std::string>& text) {
  put(bytes, std::uint8_t(text.has_value()));
  put(bytes, std::uint64_t(text.value_or("").size()));
  bytes += text.value_or("");
}

bool takeText(std::string_view& bytes, std::optional<std::string>& text) {
  std::uint8_t present = 0;
  std::uint64_t length = 0;
  if (!take(bytes, present) || !take(bytes, length) || bytes.size() < length)
    return false;
  if (present != 0)
    text = std::string(bytes.substr(0, length));
  bytes.remove_prefix(length);
  return true;
}

void putCluster(std::string& bytes, const ClusterRecord& cluster) {
  put(bytes, std::uint64_t(cluster.parent.value_or(UINT64_MAX)));
  putText(bytes, cluster.label);
  putText(bytes, cluster.fontName);
  put(bytes, cluster.fontSize);
  put(bytes, cluster.margin);
  put(bytes, std::uint8_t(cluster.labelAtBottom));
  put(bytes, cluster.labelJustified);
  put(bytes, std::uint64_t(cluster.members.size()));
  for (const std::size_t member : cluster.members)
    put(bytes, std::uint64_t(member));
}

// Cluster index of nodes nodes, or false when cut short, its parent does
// not come before it or a member is no node.
bool takeCluster(std::string_view& bytes, std::size_t index, std::uint64_t nodes,
                 ClusterRecord& cluster) {
  std::uint64_t parent = 0, members = 0;
  std::uint8_t atBottom = 0;
  if (!take(bytes, parent) || !takeText(bytes, cluster.label) ||
      !takeText(bytes, cluster.fontName) || !take(bytes, cluster.fontSize) ||
      !take(bytes, cluster.margin) || !take(bytes, atBottom) ||
      !take(bytes, cluster.labelJustified) || !take(bytes, members) ||
      members > bytes.size() / sizeof(std::uint64_t))
    return false;
  if (parent != UINT64_MAX) {
    if (parent >= index)
      return false;
    cluster.parent = std::size_t(parent);
  }
  cluster.labelAtBottom = atBottom != 0;
  for (std::uint64_t i = 0; i < members; ++i) {
    std::uint64_t member = 0;
    if (!take(bytes, member) || member >= nodes)
      return false;
    cluster.members.push_back(std::size_t(member));
  }
  return true;
}

void putCoord(std::string& bytes, const Coord& c) {
  put(bytes, c.x());
  put(bytes, c.y());
  put(bytes, c.z());
}

bool takeCoord(std::string_view& bytes, Coord& c) {
  float x = 0, y = 0, z = 0;
  if (!take(bytes, x) || !take(bytes, y) || !take(bytes, z))
    return false;
  c = Coord(x, y, z);
  return true;
}

std::string encodeRequest(const GraphDocument& document, LayoutEngine engine,
                          const LayoutOptions& options) {
  std::string bytes;
  put(bytes, std::uint8_t(engine));
  put(bytes, std::uint8_t(options.seed.has_value()));
  put(bytes, options.seed.value_or(0));
  put(bytes, std::uint8_t(options.overlap.size()));
  bytes += options.overlap;
  put(bytes, std::uint64_t(document.nodes.size()));
  const std::vector<Coord> sizes = nodeSizes(document);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::optional<Coord>& at = document.nodes[i].attributes.layout;
    putCoord(bytes, sizes[i]);
    put(bytes, std::uint8_t(at.has_value()));
    putCoord(bytes, at.value_or(Coord(0, 0, 0)));
  }
  put(bytes, std::uint64_t(document.links.size()));
  for (const LinkRecord& link : document.links) {
    put(bytes, std::uint64_t(link.source));
    put(bytes, std::uint64_t(link.target));
  }
  const std::size_t clusters = handedClusters(document, engine);
  put(bytes, std::uint64_t(clusters));
  for (std::size_t i = 0; i < clusters; ++i)
    putCluster(bytes, document.clusters[i]);
  return bytes;
}

// The request, or nothing when it is cut short or names a node or cluster it lacks.
std::optional<ChildRequest> decodeRequest(std::string_view bytes) {
  ChildRequest request;
  std::uint8_t engine = 0, hasSeed = 0;
  unsigned int seed = 0;
  std::uint64_t nodes = 0, links = 0;
  std::uint8_t overlapLength = 0;
  if (!take(bytes, engine) || !take(bytes, hasSeed) || !take(bytes, seed) ||
      !take(bytes, overlapLength) || bytes.size() < overlapLength)
    return std::nullopt;
  request.options.overlap = bytes.substr(0, overlapLength);
  bytes.remove_prefix(overlapLength);
  if (!take(bytes, nodes))
    return std::nullopt;
  request.engine = LayoutEngine(engine);
  request.options.engine = request.engine;
  if (hasSeed != 0)
    request.options.seed = seed;
  for (std::uint64_t i = 0; i < nodes; ++i) {
    Coord size, at;
    std::uint8_t pinned = 0;
    if (!takeCoord(bytes, size) || !take(bytes, pinned) || !takeCoord(bytes, at))
      return std::nullopt;
    NodeRecord& record = request.document.nodes.emplace_back();
    record.attributes.size = size;
    if (pinned != 0)
      record.attributes.layout = at;
  }
  if (!take(bytes, links))
    return std::nullopt;
  for (std::uint64_t i = 0; i < links; ++i) {
    std::uint64_t source = 0, target = 0;
    if (!take(bytes, source) || !take(bytes, target) || source >= nodes || target >= nodes)
      return std::nullopt;
    request.document.links.push_back({std::size_t(source), std::size_t(target), {}, {}});
  }
  std::uint64_t clusters = 0;
  if (!take(bytes, clusters))
    return std::nullopt;
  for (std::uint64_t i = 0; i < clusters; ++i)
    if (!takeCluster(bytes, std::size_t(i), nodes, request.document.clusters.emplace_back()))
      return std::nullopt;
  return request;
}

// Reads fd to its end into bytes; false on a read error.
bool readAll(int fd, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0)
      return true;
    if (got < 0 && errno != EINTR)
      return false;
    if (got > 0)
      bytes.append(buffer, std::size_t(got));
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno != EINTR)
      return false;
    if (put > 0)
      bytes.remove_prefix(std::size_t(put));
  }
  return true;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Whether LeakSanitizer checks this build's processes at their exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LEAK_CHECKED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool LEAK_CHECKED = true;
#else
constexpr bool LEAK_CHECKED = false;
#endif
#else
constexpr bool LEAK_CHECKED = false;
#endif

// The child's budget: it dies with its parent, dumps no core, and may map at
// most half the machine's memory (at least 1 GiB), so that neato's quadratic
// tables for a huge graph fail in the child rather than swap the machine. A
// sanitizer reserves terabytes of address space, so its builds go unlimited.
void limitChild() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (SANITIZED)
    return;
  const double half = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / 2;
  const rlim_t budget = rlim_t(std::max(half, double(1ull << 30)));
  const rlimit memory{budget, budget};
  setrlimit(RLIMIT_AS, &memory);
}

// Owns one file descriptor.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd; }
  void reset() {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }

private:
  int fd;
};

// How the child ended and what it said.
struct ChildRun {
  std::string reply;    // what it wrote on the socket
  std::string messages; // the start of its standard output and error
  int status = 0;       // waitpid's
  bool overran = false; // killed at the end of its time budget
};

// Keeps at most this much of the child's messages; the rest is read and dropped.
constexpr std::size_t KEPT_MESSAGES = 1 << 16;

// Reads what fd has now into kept (up to limit bytes); false at its end.
bool drain(int fd, std::string& kept, std::size_t limit) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      kept.append(buffer, std::min(std::size_t(got), limit - std::min(limit, kept.size())));
      continue;
    }
    if (got < 0 && (errno == EINTR))
      continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

pid_t spawnChild(const std::string& program, int socket, int messages) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO);
  // glibc's own fatal messages (a double free) go to standard error, not the terminal.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  char fatalToStderr[] = "LIBC_FATAL_STDERR_=1";
  environment.push_back(fatalToStderr);
  environment.push_back(nullptr);
  std::string argument(LAYOUT_CHILD_ARGUMENT);
  char* arguments[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t child = 0;
  const int failed =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    throw std::runtime_error("cannot start the layout process " + program + ": " +
                             std::strerror(failed));
  return child;
}

// Called with the whole seconds the child has run, once each second.
using ChildTick = std::function<void(std::chrono::seconds)>;

// Runs program as the layout's child: hands it request, and collects its
// reply and messages until both end or limit passes (the child is then
// killed), calling tick every second meanwhile. The child is always waited
// for.
ChildRun runChild(const std::string& program, const std::string& request,
                  std::chrono::milliseconds limit, const ChildTick& tick) {
  int pair[2], pipe[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error(std::string("cannot make the layout's socket: ") +
                             std::strerror(errno));
  Descriptor ours(pair[0]), theirs(pair[1]);
  if (pipe2(pipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make the layout's pipe: ") + std::strerror(errno));
  Descriptor messages(pipe[0]), theirMessages(pipe[1]);
  const pid_t child = spawnChild(program, theirs.get(), theirMessages.get());
  theirs.reset();
  theirMessages.reset();
  fcntl(ours.get(), F_SETFL, O_NONBLOCK);
  fcntl(messages.get(), F_SETFL, O_NONBLOCK);

  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  std::chrono::seconds ticked(0);
  std::size_t sent = 0;
  bool replying = true, talking = true;
  while (replying || talking) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
      run.overran = true;
      kill(child, SIGKILL);
      break;
    }
    if (const auto ran = std::chrono::duration_cast<std::chrono::seconds>(now - start);
        ran > ticked) {
      ticked = ran;
      tick(ran);
    }
    const auto nextTick = std::chrono::duration_cast<std::chrono::milliseconds>(
        start + ticked + std::chrono::seconds(1) - now);
    pollfd watched[2] = {
        {replying ? ours.get() : -1, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0},
        {talking ? messages.get() : -1, POLLIN, 0}};
    if (poll(watched, 2, int(std::min(left, nextTick).count() + 1)) < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(std::string("cannot wait for the layout: ") + std::strerror(errno));
    }
    if (sent < request.size() && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = send(ours.get(), request.data() + sent, request.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0)
        sent += std::size_t(put);
      else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        sent = request.size(); // the child is gone; its end is read below
      if (sent == request.size())
        shutdown(ours.get(), SHUT_WR);
    }
    if (watched[0].revents & (POLLIN | POLLERR | POLLHUP))
      replying = drain(ours.get(), run.reply, SIZE_MAX);
    if (watched[1].revents & (POLLIN | POLLERR | POLLHUP))
      talking = drain(messages.get(), run.messages, KEPT_MESSAGES);
  }
  while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// The first line of the child's messages that holds a letter or digit, its
// control characters shown as spaces and cut at 200 bytes; empty when none.
std::string firstMessage(const std::string& messages) {
  for (std::size_t start = 0; start < messages.size();) {
    const std::size_t end = std::min(messages.find('\n', start), messages.size());
    std::string line = messages.substr(start, std::min<std::size_t>(end - start, 200));
    start = end + 1;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }, ' ');
    const auto first = std::find_if(line.begin(), line.end(),
                                    [](char c) { return std::isalnum((unsigned char)c); });
    if (first == line.end())
      continue;
    line.erase(0, line.find_first_not_of(' '));
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
  return "";
}

// The numbers of a reply after its first byte (whole floats of it).
std::vector<float> replyValues(const std::string& reply) {
  std::vector<float> values((reply.size() - std::min<std::size_t>(1, reply.size())) /
                            sizeof(float));
  if (!values.empty())
    std::memcpy(values.data(), reply.data() + 1, values.size() * sizeof(float));
  return values;
}

// The edges of document the engine gives routes for: those of the links
// that are not self-loops, or none.
std::size_t routedEdges(const GraphDocument& document, LayoutEngine engine) {
  if (!routesEdges(engine))
    return 0;
  return std::size_t(
      std::count_if(document.links.begin(), document.links.end(),
                    [](const LinkRecord& link) { return link.source != link.target; }));
}

// Whether values holds exactly routes routes as appendRoutes writes them,
// each count a whole number within values and each point finite.
bool wellFormedRoutes(std::span<const float> values, std::size_t routes) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < routes; ++i) {
    if (at >= values.size())
      return false;
    const float count = values[at++];
    if (!(count >= 0) || count != std::floor(count) || double(count) > double(values.size()) ||
        2 * std::size_t(count) > values.size() - at)
      return false;
    const std::span<const float> points = values.subspan(at, 2 * std::size_t(count));
    if (!std::all_of(points.begin(), points.end(), [](float v) { return std::isfinite(v); }))
      return false;
    at += points.size();
  }
  return at == values.size();
}

// Why run gave no positions for nodes nodes (and the values of clusters
// clusters and the routes of routes edges), in words; empty when it did.
std::string childFault(const ChildRun& run, std::size_t nodes, std::size_t clusters,
                       std::size_t routes, std::chrono::milliseconds limit) {
  if (run.overran)
    return "Graphviz did not finish within " + number(double(limit.count()) / 1000) + " s";
  const std::string said = firstMessage(run.messages);
  const std::string because = said.empty() ? "" : ": " + said;
  if (WIFSIGNALED(run.status))
    return std::string("Graphviz crashed (") + strsignal(WTERMSIG(run.status)) + ")" + because;
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
    return "the layout process exited with status " + std::to_string(WEXITSTATUS(run.status)) +
           because;
  if (run.reply.empty())
    return "the layout process gave no reply" + because;
  if (run.reply[0] == REPLY_FAILED)
    return run.reply.size() > 1 ? firstMessage(run.reply.substr(1)) : "Graphviz gave no reason";
  const std::size_t fixed = 2 * nodes + CLUSTER_VALUES * clusters;
  if (run.reply[0] != REPLY_PLACED || (run.reply.size() - 1) % sizeof(float) != 0 ||
      run.reply.size() < 1 + fixed * sizeof(float))
    return "the layout process gave a malformed reply";
  const std::vector<float> values = replyValues(run.reply);
  if (!wellFormedRoutes(std::span<const float>(values).subspan(fixed), routes))
    return "the layout process gave a malformed reply";
  for (std::size_t i = 0; i < 2 * nodes; ++i)
    if (!std::isfinite(values[i]))
      return "Graphviz placed node #" + std::to_string(i / 2) + " at no finite position";
  return "";
}

// Lays document out with engine in a child process, giving what layOutHere
// gives; throws when the child cannot give every node's position.
std::vector<float> layOutInChild(const GraphDocument& document, LayoutEngine engine,
                                 const LayoutOptions& options, Progress& progress) {
  const std::string name(layoutEngineName(engine));
  if (options.program.empty())
    throw std::logic_error("layout with " + name + ": no program to run it in");
  const std::chrono::milliseconds limit =
      options.timeLimit.value_or(layoutTimeLimit(document.nodes.size(), document.links.size()));
  // Graphviz tells nothing of its progress: the line counts the seconds
  // against the budget.
  const std::string budget = " of at most " + number(double(limit.count()) / 1000) + " s";
  const ChildRun run = runChild(options.program, encodeRequest(document, engine, options), limit,
                                [&](std::chrono::seconds ran) {
                                  progress.note(number(double(ran.count())) + " s" + budget);
                                });
  if (const std::string fault =
          childFault(run, document.nodes.size(), handedClusters(document, engine),
                     routedEdges(document, engine), limit);
      !fault.empty())
    throw std::runtime_error("layout with " + name + " failed: " + fault);
  return replyValues(run.reply);
}

// Writes the first clusters of document as g holds them: each a sub-graph
// inside the one that holds it, with its attributes and its members. A
// cluster whose parent's block is closed reopens the blocks of its
// ancestors by name (which names the same sub-graphs), so nesting of any
// depth and order is written without recursion.
void writeClusters(std::FILE* out, Agraph_t* g, const GraphDocument& document,
                   std::size_t clusters) {
  std::vector<std::size_t> open; // the clusters whose blocks are open, outermost first
  std::vector<Agraph_t*> subgraphs;
  const auto close = [&] {
    open.pop_back();
    std::fputs("  }\n", out);
  };
  const auto begin = [&](std::size_t i) {
    std::fprintf(out, "  subgraph %s {\n", quoted(clusterName(i).c_str()).c_str());
    open.push_back(i);
  };
  for (std::size_t i = 0; i < clusters; ++i) {
    const ClusterRecord& cluster = document.clusters[i];
    Agraph_t* const holder = cluster.parent ? subgraphs[*cluster.parent] : g;
    subgraphs.push_back(agsubg(holder, const_cast<char*>(clusterName(i).c_str()), 0));
    while (!open.empty() && (!cluster.parent || open.back() != *cluster.parent))
      close();
    if (open.empty() && cluster.parent) {
      std::vector<std::size_t> ancestors;
      for (std::optional<std::size_t> a = cluster.parent; a; a = document.clusters[*a].parent)
        ancestors.push_back(*a);
      for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a)
        begin(*a);
    }
    begin(i);
    if (const std::string attributes = attributeList(g, AGRAPH, subgraphs[i]); !attributes.empty())
      writeStatement(out, "graph", attributes);
    for (const std::size_t member : cluster.members)
      writeStatement(out, quoted(std::to_string(member).c_str()), "");
  }
  while (!open.empty())
    close();
}

// Gives each of the first handed clusters the box and label centre the
// engine gave it (values: CLUSTER_VALUES each), shifted as the nodes are;
// the others, and any the engine left without, lose their boxes and label
// centres, which were placed for the old positions, and follow their nodes.
void placeClusters(GraphDocument& document, std::size_t handed, std::span<const float> values,
                   double shiftX, double shiftY) {
  for (std::size_t i = 0; i < document.clusters.size(); ++i) {
    ClusterRecord& cluster = document.clusters[i];
    cluster.box.reset();
    cluster.labelPosition.reset();
    if (i >= handed)
      continue;
    const std::span<const float> v = values.subspan(i * CLUSTER_VALUES, CLUSTER_VALUES);
    if (std::all_of(v.begin(), v.begin() + 4, [](float x) { return std::isfinite(x); }) &&
        v[0] <= v[2] && v[1] <= v[3])
      cluster.box =
          std::array<double, 4>{v[0] + shiftX, v[1] + shiftY, v[2] + shiftX, v[3] + shiftY};
    if (cluster.box && cluster.label && std::isfinite(v[4]) && std::isfinite(v[5]))
      cluster.labelPosition = std::array<double, 2>{v[4] + shiftX, v[5] + shiftY};
  }
}

// Gives each link that is not a self-loop the route in routes (as
// appendRoutes writes them, checked by wellFormedRoutes), shifted as the
// nodes are.
void placeRoutes(GraphDocument& document, std::span<const float> routes, double shiftX,
                 double shiftY) {
  std::size_t at = 0;
  for (LinkRecord& link : document.links) {
    if (link.source == link.target)
      continue;
    const std::size_t count = std::size_t(routes[at++]);
    link.route.clear();
    link.route.reserve(count);
    for (std::size_t k = 0; k < count; ++k, at += 2)
      link.route.emplace_back(float(routes[at] + shiftX), float(routes[at + 1] + shiftY), 0.f);
  }
}

} // namespace

std::optional<std::string> parseOverlapMode(std::string_view name) {
  static constexpr std::string_view MODES[] = {
      "true",  "false", "prism",   "scale",   "scalexy", "voronoi",  "compress", "vpsc",
      "ipsep", "ortho", "orthoxy", "orthoyx", "portho",  "porthoxy", "porthoyx"};
  if (std::find(std::begin(MODES), std::end(MODES), name) != std::end(MODES))
    return std::string(name);
  // "prismN": prism with N passes (at most 9999: each pass costs a triangulation).
  const std::string_view passes = name.substr(std::min<std::size_t>(5, name.size()));
  if (name.starts_with("prism") && !passes.empty() && passes.size() <= 4 &&
      std::all_of(passes.begin(), passes.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(name);
  return std::nullopt;
}

std::string defaultOverlap(const GraphDocument& document, bool sizesFollowLayout) {
  const std::size_t nodes = document.nodes.size();
  if (nodes >= OVERLAPS_KEPT_FROM_NODES)
    return "true";
  if (nodes < SFDP_FROM_NODES || !sizesFollowLayout)
    return "prism";
  return degreeSpread(document) < REGULAR_DEGREE_SPREAD ? "true" : "prism";
}
std::optional<LayoutEngine> parseLayoutEngine(std::string_view name) {
  for (const LayoutEngine engine : {LayoutEngine::AUTO, LayoutEngine::NEATO, LayoutEngine::FDP,
                                    LayoutEngine::SFDP, LayoutEngine::DOT, LayoutEngine::NONE})
    if (name == layoutEngineName(engine))
      return engine;
  return std::nullopt;
}

std::string_view layoutEngineName(LayoutEngine engine) {
  switch (engine) {
  case LayoutEngine::AUTO:
    return "auto";
  case LayoutEngine::NEATO:
    return "neato";
  case LayoutEngine::FDP:
    return "fdp";
  case LayoutEngine::SFDP:
    return "sfdp";
  case LayoutEngine::DOT:
    return "dot";
  case LayoutEngine::NONE:
    break;
  }
  return "none";
}

std::chrono::milliseconds layoutTimeLimit(std::size_t nodes, std::size_t links) {
  return std::chrono::milliseconds(60'000 + 5 * (nodes + links));
}

LayoutEngine layOutDocument(GraphDocument& document, const LayoutOptions& options) {
  const LayoutEngine engine = chosenEngine(document, options.engine);
  if (engine == LayoutEngine::NONE ||
      std::all_of(document.nodes.begin(), document.nodes.end(), hasPosition))
    return LayoutEngine::NONE;
  checkReach(document);
  const std::string name(layoutEngineName(engine));
  Progress progress("laying out " + std::to_string(document.nodes.size()) + " nodes with " + name +
                        ":",
                    document.nodes.size());
  progress.note("starting");
  const std::vector<float> placed = layOutInChild(document, engine, options, progress);

  // An engine that cannot pin (sfdp, dot) may have moved the positioned nodes, so
  // the laid-out ones are shifted by the mean of the positioned nodes' moves.
  double shiftX = 0, shiftY = 0;
  std::size_t positioned = 0;
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    if (const std::optional<Coord>& at = document.nodes[i].attributes.layout) {
      shiftX += at->x() - placed[2 * i];
      shiftY += at->y() - placed[2 * i + 1];
      ++positioned;
    }
  if (positioned > 0) {
    shiftX /= positioned;
    shiftY /= positioned;
  }
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    if (!document.nodes[i].attributes.layout)
      document.nodes[i].attributes.layout =
          Coord(placed[2 * i] + shiftX, placed[2 * i + 1] + shiftY, 0);
  const std::size_t clusters = handedClusters(document, engine);
  const std::span<const float> values(placed);
  placeClusters(document, clusters,
                values.subspan(2 * document.nodes.size(), CLUSTER_VALUES * clusters), shiftX,
                shiftY);
  if (routesEdges(engine))
    placeRoutes(document, values.subspan(2 * document.nodes.size() + CLUSTER_VALUES * clusters),
                shiftX, shiftY);
  return engine;
}

namespace {

// Whether the engine measures text for document: the labels of its clusters.
bool measuresText(const GraphDocument& document) {
  return std::any_of(document.clusters.begin(), document.clusters.end(),
                     [](const ClusterRecord& cluster) { return cluster.label.has_value(); });
}

} // namespace

int runLayoutChild() {
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISSOCK(input.st_mode)) {
    std::fprintf(stderr, "qvl-render: %s is for the layout's own use\n",
                 std::string(LAYOUT_CHILD_ARGUMENT).c_str());
    return 2;
  }
  limitChild();
  std::string request;
  if (!readAll(STDIN_FILENO, request))
    return 1;
  const std::optional<ChildRequest> asked = decodeRequest(request);
  if (!asked)
    return 1;
  std::string reply;
  try {
    const std::vector<float> placed = layOutHere(asked->document, asked->engine, asked->options);
    reply.push_back(REPLY_PLACED);
    reply.append(reinterpret_cast<const char*>(placed.data()), placed.size() * sizeof(float));
  } catch (const std::runtime_error& e) {
    reply.push_back(REPLY_FAILED);
    reply.append(e.what());
  }
  const int status = writeAll(STDIN_FILENO, reply) ? 0 : 1;
  // Graphviz's text layout (pango, which measures the clusters' labels)
  // keeps fontconfig's caches, made on threads of its own, in statics it
  // never frees; under LeakSanitizer such a child ends without the exit's
  // leak check, which would take them for leaks.
  if (LEAK_CHECKED && measuresText(asked->document))
    std::_Exit(status);
  return status;
}

bool writeLayoutGraph(const GraphDocument& document, const LayoutOptions& options, FILE* out) {
  GraphvizMessages messages;
  double unitsPerInch = 1;
  const LayoutEngine engine = chosenEngine(document, options.engine);
  const auto graph = engineGraph(document, engine, options, unitsPerInch);
  Agraph_t* g = graph.get();
  std::fprintf(out, "graph %s {\n", quoted(agnameof(g)).c_str());
  for (const auto& [kind, keyword] :
       {std::pair{AGRAPH, "graph"}, {AGNODE, "node"}, {AGEDGE, "edge"}})
    if (const std::string defaults = attributeList(g, kind, nullptr); !defaults.empty())
      writeStatement(out, keyword, defaults);
  std::vector<Agedge_t*> edges;
  for (Agnode_t* n = agfstnode(g); n != nullptr; n = agnxtnode(g, n)) {
    writeStatement(out, quoted(agnameof(n)), attributeList(g, AGNODE, n));
    for (Agedge_t* e = agfstout(g, n); e != nullptr; e = agnxtout(g, e))
      edges.push_back(e);
  }
  writeClusters(out, g, document, handedClusters(document, engine));
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agedge_t* e : edges)
    writeStatement(out, quoted(agnameof(agtail(e))) + " -- " + quoted(agnameof(aghead(e))),
                   attributeList(g, AGEDGE, e));
  std::fputs("}\n", out);
  return std::ferror(out) == 0;
}

} // namespace qvl::render
