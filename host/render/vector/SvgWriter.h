// SPDX-License-Identifier: Apache-2.0
// qvl::render::SvgWriter: a picture as an SVG 1.1 document, streamed.
//
// The document is width x height pixels (user units): the background as a
// rectangle, a group of class "edges", a group of class "nodes" holding one
// group of class "node" per node, its id svgNodeId() of the node's id, and a
// group of class "labels". Paths are filled by the even-odd rule; colours that are
// not opaque carry fill-opacity or stroke-opacity. A texture is embedded once
// per image and fill colour, as a base64 PNG data URI, and painted through a
// pattern, so it is clipped to the outline. Text stays text, with its font
// family named. Every string of the input is escaped for XML; characters
// XML 1.0 cannot hold become U+FFFD.
//
// Memory: a bounded output buffer and one entry per distinct texture and
// colour; nothing grows with the number of nodes.
#ifndef QUORVEL_RENDER_SVGWRITER_H
#define QUORVEL_RENDER_SVGWRITER_H

#include "OutputFile.h"
#include "TextureImage.h"
#include "VectorWriter.h"

#include <map>
#include <string>
#include <utility>

namespace qvl::render {

// The SVG id of the node whose document id is documentId (as NodeRecord::id
// holds it: the JSON text of a string or a number, "#N" for a node without
// one, or a GeoJSON part's name): "node-" and the string's value for a
// string, "node_index-N" for a node without an id, "node_" and the text for
// the rest. The part after the prefix is an XML name's characters:
// letters, digits, '-', '.' and the non-ASCII characters XML names allow stay,
// every other character is written "_" hex code point "_" (a byte that is
// not UTF-8, "_x" hex "_"). So distinct document ids give distinct SVG ids,
// none of them the writer's own ("qvl-" ...), each a valid XML name.
std::string svgNodeId(std::string_view documentId);

class SvgWriter final : public VectorWriter {
public:
  // Writes the document's head and background to sink, which must outlive
  // the writer. A background with alpha 0 is left out.
  SvgWriter(OutputSink& sink, int width, int height, Color background);

  // A path with the id "cluster-" and name as svgNodeId writes a string,
  // in a group of class "clusters".
  void cluster(std::string_view name, const VectorPolygon& box) override;
  void edge(const VectorEdge& edge) override;
  void raster(const PngImage& image) override;
  // id: the node's document id, written as svgNodeId(id).
  void beginNode(std::string_view id) override;
  void polygon(const VectorPolygon& polygon) override;
  void endNode() override;
  void label(const VectorLabel& label) override;
  void finish() override;

  // Bytes gathered before they go to the sink.
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;

private:
  enum class Section { NONE, CLUSTERS, EDGES, NODES, LABELS };

  void enter(Section section);
  void text(std::string_view s) { out.append(s); }
  void number(double value);
  void escaped(std::string_view s);
  void pathData(std::span<const PlanePoint> points, bool closed);
  void paint(std::string_view attribute, Color color);
  void stroke(const VectorPolygon& polygon);
  // stroke-dasharray, unless dashes is empty.
  void dashArray(std::span<const double> dashes);
  // The id of the pattern painting polygon's texture, "" when its image
  // cannot be read.
  std::string texturePattern(const VectorPolygon& polygon);
  void flushIfFull();
  void flush();

  OutputSink& sink;
  int width, height; // of the picture, in pixels
  std::string out;
  Section section = Section::NONE;
  // (image path, packed fill colour) -> index of its embedded image, or -1
  // for one that cannot be read, with its size in pixels.
  struct Embedded {
    long index;
    int width, height;
  };
  std::map<std::pair<std::string, uint32_t>, Embedded> images;
  ModulationBudget textureBudget;
  long patterns = 0;
};

} // namespace qvl::render

#endif
