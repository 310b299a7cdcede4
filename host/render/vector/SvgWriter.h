// SPDX-License-Identifier: Apache-2.0
// qvl::render::SvgWriter: a picture as an SVG 1.1 document, streamed.
//
// The document is width x height pixels (user units): the background as a
// rectangle, a group of class "edges", a group of class "nodes" holding one
// group of class "node" per node with the node's id as its id, and a group
// of class "labels". Paths are filled by the even-odd rule; colours that are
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

class SvgWriter final : public VectorWriter {
public:
  // Writes the document's head and background to sink, which must outlive
  // the writer. A background with alpha 0 is left out.
  SvgWriter(OutputSink& sink, int width, int height, Color background);

  void edge(const VectorEdge& edge) override;
  void beginNode(std::string_view id) override;
  void polygon(const VectorPolygon& polygon) override;
  void endNode() override;
  void label(const VectorLabel& label) override;
  void finish() override;

  // Bytes gathered before they go to the sink.
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;

private:
  enum class Section { NONE, EDGES, NODES, LABELS };

  void enter(Section section);
  void text(std::string_view s) { out.append(s); }
  void number(double value);
  void escaped(std::string_view s);
  void pathData(std::span<const Point> points, bool closed);
  void paint(std::string_view attribute, Color color);
  void stroke(const VectorPolygon& polygon);
  // The id of the pattern painting polygon's texture, "" when its image
  // cannot be read.
  std::string texturePattern(const VectorPolygon& polygon);
  void flushIfFull();
  void flush();

  OutputSink& sink;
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
