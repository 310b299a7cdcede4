// SPDX-License-Identifier: Apache-2.0
#include "GraphLayout.h"

#include "Progress.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvl::render {

namespace {

// Graphviz refuses node sides below 0.01 inch. Its own POINTS_PER_INCH is 72.
constexpr double SMALLEST_SIDE_INCHES = 0.02;
const Coord DEFAULT_SIZE(1, 1, 1);

// Graphviz reports through one process-wide hook; while a Capture lives, its
// messages are kept here instead of being printed.
std::string* capturedMessages = nullptr;

int keepMessage(char* message) {
  if (capturedMessages != nullptr)
    capturedMessages->append(message);
  return 0;
}

class Capture {
public:
  Capture() : previous(agseterrf(keepMessage)) { capturedMessages = &messages; }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() {
    capturedMessages = nullptr;
    agseterrf(previous);
  }

  // The first line Graphviz reported, or fallback when it said nothing.
  std::string firstLine(const std::string& fallback) const {
    const std::string line = messages.substr(0, messages.find('\n'));
    return line.empty() ? fallback : line;
  }

private:
  std::string messages;
  agusererrf previous;
};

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

LayoutEngine chosenEngine(const GraphDocument& document, LayoutEngine asked) {
  if (asked != LayoutEngine::AUTO)
    return asked;
  return document.nodes.size() >= SFDP_FROM_NODES ? LayoutEngine::SFDP : LayoutEngine::NEATO;
}

// The document as a Graphviz graph: node i named "i", one edge per link
// (self-loops left out: they do not move a node), sizes and pins set.
std::unique_ptr<Agraph_t, GraphDeleter> buildGraph(const GraphDocument& document,
                                                   const std::vector<Coord>& sizes,
                                                   double unitsPerInch,
                                                   const LayoutOptions& options) {
  std::unique_ptr<Agraph_t, GraphDeleter> graph(
      agopen(const_cast<char*>("layout"), Agundirected, nullptr));
  Agraph_t* g = graph.get();
  const auto set = [g](int kind, const char* name, const std::string& value) {
    agattr(g, kind, const_cast<char*>(name), const_cast<char*>(value.c_str()));
  };
  set(AGRAPH, "overlap", "prism");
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
  for (const LinkRecord& link : document.links)
    if (link.source != link.target)
      agedge(g, nodes[link.source], nodes[link.target], nullptr, 1);
  return graph;
}

// The graph handed to the engine, and the scene units per inch it is drawn at.
std::unique_ptr<Agraph_t, GraphDeleter>
engineGraph(const GraphDocument& document, const LayoutOptions& options, double& unitsPerInch) {
  std::vector<Coord> sizes;
  sizes.reserve(document.nodes.size());
  for (const NodeRecord& record : document.nodes)
    sizes.push_back(record.attributes.size.value_or(document.defaults.size.value_or(DEFAULT_SIZE)));
  unitsPerInch = sceneUnitsPerInch(sizes);
  return buildGraph(document, sizes, unitsPerInch, options);
}

} // namespace

std::optional<LayoutEngine> parseLayoutEngine(std::string_view name) {
  for (const LayoutEngine engine : {LayoutEngine::AUTO, LayoutEngine::NEATO, LayoutEngine::FDP,
                                    LayoutEngine::SFDP, LayoutEngine::NONE})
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
  case LayoutEngine::NONE:
    break;
  }
  return "none";
}

LayoutEngine layOutDocument(GraphDocument& document, const LayoutOptions& options) {
  const LayoutEngine engine = chosenEngine(document, options.engine);
  if (engine == LayoutEngine::NONE ||
      std::all_of(document.nodes.begin(), document.nodes.end(), hasPosition))
    return LayoutEngine::NONE;
  Capture messages;
  double unitsPerInch = 1;
  const auto graph = engineGraph(document, options, unitsPerInch);
  GVC_t* const context = layoutContext();
  const std::string name(layoutEngineName(engine));
  // Graphviz tells nothing of its progress: the line only says what runs.
  Progress progress("laying out with " + name + ":", document.nodes.size());
  progress.update(0);
  if (gvLayout(context, graph.get(), name.c_str()) != 0)
    throw std::runtime_error("layout with " + name +
                             " failed: " + messages.firstLine("Graphviz gave no reason"));

  // Engine coordinates are points; an engine that cannot pin (sfdp) may have
  // moved the positioned nodes, so the laid-out ones are shifted by the mean
  // of the positioned nodes' moves.
  const double unitsPerPoint = unitsPerInch / POINTS_PER_INCH;
  std::vector<Coord> placed;
  placed.reserve(document.nodes.size());
  double shiftX = 0, shiftY = 0;
  std::size_t positioned = 0;
  Agnode_t* n = agfstnode(graph.get());
  for (const NodeRecord& record : document.nodes) {
    placed.emplace_back(ND_coord(n).x * unitsPerPoint, ND_coord(n).y * unitsPerPoint, 0);
    if (record.attributes.layout) {
      shiftX += record.attributes.layout->x() - placed.back().x();
      shiftY += record.attributes.layout->y() - placed.back().y();
      ++positioned;
    }
    n = agnxtnode(graph.get(), n);
  }
  if (positioned > 0) {
    shiftX /= positioned;
    shiftY /= positioned;
  }
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    if (!document.nodes[i].attributes.layout)
      document.nodes[i].attributes.layout =
          Coord(placed[i].x() + shiftX, placed[i].y() + shiftY, 0);
  gvFreeLayout(context, graph.get());
  return engine;
}

bool writeLayoutGraph(const GraphDocument& document, const LayoutOptions& options, FILE* out) {
  Capture messages;
  double unitsPerInch = 1;
  const auto graph = engineGraph(document, options, unitsPerInch);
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
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agedge_t* e : edges)
    writeStatement(out, quoted(agnameof(agtail(e))) + " -- " + quoted(agnameof(aghead(e))),
                   attributeList(g, AGEDGE, e));
  std::fputs("}\n", out);
  return std::ferror(out) == 0;
}

} // namespace qvl::render
