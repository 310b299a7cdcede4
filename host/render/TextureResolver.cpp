#include "TextureResolver.h"

#include <quorvel/PngImage.h>

#include <filesystem>

namespace qvl::render {

namespace fs = std::filesystem;

const std::string& TextureResolver::resolve(const std::string& written,
                                            const std::string& nodeName) {
  static const std::string NONE;
  if (written.empty())
    return NONE;
  const auto known = resolved.find(written);
  if (known != resolved.end())
    return known->second;
  const fs::path path =
      fs::path(written).is_absolute() ? fs::path(written) : fs::path(baseFolder) / written;
  std::string usable = path.lexically_normal().string();
  try {
    PngImage::load(usable);
  } catch (const std::exception& e) {
    warnings << "qvl-render: warning: " << sourceName << ": " << nodeName << ": texture \""
             << written << "\" cannot be read (" << e.what() << "); drawn without it"
             << std::endl;
    usable.clear();
  }
  return resolved.emplace(written, std::move(usable)).first->second;
}

} // namespace qvl::render
