// SPDX-License-Identifier: Apache-2.0
#include "FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace qvl::render {

namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

std::string matchFile() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr)
    return {};
  Pattern asked(FcNameParse(reinterpret_cast<const FcChar8*>(DEFAULT_FONT_FAMILY.c_str())));
  std::string file;
  if (asked && FcConfigSubstitute(config, asked.get(), FcMatchPattern)) {
    FcDefaultSubstitute(asked.get());
    FcResult result = FcResultNoMatch;
    const Pattern found(FcFontMatch(config, asked.get(), &result));
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    if (found && FcPatternGetString(found.get(), FC_FAMILY, 0, &family) == FcResultMatch &&
        DEFAULT_FONT_FAMILY == reinterpret_cast<const char*>(family) &&
        FcPatternGetString(found.get(), FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
  }
  asked.reset();
  FcConfigDestroy(config);
  return file;
}

} // namespace

std::string defaultFontFile() {
  // fontconfig's process-wide caches are freed once, at exit, as other users
  // of fontconfig in the process (cairo) may still hold on to them now.
  [[maybe_unused]] static const int finiAtExit = std::atexit(FcFini);
  // Looked up once: fontconfig takes tens of milliseconds to load its
  // configuration. A failed lookup is tried again at the next call.
  static const std::string file = [] {
    std::string found = matchFile();
    if (found.empty())
      throw std::runtime_error("the label font \"" + DEFAULT_FONT_FAMILY +
                               "\" is not installed (Debian: fonts-dejavu-core); name a font "
                               "file with --font FILE");
    return found;
  }();
  return file;
}

} // namespace qvl::render
