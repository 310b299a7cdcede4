// SPDX-License-Identifier: Apache-2.0
// The viewer written into a tile pyramid's folder, so that the folder is
// complete on its own: index.html (which carries the pyramid's settings), the
// viewer's script and style, and Leaflet (Debian's libjs-leaflet, taken into
// the program when it is built). viewer/viewer.js says what the page does.
#ifndef QUORVEL_RENDER_VIEWERFILES_H
#define QUORVEL_RENDER_VIEWERFILES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvl::render::pyramid {

struct ViewerSettings {
  int tileSize = 256;
  int topLevel = 0;
  std::uint8_t red = 255, green = 255, blue = 255, alpha = 255; // the background
  std::uint32_t searchBuckets = 1;                              // as searchBucketCount gives them
  std::string title;                                            // the page's title
};

// The text of index.html for settings.
std::string viewerPage(const ViewerSettings& settings);

// A file of the viewer other than index.html: its path in the folder, and its text.
struct ViewerFile {
  std::string_view path;
  std::string_view text;
};
// viewer.js, viewer.css, leaflet/leaflet.js and leaflet/leaflet.css.
std::span<const ViewerFile> viewerFiles();

} // namespace qvl::render::pyramid

#endif
