// SPDX-License-Identifier: Apache-2.0
// A host built against an installed quorvel: it uses the core library, then
// loads the installed polygon glyph module and reads the glyph through the
// registry. Prints what fails and exits with 1, or prints "consumer: ok".
#include <quorvel/quorvel-ogl.h>
#include <quorvel/quorvel.h>

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Exercises the library in two independent steps that share only this count. A check that fails
// reports itself, adds one and lets the run go on, so one run can show several faults. A missing
// property, module or glyph ends just its own step, since the checks after it would use a null
// pointer. main turns the count into the exit status.
int failures = 0;

// Both values deduce the same T, so callers must match types exactly, hence 1u and size_t(3)
// rather than plain 1 and 3.
template <typename T>
void expectEqual(const T& actual, const T& expected, const std::string& what) {
  if (actual == expected)
    return;
  std::cerr << "consumer: " << what << " is " << actual << ", expected " << expected << '\n';
  ++failures;
}

void useTheCoreLibrary() {
  std::unique_ptr<qvl::Graph> graph(qvl::newGraph());
  const qvl::node a = graph->addNode();
  const qvl::node b = graph->addNode();
  graph->addEdge(a, b);
  qvl::Graph* sub = graph->addSubGraph();
  // Only b joins the sub-graph, so the membership check on a must give false.
  sub->addNode(b);
  expectEqual(graph->numberOfEdges(), 1u, "the number of edges");
  expectEqual(sub->containsNode(a), false, "sub-graph membership of the first node");
  expectEqual(graph->hasDescendantGraph(sub), true, "the sub-graph link");

  // The outline property the glyph reads, through its text form and back.
  auto* coords = graph->getLocalProperty<qvl::CoordVectorProperty>("viewCoords");
  if (coords == nullptr) {
    std::cerr << "consumer: no coordinate-list property \"viewCoords\"\n";
    ++failures;
    return;
  }
  coords->setNodeValue(a, qvl::CoordList{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const std::string text = coords->getNodeStringValue(a);
  expectEqual(coords->setNodeStringValue(b, text), true, "reading the outline's text " + text);
  expectEqual(coords->getNodeValue(b).size(), size_t(3), "the outline's length");
  // Compares pointers: the sub-graph has to hand back the very property made on its parent, not a
  // copy.
  expectEqual(sub->getProperty<qvl::CoordVectorProperty>("viewCoords"), coords,
              "the sub-graph's outline property");
}

void usePolygonGlyph() {
  const std::filesystem::path module =
      std::filesystem::path(QVL_INSTALLED_PLUGIN_DIR) / "libPolygonGlyph.so";
  // Has to precede the registry lookup. RTLD_NOW makes an unresolved symbol fail here instead of
  // at a first call, and the handle is never closed, so the glyph's code stays mapped until plugin
  // is destroyed.
  if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::cerr << "consumer: cannot load " << module << ": " << dlerror() << '\n';
    ++failures;
    return;
  }
  qvl::GlyphContext context;
  std::unique_ptr<qvl::Plugin> plugin(qvl::PluginLister::getPluginObject("2D - Polygon", &context));
  auto* glyph = dynamic_cast<qvl::Glyph*>(plugin.get());
  if (glyph == nullptr) {
    std::cerr << "consumer: the registry makes no glyph named \"2D - Polygon\"\n";
    ++failures;
    return;
  }
  expectEqual(glyph->id(), 29, "the glyph id");
  expectEqual(glyph->category(), std::string("Node shape"), "the glyph category");
  const qvl::Coord anchor = glyph->getAnchor(qvl::Coord(2, 1, 0));
  // 0.5 and 0.25 are exact in binary, but == still demands an exact result.
  expectEqual(anchor.x(), 0.5f, "the anchor's x");
  expectEqual(anchor.y(), 0.25f, "the anchor's y");
}

} // namespace

int main() {
  useTheCoreLibrary();
  usePolygonGlyph();
  if (failures == 0)
    std::cout << "consumer: ok\n";
  return failures == 0 ? 0 : 1;
}
