// SPDX-License-Identifier: Apache-2.0
#include "TextureResolver.h"

#include <quorvel/PngImage.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qvl::render {

namespace fs = std::filesystem;

namespace {

// The path with every symbolic link, "." and ".." resolved (realpath), or
// empty with errno set when some component does not exist.
fs::path resolvedPath(const fs::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr),
                                                           &std::free);
  return result ? fs::path(result.get()) : fs::path();
}

} // namespace

TextureResolver::TextureResolver(const std::string& baseFolder, const std::string& root,
                                 const std::string& sourceName, std::ostream& warnings)
    : baseFolder(baseFolder), rootWritten(root.empty() ? baseFolder : root),
      sourceName(sourceName), warnings(warnings) {
  this->root = resolvedPath(rootWritten.empty() ? fs::path(".") : fs::path(rootWritten));
}

const std::string& TextureResolver::resolve(const std::string& written,
                                            const std::string& nodeName) {
  static const std::string NONE;
  if (written.empty())
    return NONE;
  const auto known = resolved.find(written);
  if (known != resolved.end())
    return known->second;
  std::string usable;
  try {
    usable = check(written);
  } catch (const std::exception& e) {
    warnings << "qvl-render: warning: " << sourceName << ": " << nodeName << ": texture \""
             << written << "\" " << e.what() << "; drawn without it" << std::endl;
  }
  return resolved.emplace(written, std::move(usable)).first->second;
}

// The canonical path of a usable texture; throws saying why it is not one.
std::string TextureResolver::check(const std::string& written) const {
  if (root.empty())
    throw std::runtime_error("cannot be read (the texture folder \"" + rootWritten +
                             "\" cannot be resolved)");
  const fs::path path = fs::path(written).is_absolute() ? fs::path(written) : baseFolder / written;
  const fs::path file = resolvedPath(path);
  if (file.empty())
    throw std::runtime_error("cannot be read (" + std::string(std::strerror(errno)) + ")");
  if (!insideRoot(file))
    throw std::runtime_error("lies outside the texture folder \"" + rootWritten +
                             "\" (see --texture-root)");
  try {
    PngImage::readHeader(file.string(), kTextureLimits);
  } catch (const PngError& e) {
    throw std::runtime_error("cannot be read (" + std::string(e.what()) + ")");
  }
  return file.string();
}

// Compared component by component: "/data/img" holds "/data/img/x.png" but
// not "/data/images/x.png".
bool TextureResolver::insideRoot(const fs::path& canonicalFile) const {
  const auto [rootEnd, fileAt] =
      std::mismatch(root.begin(), root.end(), canonicalFile.begin(), canonicalFile.end());
  return rootEnd == root.end() && fileAt != canonicalFile.end();
}

} // namespace qvl::render
