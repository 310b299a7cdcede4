// SPDX-License-Identifier: Apache-2.0
#include "ViewerFiles.h"

#include "PyramidIndex.h"
#include "ViewerAssets.h"

#include <cstdio>

namespace qvl::render::pyramid {

namespace {

// Turns the embedded assets into the viewer's files. viewerPage copies the page template and fills
// in its title and settings through replace, which changes the first occurrence of a placeholder
// and leaves the text alone when there is none. viewerFiles hands out the other assets unchanged,
// as views.
void replace(std::string& text, std::string_view placeholder, const std::string& by) {
  const size_t at = text.find(placeholder);
  if (at != std::string::npos)
    text.replace(at, placeholder.size(), by);
}

// The page's title as HTML text.
std::string htmlText(std::string_view text) {
  std::string out;
  // A single pass over the input, so the '&' of an entity just written is not escaped again.
  for (const char c : text)
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    default:
      out += c;
    }
  return out;
}

std::string cssColour(const ViewerSettings& s) {
  char text[64];
  // Alpha is scaled from 0..255 to 0..1: 128 is written as 0.502.
  std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.4g)", s.red, s.green, s.blue,
                s.alpha / 255.0);
  return text;
}

// The text of an embedded file, without the literal's closing NUL.
template <std::size_t N>
constexpr std::string_view textOf(const char (&literal)[N]) {
  return {literal, N - 1};
}

} // namespace

std::string viewerPage(const ViewerSettings& settings) {
  std::string page(textOf(assets::INDEX_HTML));
  replace(page, "@QVL_TITLE@", htmlText(settings.title));
  // Numbers go in bare, while the colour is text and needs jsonString's quotes.
  const std::string config = "{\"tileSize\":" + std::to_string(settings.tileSize) +
                             ",\"topLevel\":" + std::to_string(settings.topLevel) +
                             ",\"background\":" + jsonString(cssColour(settings)) +
                             ",\"searchBuckets\":" + std::to_string(settings.searchBuckets) + "}";
  replace(page, "@QVL_CONFIG@", config);
  return page;
}

std::span<const ViewerFile> viewerFiles() {
  // Static, because the returned span points into this array after the call ends.
  static const ViewerFile files[] = {
      {"viewer.js", textOf(assets::VIEWER_JS)},
      {"viewer.css", textOf(assets::VIEWER_CSS)},
      {"leaflet/leaflet.js", textOf(assets::LEAFLET_JS)},
      {"leaflet/leaflet.css", textOf(assets::LEAFLET_CSS)},
  };
  return files;
}

} // namespace qvl::render::pyramid
