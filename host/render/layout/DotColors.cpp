// SPDX-License-Identifier: Apache-2.0
#include "DotColors.h"

#include "GraphDocument.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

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

std::string normalisedName(std::string_view text) {
  std::string name;
  for (const char c : text)
    if (c != ' ')
      name += char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::optional<Color> namedColor(std::string_view text) {
  const std::string name = normalisedName(text);
  if (name == "transparent" || name == "invis" || name == "none")
    return Color(255, 255, 254, 0);
  const auto* end = std::end(X11_COLORS);
  const auto* found = std::lower_bound(
      std::begin(X11_COLORS), end, name,
      [](const NamedColor& c, const std::string& n) { return c.name < std::string_view(n); });
  if (found == end || found->name != name)
    return std::nullopt;
  return Color(found->red, found->green, found->blue);
}

unsigned char byteOf(double unit) {
  return static_cast<unsigned char>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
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

std::optional<Color> parseDotColor(std::string_view text) {
  text = trimmed(text.substr(0, text.find_first_of(":;")));
  if (text.starts_with("/x11/") || text.starts_with("/X11/"))
    text.remove_prefix(5);
  if (text.empty())
    return std::nullopt;
  if (text.front() == '#')
    return parseColorText(text); // "#rrggbb" or "#rrggbbaa"
  if (text.front() == '.' || std::isdigit(static_cast<unsigned char>(text.front())))
    return hsvColor(text);
  return namedColor(text);
}

} // namespace qvl::render
