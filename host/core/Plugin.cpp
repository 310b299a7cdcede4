// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Plugin.h>

namespace qvl {

namespace {
// The number before the first dot (major) or between the first and the
// second dot (minor) of a version text; "0" when that piece is empty.
std::string versionPiece(const std::string& release, unsigned int index) {
  size_t begin = 0;
  for (unsigned int i = 0; i < index; ++i) {
    begin = release.find('.', begin);
    if (begin == std::string::npos)
      return "0";
    ++begin;
  }
  const std::string piece = release.substr(begin, release.find('.', begin) - begin);
  return piece.empty() ? "0" : piece;
}
} // namespace

PluginContext::~PluginContext() = default;
Plugin::~Plugin() = default;

std::string Plugin::major() const {
  return versionPiece(release(), 0);
}
std::string Plugin::minor() const {
  return versionPiece(release(), 1);
}
std::string Plugin::quorvelMajor() const {
  return versionPiece(quorvelRelease(), 0);
}
std::string Plugin::quorvelMinor() const {
  return versionPiece(quorvelRelease(), 1);
}
int Plugin::id() const {
  return 0;
}
std::string Plugin::programmingLanguage() const {
  return "C++";
}

} // namespace qvl
