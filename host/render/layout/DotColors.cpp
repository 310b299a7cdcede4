// SPDX-License-Identifier: Apache-2.0
#include "DotColors.h"

#include "GraphDocument.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace qvl::render {

namespace {

struct NamedColor {
  std::string_view name; // lower case, without spaces
  unsigned char red, green, blue;
};

// The X11 colour names, sorted by name, from the X server's rgb.txt at
// build time.
constexpr NamedColor X11_COLORS[] = {
#include "X11Colors.inc"
};

// The SVG colour scheme, sorted by name, from Graphviz's colour
// documentation at build time.
constexpr NamedColor SVG_COLORS[] = {
#include "SvgColors.inc"
};

struct SchemeColor {
  std::string_view scheme; // lower case
  int index;               // from 1
  unsigned char red, green, blue;
};

// The ColorBrewer schemes, sorted by scheme and index, from Graphviz's
// colour documentation at build time.
constexpr SchemeColor BREWER_COLORS[] = {
#include "BrewerColors.inc"
};

std::string normalisedName(std::string_view text) {
  std::string name;
  for (const char c : text)
    if (c != ' ')
      name += char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Colour index of the ColorBrewer scheme scheme (normalised), when both exist.
std::optional<Color> brewerColor(std::string_view scheme, std::string_view index) {
  int number = 0;
  const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), number);
  if (error != std::errc() || end != index.data() + index.size())
    return std::nullopt;
  const auto* last = std::end(BREWER_COLORS);
  const auto* found =
      std::lower_bound(std::begin(BREWER_COLORS), last, std::make_pair(scheme, number),
                       [](const SchemeColor& c, const auto& key) {
                         return std::make_pair(c.scheme, c.index) < key;
                       });
  if (found == last || found->scheme != scheme || found->index != number)
    return std::nullopt;
  return Color(found->red, found->green, found->blue);
}

// The colour name (normalised) names in table, a sorted list of names.
template <std::size_t N>
std::optional<Color> tableColor(const NamedColor (&table)[N], const std::string& name) {
  const auto* end = std::end(table);
  const auto* found =
      std::lower_bound(std::begin(table), end, name, [](const NamedColor& c, const std::string& n) {
        return c.name < std::string_view(n);
      });
  if (found == end || found->name != name)
    return std::nullopt;
  return Color(found->red, found->green, found->blue);
}

// A name of the X11 scheme, or one of the names of no colour.
std::optional<Color> x11Color(std::string_view text) {
  const std::string name = normalisedName(text);
  if (name == "transparent" || name == "invis" || name == "none")
    return Color(255, 255, 254, 0);
  return tableColor(X11_COLORS, name);
}

// The names Graphviz takes from X11 whatever the scheme, when written in
// lower case.
bool inEveryScheme(std::string_view text) {
  return text == "black" || text == "white" || text == "lightgrey";
}

// A unit value as a byte, cut as Graphviz cuts it (0.5 is 127).
unsigned char byteOf(double unit) {
  return static_cast<unsigned char>(std::clamp(unit, 0.0, 1.0) * 255);
}

// "H,S,V" or "H S V" (or with a fourth, the alpha), each from 0 to 1.
std::optional<Color> hsvColor(std::string_view text) {
  double values[4] = {0, 0, 0, 1};
  int count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    while (at < end && (*at == ' ' || *at == ','))
      ++at;
    if (at == end)
      break;
    if (count == 4)
      return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, values[count]);
    if (error != std::errc() || !std::isfinite(values[count]))
      return std::nullopt;
    at = next;
    ++count;
  }
  if (count < 3)
    return std::nullopt;
  const double h = (values[0] - std::floor(values[0])) * 6, s = std::clamp(values[1], 0.0, 1.0),
               v = std::clamp(values[2], 0.0, 1.0);
  const int sector = std::min(5, int(h));
  const double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  return Color(byteOf(rgb[sector][0]), byteOf(rgb[sector][1]), byteOf(rgb[sector][2]),
               byteOf(values[3]));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

} // namespace

std::optional<Color> parseDotColor(std::string_view text, std::string_view scheme) {
  text = trimmed(text.substr(0, text.find_first_of(":;")));
  scheme = trimmed(scheme);
  // "/scheme/name" names its own scheme ("//name" the current one).
  if (text.starts_with('/')) {
    const std::size_t slash = text.find('/', 1);
    if (slash == std::string_view::npos)
      return std::nullopt;
    if (slash > 1)
      scheme = text.substr(1, slash - 1);
    text.remove_prefix(slash + 1);
  }
  if (text.empty())
    return std::nullopt;
  if (text.front() == '#')
    return parseColorText(text); // "#rrggbb" or "#rrggbbaa"
  const std::string lower = normalisedName(scheme);
  const bool x11 = lower.empty() || lower == "x11", svg = lower == "svg";
  if (!x11 && !svg)
    if (std::optional<Color> color = brewerColor(lower, normalisedName(text)))
      return color;
  if (text.front() == '.' || std::isdigit(static_cast<unsigned char>(text.front())))
    return hsvColor(text);
  // A name is looked up in its scheme alone.
  if (x11 || inEveryScheme(text))
    return x11Color(text);
  if (svg)
    return tableColor(SVG_COLORS, normalisedName(text));
  return std::nullopt;
}

} // namespace qvl::render
