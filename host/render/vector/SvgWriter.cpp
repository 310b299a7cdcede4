// SPDX-License-Identifier: Apache-2.0
#include "SvgWriter.h"

#include "PngStreamWriter.h"
#include "TextureImage.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace qvl::render {

namespace {

// Pixel coordinates are written to a hundredth of a pixel; matrix entries
// and opacities to seven significant digits.
constexpr int MATRIX_DIGITS = 7;

// A number that is not finite is refused here (appendCoordinate hands such
// values on), so that no SVG holds "nan" or "inf".
void appendNumber(std::string& out, double value, std::chars_format format, int precision) {
  if (!std::isfinite(value))
    throw std::runtime_error("cannot write the SVG: a drawn value is not a finite number");
  std::array<char, 64> buffer;
  char* end = std::to_chars(buffer.begin(), buffer.end(), value, format, precision).ptr;
  out.append(buffer.begin(), end);
}

// value to a hundredth, without trailing zeros ("12.5", "3", "0"). Through
// an integer count of hundredths: several times faster than a decimal
// conversion of the double, and coordinates are most of an SVG's text.
void appendCoordinate(std::string& out, double value) {
  const double hundredths = std::round(value * 100);
  if (!(std::fabs(hundredths) < 1e15)) {
    appendNumber(out, value, std::chars_format::general, MATRIX_DIGITS);
    return;
  }
  auto count = static_cast<long long>(hundredths);
  if (count < 0) {
    out.push_back('-');
    count = -count;
  }
  std::array<char, 24> buffer;
  out.append(buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), count / 100).ptr);
  const auto fraction = int(count % 100);
  if (fraction == 0)
    return;
  out.push_back('.');
  out.push_back(char('0' + fraction / 10));
  if (fraction % 10 != 0)
    out.push_back(char('0' + fraction % 10));
}

// Whether code point c may appear in an XML 1.0 document.
bool xmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

const char HEX_DIGITS[] = "0123456789abcdef";

// Whether c may stand, as it is, in an id after its prefix: an XML name
// character, but for ':' (a namespace separator) and '_' (the escape).
bool plainIdChar(char32_t c) {
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.';
  return c == 0xB7 || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
         (c >= 0xF8 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         c == 0x203F || c == 0x2040 || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

void appendHex(std::string& out, unsigned long value) {
  std::array<char, 16> buffer;
  out.append(buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), value, 16).ptr);
}

// s with every character plainIdChar refuses written "_hex_", and every
// byte that is not part of a UTF-8 sequence "_xhex_": decodable from the
// left, so distinct texts stay distinct.
void appendIdText(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Character c = decodeUtf8(s, i);
    if (c.length == 0) {
      out.append("_x");
      appendHex(out, static_cast<unsigned char>(s[i]));
      out.push_back('_');
      ++i;
      continue;
    }
    if (plainIdChar(c.code)) {
      out.append(s.substr(i, c.length));
    } else {
      out.push_back('_');
      appendHex(out, c.code);
      out.push_back('_');
    }
    i += c.length;
  }
}

// A node without an id is known by its index: "#" and digits.
bool isIndexName(std::string_view id) {
  return id.size() > 1 && id.front() == '#' &&
         id.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// Appends the base64 text (RFC 4648, with padding) of the bytes it is
// given to an SVG's buffer, three bytes to four characters; the last one or
// two bytes wait for close().
class Base64Sink final : public OutputSink {
public:
  explicit Base64Sink(std::string& out) : out(out) {}

  void write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      held[heldCount++] = bytes[i];
      if (heldCount == 3)
        encodeHeld();
    }
  }

  // Writes the bytes still held, padded with '='.
  void close() {
    if (heldCount == 0)
      return;
    const std::size_t kept = heldCount;
    std::fill(held.begin() + kept, held.end(), 0);
    encodeHeld();
    std::fill(out.end() - (3 - kept), out.end(), '=');
  }

private:
  void encodeHeld() {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint32_t group = uint32_t(held[0]) << 16 | uint32_t(held[1]) << 8 | held[2];
    for (int shift = 18; shift >= 0; shift -= 6)
      out.push_back(DIGITS[(group >> shift) & 63]);
    heldCount = 0;
  }

  std::string& out;
  std::array<uint8_t, 3> held{};
  std::size_t heldCount = 0;
};

} // namespace

std::string svgNodeId(std::string_view documentId) {
  std::string id;
  if (documentId.starts_with('"')) {
    const nlohmann::json value = nlohmann::json::parse(documentId, nullptr, false);
    if (value.is_string()) {
      id = "node-";
      appendIdText(id, value.get_ref<const std::string&>());
      return id;
    }
  }
  if (isIndexName(documentId)) {
    id = "node_index-";
    id.append(documentId.substr(1));
    return id;
  }
  id = "node_";
  appendIdText(id, documentId);
  return id;
}

SvgWriter::SvgWriter(OutputSink& sink, int width, int height, Color background)
    : sink(sink), width(width), height(height) {
  out.reserve(BUFFER_SIZE + BUFFER_SIZE / 4);
  text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "version=\"1.1\" width=\"");
  number(width);
  text("\" height=\"");
  number(height);
  text("\" viewBox=\"0 0 ");
  number(width);
  text(" ");
  number(height);
  text("\">\n");
  if (background.getA() == 0)
    return;
  text("<rect width=\"");
  number(width);
  text("\" height=\"");
  number(height);
  text("\"");
  paint("fill", background);
  text("/>\n");
}

void SvgWriter::enter(Section next) {
  if (section == next)
    return;
  if (section != Section::NONE)
    text("</g>\n");
  section = next;
  switch (next) {
  case Section::CLUSTERS:
    text("<g class=\"clusters\">\n");
    break;
  case Section::EDGES:
    text("<g class=\"edges\" fill=\"none\">\n");
    break;
  case Section::NODES:
    text("<g class=\"nodes\" fill-rule=\"evenodd\">\n");
    break;
  case Section::LABELS:
    text("<g class=\"labels\">\n");
    break;
  case Section::NONE:
    break;
  }
}

void SvgWriter::number(double value) {
  appendCoordinate(out, value);
}

void SvgWriter::escaped(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      switch (byte) {
      case '&':
        text("&amp;");
        break;
      case '<':
        text("&lt;");
        break;
      case '>':
        text("&gt;");
        break;
      case '"':
        text("&quot;");
        break;
      case '\'':
        text("&apos;");
        break;
      // Written as references, so that attribute values keep them.
      case '\t':
        text("&#9;");
        break;
      case '\n':
        text("&#10;");
        break;
      case '\r':
        text("&#13;");
        break;
      default:
        if (byte < 0x20)
          text("\uFFFD");
        else
          out.push_back(char(byte));
      }
      ++i;
      continue;
    }
    const Utf8Character c = decodeUtf8(s, i);
    if (c.length == 0 || !xmlChar(c.code)) {
      text("\uFFFD");
      // A malformed sequence is replaced byte by byte; a well-formed code
      // point that XML refuses, as a whole.
      i += c.length == 0 ? 1 : c.length;
      continue;
    }
    out.append(s.substr(i, c.length));
    i += c.length;
  }
}

void SvgWriter::pathData(std::span<const PlanePoint> points, bool closed) {
  text(" d=\"");
  for (std::size_t i = 0; i < points.size(); ++i) {
    out.push_back(i == 0 ? 'M' : i == 1 ? 'L' : ' ');
    number(points[i].x);
    out.push_back(' ');
    number(points[i].y);
  }
  if (closed)
    out.push_back('Z');
  out.push_back('"');
}

void SvgWriter::paint(std::string_view attribute, Color color) {
  out.push_back(' ');
  text(attribute);
  text("=\"#");
  for (unsigned int c = 0; c < 3; ++c) {
    out.push_back(HEX_DIGITS[color[c] >> 4]);
    out.push_back(HEX_DIGITS[color[c] & 15]);
  }
  out.push_back('"');
  if (color.getA() == 255)
    return;
  out.push_back(' ');
  text(attribute);
  text("-opacity=\"");
  appendNumber(out, color.getA() / 255.0, std::chars_format::general, MATRIX_DIGITS);
  out.push_back('"');
}

void SvgWriter::cluster(std::string_view name, const VectorPolygon& box) {
  enter(Section::CLUSTERS);
  std::string id = "cluster-";
  appendIdText(id, name);
  text("<g class=\"cluster\" id=\"");
  text(id);
  text("\">");
  polygon(box);
  text("</g>\n");
  flushIfFull();
}

void SvgWriter::edge(const VectorEdge& edge) {
  enter(Section::EDGES);
  if (edge.line.size() >= 2 && edge.width > 0) {
    text("<path");
    pathData(edge.line, false);
    paint("stroke", edge.color);
    text(" stroke-width=\"");
    number(edge.width);
    out.push_back('"');
    dashArray(edge.dashes);
    text("/>\n");
  }
  if (edge.arrowhead.size() >= 3) {
    text("<path");
    pathData(edge.arrowhead, true);
    paint("fill", edge.color);
    text("/>\n");
  }
  flushIfFull();
}

void SvgWriter::raster(const PngImage& image) {
  enter(Section::EDGES);
  text("<image class=\"density\" x=\"0\" y=\"0\" width=\"");
  number(width);
  text("\" height=\"");
  number(height);
  text("\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
  Base64Sink base64(out);
  PngStreamWriter png(base64, image.width, image.height, Compression::Fast, AlphaForm::Straight);
  png.writeRows(image.pixels.data(), image.height);
  png.finish();
  base64.close();
  text("\"/>\n");
  flushIfFull();
}

void SvgWriter::beginNode(std::string_view id) {
  enter(Section::NODES);
  text("<g class=\"node\" id=\"");
  text(svgNodeId(id));
  text("\">");
}

std::string SvgWriter::texturePattern(const VectorPolygon& polygon) {
  const auto key = std::make_pair(std::string(polygon.texture), polygon.fill.packed());
  auto found = images.find(key);
  if (found == images.end()) {
    const std::optional<PngImage> image =
        loadModulatedImage(key.first, polygon.fill, textureBudget);
    Embedded embedded{-1, 0, 0};
    if (image) {
      embedded = {long(images.size()), int(image->width), int(image->height)};
      text("<defs><image id=\"qvl-texture-");
      text(std::to_string(embedded.index));
      text("\" width=\"");
      number(embedded.width);
      text("\" height=\"");
      number(embedded.height);
      text("\" xlink:href=\"data:image/png;base64,");
      Base64Sink base64(out);
      // One thread: a texture is at most a few strips, and the picture's
      // writer may already run on every core.
      PngStreamWriter png(base64, image->width, image->height, Compression::Small,
                          AlphaForm::Straight, 1);
      png.writeRows(image->pixels.data(), image->height);
      png.finish();
      base64.close();
      text("\"/></defs>");
    }
    found = images.emplace(key, embedded).first;
  }
  const Embedded& image = found->second;
  if (image.index < 0)
    return {};
  std::string id = "qvl-fill-" + std::to_string(patterns++);
  const Affine& m = polygon.textureMap;
  text("<defs><pattern id=\"");
  text(id);
  text("\" patternUnits=\"userSpaceOnUse\" width=\"");
  number(image.width);
  text("\" height=\"");
  number(image.height);
  text("\" patternTransform=\"matrix(");
  // The pattern's space is the image's pixels; textureMap takes its unit square.
  const double sx = 1.0 / image.width, sy = 1.0 / image.height;
  const double entries[] = {m.a * sx, m.b * sx, m.c * sy, m.d * sy, m.e, m.f};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0)
      out.push_back(' ');
    appendNumber(out, entries[i], std::chars_format::general, MATRIX_DIGITS);
  }
  text(")\"><use xlink:href=\"#qvl-texture-");
  text(std::to_string(image.index));
  text("\"/></pattern></defs>");
  return id;
}

void SvgWriter::polygon(const VectorPolygon& polygon) {
  if (polygon.outline.size() < 3)
    return;
  const std::string pattern = polygon.texture.empty() ? std::string() : texturePattern(polygon);
  const std::vector<StrokeRun> runs =
      polygon.strokeWidth > 0 ? strokeRuns(polygon) : std::vector<StrokeRun>();
  // A closed outline is stroked with its fill; one with edges left out, as
  // a path of its own.
  const bool whole = runs.size() == 1 && runs[0].count == polygon.outline.size();
  text("<path");
  pathData(polygon.outline, true);
  if (pattern.empty()) {
    paint("fill", polygon.fill);
  } else {
    text(" fill=\"url(#");
    text(pattern);
    text(")\"");
  }
  if (whole)
    stroke(polygon);
  text("/>");
  if (whole || runs.empty())
    return;
  text("<path fill=\"none\" d=\"");
  const std::size_t size = polygon.outline.size();
  for (const StrokeRun& run : runs)
    for (std::size_t k = 0; k <= run.count; ++k) {
      const PlanePoint& p = polygon.outline[(run.first + k) % size];
      out.push_back(k == 0 ? 'M' : k == 1 ? 'L' : ' ');
      number(p.x);
      out.push_back(' ');
      number(p.y);
    }
  out.push_back('"');
  stroke(polygon);
  text("/>");
}

void SvgWriter::stroke(const VectorPolygon& polygon) {
  paint("stroke", polygon.stroke);
  text(" stroke-width=\"");
  number(polygon.strokeWidth);
  out.push_back('"');
  dashArray(polygon.dashes);
}

void SvgWriter::dashArray(std::span<const double> dashes) {
  if (dashes.empty())
    return;
  text(" stroke-dasharray=\"");
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    if (i > 0)
      out.push_back(' ');
    number(dashes[i]);
  }
  out.push_back('"');
}

void SvgWriter::endNode() {
  text("</g>\n");
  flushIfFull();
}

void SvgWriter::label(const VectorLabel& label) {
  enter(Section::LABELS);
  text("<text xml:space=\"preserve\" x=\"");
  number(label.anchor.x);
  text("\" y=\"");
  number(label.anchor.y);
  text("\" font-family=\"");
  escaped(label.fontFamily);
  text("\" font-size=\"");
  number(label.size);
  out.push_back('"');
  paint("fill", label.color);
  if (label.halo) {
    // The halo: the text's outline stroked beneath its fill.
    paint("stroke", *label.halo);
    text(" stroke-width=\"");
    number(2 * LABEL_HALO_RADIUS);
    text("\" stroke-linejoin=\"round\" paint-order=\"stroke\"");
  }
  out.push_back('>');
  // An SVG text's paragraph runs left to right; a right-to-left label is
  // isolated (RLI ... PDI) so that its runs are ordered as the shaper's.
  if (label.rightToLeft)
    text("\u2067");
  escaped(label.text);
  if (label.rightToLeft)
    text("\u2069");
  text("</text>\n");
  flushIfFull();
}

void SvgWriter::finish() {
  enter(Section::NONE);
  text("</svg>\n");
  flush();
}

void SvgWriter::flushIfFull() {
  if (out.size() >= BUFFER_SIZE)
    flush();
}

void SvgWriter::flush() {
  sink.write(out.data(), out.size());
  out.clear();
}

} // namespace qvl::render
