// SPDX-License-Identifier: Apache-2.0
// Finding the label font (the file of DEFAULT_FONT_FAMILY as fontconfig
// knows it; Debian's fonts-dejavu-core installs it) and reading a font file
// as textures are read: a regular file only, opened without blocking, and no
// more of it than its own tables (or WOFF header) say it holds.
#ifndef QUORVEL_RENDER_FONTLOOKUP_H
#define QUORVEL_RENDER_FONTLOOKUP_H

#include <cstddef>
#include <string>

namespace qvl::render {

inline const std::string DEFAULT_FONT_FAMILY = "DejaVu Sans";

// The path of the default font's file, looked up at the first call and kept
// for the process's life. Throws std::runtime_error when
// fontconfig has no font of that family (it would offer another one in its
// place). Releases what it made before returning; fontconfig's own caches
// are released at exit (FcFini).
std::string defaultFontFile();

// The file fontconfig matches to the font name name: a family ("Times",
// "DejaVu Sans Mono"), or Graphviz's PostScript form FAMILY-STYLE
// ("Helvetica-Bold", "Times-Roman": the family, that style preferred).
// Empty when fontconfig knows no font by that name (its match is the one it
// gives a family no font has) or cannot be loaded. Each name is matched once
// per process; safe to call from any thread.
std::string fontFileOfName(const std::string& name);

// A font file is read only up to this size; a font whose tables reach past
// it is refused (the largest CJK collections are some 100 MiB).
constexpr std::size_t MAX_FONT_FILE_BYTES = std::size_t(256) << 20;

// The bytes of the TrueType, OpenType or WOFF/WOFF2 font file path (a
// collection's too): up to the end of its last table, or the length its WOFF
// header gives, so bytes after the font are never read. Throws
// std::runtime_error "PATH: cannot be read as a font (WHY)", WHY one of: the
// system's reason it cannot be opened, "a folder", "not a regular file", "an
// empty file", "not a font", "truncated: ...", "larger than ...". Never
// blocks on a FIFO or a device. Cost: the file's font part read once.
std::string readFontFile(const std::string& path);

} // namespace qvl::render

#endif
