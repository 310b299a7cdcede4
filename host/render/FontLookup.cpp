/*
 * Asks fontconfig for the file of DEFAULT_FONT_FAMILY and accepts the answer only when the matched
 * font's first family name is exactly that name. The library is loaded, queried and shut down
 * within one call, and a failed lookup becomes a runtime_error.
 */
#include "FontLookup.h"

#include <fontconfig/fontconfig.h>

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
    // FcFontMatch settles for the closest font, so a missing family can still yield a pattern;
    // comparing names rejects the substitute. The path belongs to the pattern and is copied before
    // found is destroyed.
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
  std::string file = matchFile();
  FcFini();
  if (file.empty())
    throw std::runtime_error("the label font \"" + DEFAULT_FONT_FAMILY +
                             "\" is not installed (Debian: fonts-dejavu-core); name a font file "
                             "with --font FILE");
  return file;
}

} // namespace qvl::render
