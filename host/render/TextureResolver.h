// Turns the texture paths an input document names into the paths the polygon
// glyph loads, checking once per written path that the image reads.
#ifndef QUORVEL_RENDER_TEXTURERESOLVER_H
#define QUORVEL_RENDER_TEXTURERESOLVER_H

#include <ostream>
#include <string>
#include <unordered_map>

namespace qvl::render {

// Resolves texture paths and checks, once per path, that the image reads.
class TextureResolver {
public:
  TextureResolver(const std::string& baseFolder, const std::string& sourceName,
                  std::ostream& warnings)
      : baseFolder(baseFolder), sourceName(sourceName), warnings(warnings) {}

  // The path to hand to the glyph, or "" when the image cannot be read.
  const std::string& resolve(const std::string& written, const std::string& nodeName);

private:
  std::string baseFolder;
  std::string sourceName;
  std::ostream& warnings;
  std::unordered_map<std::string, std::string> resolved;
};

} // namespace qvl::render

#endif
