// SPDX-License-Identifier: Apache-2.0
// Turns the texture paths an input document names into the names the
// polygon glyph loads its textures by.
//
// A relative path is taken from the input's folder. It must lead to a file
// inside the texture root (the input's folder unless --texture-root names
// another). The root is opened once, and each texture is opened beneath it
// one component at a time with O_NOFOLLOW, never by a whole name looked up
// again, so that nobody who can write inside the root can lead a read out
// of it by swapping a folder for a symbolic link. ".." and symbolic links
// are followed while they stay inside the root (an absolute link must name
// a place under the root's canonical path, as an absolute texture path
// must). The file must be a regular file, opened without waiting (a FIFO is
// refused at once), with a PNG header within kTextureLimits, and the files
// taken so far, this one included, hold at most kTexturePixelsInAll pixels
// (a PNG of a few kilobytes can claim 64 megapixels, and each costs its
// pixels again in the texture's mipmaps). A texture that is none of these
// is reported once per written path on the warning stream and its nodes are
// drawn untextured.
//
// Each file (device and inode) gets one name, the canonical path of the
// first spelling that reached it, so that every spelling of it ("./x.png",
// ".//x.png", "d/../x.png", a link, a hard link) is one texture, decoded
// once per context. The name is registered with qvl::TextureFiles, which
// opens the file again the same way, beneath the root, and refuses it when
// it is no longer the file checked. Only the header is read here.
#ifndef QUORVEL_RENDER_TEXTURERESOLVER_H
#define QUORVEL_RENDER_TEXTURERESOLVER_H

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>

namespace qvl::render {

// The most pixels one resolver's textures hold in all: four at the
// largest size a texture may have (1 GiB decoded).
constexpr uint64_t kTexturePixelsInAll = uint64_t(256) << 20;

namespace detail {
struct TextureRoot;
} // namespace detail

class TextureResolver {
public:
  // root: the folder textures must lie in; empty for baseFolder.
  TextureResolver(const std::string& baseFolder, const std::string& root,
                  const std::string& sourceName, std::ostream& warnings);
  ~TextureResolver();

  // The name to hand to the glyph, or "" when the texture may not or cannot
  // be used. Reads at most the file's header, once per file.
  const std::string& resolve(const std::string& written, const std::string& nodeName);
  // Whether resolve() has handed out any texture's name.
  bool resolvedAny() const { return !names.empty(); }

private:
  std::string check(const std::string& written);

  std::shared_ptr<const detail::TextureRoot> root; // null when it cannot be opened
  std::filesystem::path baseFolder;                // canonical; empty when unresolved
  std::string rootWritten;                         // as given, for the messages
  std::string sourceName;
  std::ostream& warnings;
  std::unordered_map<std::string, std::string> resolved; // written path to name
  std::map<std::pair<dev_t, ino_t>, std::string> names;  // file to name
  uint64_t pixelsTaken = 0;                              // by the files in names
};

} // namespace qvl::render

#endif
