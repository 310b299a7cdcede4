// SPDX-License-Identifier: Apache-2.0
// Turns the texture paths an input document names into the paths the polygon
// glyph loads.
//
// A relative path is taken from the input's folder. The file it names, all
// symbolic links and ".." resolved, must lie inside the texture root (the
// input's folder unless --texture-root names another), be a regular file and
// have a PNG header within kTextureLimits; otherwise it is
// reported once per written path on the warning stream and its nodes are
// drawn untextured. The glyph gets the file's canonical path, so that every
// spelling of one file ("./x.png", ".//x.png", "d/../x.png") is one texture,
// decoded once; only the header is read here.
#ifndef QUORVEL_RENDER_TEXTURERESOLVER_H
#define QUORVEL_RENDER_TEXTURERESOLVER_H

#include <filesystem>
#include <ostream>
#include <string>
#include <unordered_map>

namespace qvl::render {

class TextureResolver {
public:
  // root: the folder textures must lie in; empty for baseFolder.
  TextureResolver(const std::string& baseFolder, const std::string& root,
                  const std::string& sourceName, std::ostream& warnings);

  // The canonical path to hand to the glyph, or "" when the texture may not
  // or cannot be used. Reads at most the file's header, once per written path.
  const std::string& resolve(const std::string& written, const std::string& nodeName);

private:
  std::string check(const std::string& written) const;
  bool insideRoot(const std::filesystem::path& canonical) const;

  std::filesystem::path baseFolder;
  std::filesystem::path root;      // canonical; empty when it cannot be resolved
  std::string rootWritten;         // as given, for the messages
  std::string sourceName;
  std::ostream& warnings;
  std::unordered_map<std::string, std::string> resolved;
};

} // namespace qvl::render

#endif
