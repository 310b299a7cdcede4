// SPDX-License-Identifier: Apache-2.0
// Finding the label font: the file of DEFAULT_FONT_FAMILY as fontconfig
// knows it (Debian's fonts-dejavu-core installs it).
#ifndef QUORVEL_RENDER_FONTLOOKUP_H
#define QUORVEL_RENDER_FONTLOOKUP_H

#include <string>

namespace qvl::render {

inline const std::string DEFAULT_FONT_FAMILY = "DejaVu Sans";

// The path of the default font's file, looked up at the first call and kept
// for the process's life. Throws std::runtime_error when
// fontconfig has no font of that family (it would offer another one in its
// place). Releases what it made before returning; fontconfig's own caches
// are released at exit (FcFini).
std::string defaultFontFile();

} // namespace qvl::render

#endif
