// SPDX-License-Identifier: Apache-2.0
// The document reader under each of simdjson's per-CPU kernels that this
// machine runs (icelake, haswell, westmere and the portable fallback, as
// the processor allows): every kernel gives the same document, the same
// warnings and the same error line as the portable one, for valid texts,
// faulty ones and every prefix of two documents. The kernels index the text
// in blocks of 64 bytes, so faults are also placed at every offset around
// block boundaries.
#include "GraphDocument.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qvl::render::parseGraphDocument;

// The kernels this machine runs, the portable one first.
std::vector<const simdjson::implementation*> runnableKernels() {
  std::vector<const simdjson::implementation*> kernels{
      simdjson::get_available_implementations()["fallback"]};
  for (const simdjson::implementation* kernel : simdjson::get_available_implementations())
    if (kernel->supported_by_runtime_system() && kernel != kernels.front())
      kernels.push_back(kernel);
  return kernels;
}

void put(std::ostream& out, const qvl::CoordList& list) {
  for (const qvl::Coord& p : list)
    out << '(' << p.x() << ',' << p.y() << ',' << p.z() << ')';
}

// Everything a reading gives, as one text: the error, the warnings, and
// every node's and link's fields that the reader fills.
std::string outcomeText(const qvl::render::ParseOutcome& outcome) {
  std::ostringstream out;
  out.precision(17);
  out << "error: " << outcome.error << '\n';
  for (const std::string& warning : outcome.warnings)
    out << "warning: " << warning << '\n';
  if (!outcome.document)
    return out.str();
  const qvl::render::GraphDocument& document = *outcome.document;
  out << "directed " << document.directed << '\n';
  for (const qvl::render::NodeRecord& node : document.nodes) {
    const qvl::render::NodeAttributes& a = node.attributes;
    out << "node " << node.id << " group " << node.group << " category "
        << node.category.value_or("-") << " label " << a.label.value_or("-") << " texture "
        << a.texture.value_or("-");
    if (a.layout)
      out << " layout " << a.layout->x() << ',' << a.layout->y() << ',' << a.layout->z();
    if (a.color)
      out << " color " << int(a.color->getR()) << ',' << int(a.color->getG()) << ','
          << int(a.color->getB()) << ',' << int(a.color->getA());
    if (a.borderWidth)
      out << " border " << *a.borderWidth;
    if (a.coords) {
      out << " coords ";
      put(out, *a.coords);
    }
    for (const qvl::CoordList& hole : node.holes) {
      out << " hole ";
      put(out, hole);
    }
    out << '\n';
  }
  for (const qvl::render::LinkRecord& link : document.links)
    out << "link " << link.source << "->" << link.target << " width " << link.width.value_or(-1)
        << '\n';
  return out.str();
}

// Sets the kernel that simdjson's parsers take from now on, and restores the
// one chosen at start when it goes.
class KernelChoice {
public:
  explicit KernelChoice(const simdjson::implementation* kernel)
      : previous(simdjson::get_active_implementation()) {
    simdjson::get_active_implementation() = kernel;
  }
  ~KernelChoice() { simdjson::get_active_implementation() = previous; }
  KernelChoice(const KernelChoice&) = delete;
  KernelChoice& operator=(const KernelChoice&) = delete;

private:
  const simdjson::implementation* previous;
};

std::string readUnder(const simdjson::implementation* kernel, const std::string& text,
                      const qvl::render::DocumentOptions& options) {
  const KernelChoice choice(kernel);
  return outcomeText(parseGraphDocument(text, "input.json", options));
}

const std::string NODE_LINK = R"J({
  "directed": true,
  "defaults": {"viewBorderWidth": 2, "links": {"viewSize": 3}},
  "nodes": [
    {"id": "a\u00e9\n\"q\"", "viewLayout": [0.1, -2e3, 0], "viewColor": "#ff000080",
     "viewCoords": [[0, 0, 0], [1, 0, 0], [1, 1, 0.5]], "name": "Alpha", "group": 1},
    {"id": 2.0, "viewSize": [1, 2, 1], "viewCoords": "((0,0,0), (2,0,0), (1,2,0))",
     "name": 17, "viewTexture": "t\\x.png"},
    {"viewBorderWidth": 0.25, "viewColor": [1, 2, 3], "group": "x"}
  ],
  "links": [{"source": "a\u00e9\n\"q\"", "target": 2, "viewSize": [4, 1]},
            {"source": 2, "target": 0}]
})J";

const std::string GEOJSON = R"J({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"fill": "#00ff00", "name": "One"},
   "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0]],
                                                    [[1, 1], [2, 1], [2, 2], [1, 1]]]}},
  {"type": "Feature", "id": 7, "properties": {"stroke-width": 2},
   "geometry": {"type": "GeometryCollection", "geometries": [
     {"type": "MultiPolygon", "coordinates": [[[[5, 0], [6, 0], [6, 1], [5, 0]]]]}]}}
]})J";

struct KernelCase {
  const char* name;
  std::string text;
};

// A fault inside a node's string, after `padding` bytes of it, so that it
// falls at each offset of a 64-byte block.
std::string stringFault(std::size_t padding, const std::string& fault) {
  return R"({"nodes": [{"id": ")" + std::string(padding, 'a') + fault + R"("}]})";
}

std::vector<KernelCase> kernelCases() {
  std::vector<KernelCase> cases = {
      {"NodeLink", NODE_LINK},
      {"GeoJson", GEOJSON},
      {"TrailingContent", R"({"nodes": []} x)"},
      {"MissingComma", R"({"nodes": [{"id": 1} {"id": 2}]})"},
      {"BadAttribute", R"({"nodes": [{"id": 1, "viewColor": "#12345"}]})"},
      {"DuplicateId", R"({"nodes": [{"id": 1}, {"id": 1.0}]})"},
      {"LinkNamesNoNode", R"({"nodes": [{"id": 1}], "links": [{"source": 1, "target": 9}]})"},
      {"NotAnObject", "[1, 2, 3]"},
      {"BadEscape", R"({"nodes": [{"id": "\q"}]})"},
      {"LoneSurrogate", R"({"nodes": [{"id": "\ud800"}]})"},
      {"HugeNumber", R"({"nodes": [{"id": 1, "viewBorderWidth": 1e400}]})"},
      {"BadLiteral", R"({"nodes": [{"id": 1, "extra": nul}]})"},
  };
  for (std::size_t padding = 56; padding <= 72; ++padding) {
    const std::string at = std::to_string(padding);
    cases.push_back({"InvalidUtf8After", stringFault(padding, "\xff")});
    cases.push_back({"ControlCharacterAfter", stringFault(padding, "\x01")});
    cases.push_back({"EscapedQuoteAfter", stringFault(padding, "\\\"")});
    cases.push_back(
        {"UnclosedStringAfter", stringFault(padding, "\"") + "\"" + std::string(padding, ' ')});
  }
  for (const std::string* whole : {&NODE_LINK, &GEOJSON})
    for (std::size_t length = 0; length < whole->size(); ++length)
      cases.push_back(
          {whole == &NODE_LINK ? "NodeLinkPrefix" : "GeoJsonPrefix", whole->substr(0, length)});
  return cases;
}

TEST(ParserKernelTest, EveryKernelOfThisMachineReadsAsThePortableOne) {
  const std::vector<const simdjson::implementation*> kernels = runnableKernels();
  ASSERT_NE(kernels.front(), nullptr) << "simdjson has no portable kernel";
  const qvl::render::DocumentOptions options{"name", "group"};
  for (const KernelCase& row : kernelCases()) {
    const std::string expected = readUnder(kernels.front(), row.text, options);
    for (std::size_t k = 1; k < kernels.size(); ++k)
      EXPECT_EQ(readUnder(kernels[k], row.text, options), expected)
          << row.name << " (" << row.text.size() << " bytes) under " << kernels[k]->name();
  }
}

} // namespace
