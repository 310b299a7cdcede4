// SPDX-License-Identifier: Apache-2.0
#include "TextureResolver.h"

#include "PrintableText.h"

#include <quorvel/PngImage.h>
#include <quorvel/TextureFiles.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvl::render {

namespace fs = std::filesystem;

namespace detail {

// The texture root: a folder open for path resolution only, and the
// canonical path it had when it was opened.
struct TextureRoot {
  int fd = -1;
  fs::path canonical;
  std::vector<std::string> components; // of canonical, after "/"

  TextureRoot(int fd, fs::path canonical) : fd(fd), canonical(std::move(canonical)) {
    for (auto part = std::next(this->canonical.begin()); part != this->canonical.end(); ++part)
      components.push_back(part->string());
  }
  ~TextureRoot() { ::close(fd); }
  TextureRoot(const TextureRoot&) = delete;
  TextureRoot& operator=(const TextureRoot&) = delete;

  // The components of the absolute path after the point where, read
  // lexically from "/", it reaches this folder; nullopt when it never does.
  std::optional<std::deque<std::string>> below(const fs::path& path) const {
    std::vector<std::string> at;
    for (auto part = std::next(path.begin());; ++part) {
      if (at == components) {
        std::deque<std::string> rest;
        for (; part != path.end(); ++part)
          rest.push_back(part->string());
        return rest;
      }
      if (part == path.end())
        return std::nullopt;
      if (*part == "..") {
        if (!at.empty())
          at.pop_back();
      } else if (!part->empty() && *part != ".") {
        at.push_back(part->string());
      }
    }
  }
};

} // namespace detail

namespace {

using detail::TextureRoot;

// As many symbolic links as one lookup follows, as Linux allows.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(int error) {
  throw std::system_error(error, std::generic_category());
}

// An open descriptor, closed with its owner.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
  int get() const { return fd; }
  int release() { return std::exchange(fd, -1); }

private:
  int fd;
};

// A file opened beneath the root, and its path below the root with every
// link and ".." taken away.
struct Opened {
  Descriptor file;
  std::string path;
};

// The path with every symbolic link, "." and ".." resolved, or empty.
fs::path realPath(const fs::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr),
                                                           &std::free);
  return result ? fs::path(result.get()) : fs::path();
}

// The target of the symbolic link name in folder at, or "" when it is none.
std::string linkTarget(int at, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t size = ::readlinkat(at, name.c_str(), target, sizeof target);
  return size > 0 && size < ssize_t(sizeof target) ? std::string(target, size_t(size)) : "";
}

// The components of path, as written.
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> result;
  for (const fs::path& part : fs::path(path))
    result.push_back(part.string());
  return result;
}

// Opens for reading the file the components name below the root, resolving
// them as the kernel does but one at a time, each opened with O_NOFOLLOW
// relative to the folder before it, so that no step leaves the root: ".."
// above the root, or a link that leads out of it, fails with EXDEV. The file
// is opened O_NONBLOCK, so a FIFO does not wait for a writer. Throws
// std::system_error.
Opened openBeneath(const TextureRoot& root, std::deque<std::string> pending) {
  std::vector<Descriptor> folders; // entered below the root, innermost last
  std::vector<std::string> names;  // their names
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".")
      continue;
    const int at = folders.empty() ? root.fd : folders.back().get();
    if (part == "..") {
      if (folders.empty())
        fail(EXDEV);
      folders.pop_back();
      names.pop_back();
      continue;
    }
    const bool last = pending.empty();
    const int fd = ::openat(at, part.c_str(),
                            last ? O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC
                                 : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && last) {
      std::string path;
      for (const std::string& name : names)
        path += name + "/";
      return {Descriptor(fd), path + part};
    }
    if (fd >= 0) {
      folders.emplace_back(fd);
      names.push_back(part);
      continue;
    }
    const int error = errno;
    const std::string target = error == ELOOP || error == ENOTDIR ? linkTarget(at, part) : "";
    if (target.empty())
      fail(error);
    if (++links > kMaxLinks)
      fail(ELOOP);
    std::deque<std::string> next;
    if (target.front() == '/') {
      auto inside = root.below(target);
      if (!inside)
        fail(EXDEV);
      next = std::move(*inside);
      folders.clear();
      names.clear();
    } else {
      next = components(target);
    }
    pending.insert(pending.begin(), next.begin(), next.end());
  }
  fail(EISDIR);
}

using FileId = std::pair<dev_t, ino_t>;

// The device and inode of the regular file open at fd; nullopt when it is
// not a regular file.
std::optional<FileId> regularFileId(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0)
    fail(errno);
  if (!S_ISREG(status.st_mode))
    return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
}

// Opens the file checked as the name again, beneath the same root, for
// qvl::TextureFiles; refuses whatever now lies at its path instead.
TextureFiles::Opener reopener(std::shared_ptr<const TextureRoot> root, std::string path, FileId id,
                              std::string name) {
  return [root = std::move(root), path = std::move(path), id, name = std::move(name)] {
    std::optional<Opened> opened;
    std::string why;
    try {
      opened.emplace(openBeneath(*root, components(path)));
      if (regularFileId(opened->file.get()) == id)
        return opened->file.release();
      why = "it is no longer the file that was checked";
    } catch (const std::system_error& e) {
      why = e.code().message();
    }
    throw PngError("cannot read PNG image " + name + ": " + why);
  };
}

} // namespace

TextureResolver::TextureResolver(const std::string& baseFolder, const std::string& root,
                                 const std::string& sourceName, std::ostream& warnings)
    : baseFolder(realPath(baseFolder.empty() ? "." : baseFolder)),
      rootWritten(root.empty() ? baseFolder : root), sourceName(sourceName), warnings(warnings) {
  const std::string rootPath = rootWritten.empty() ? "." : rootWritten;
  const int fd = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  fs::path canonical = realPath(rootPath);
  if (canonical.empty())
    ::close(fd);
  else
    this->root = std::make_shared<const TextureRoot>(fd, std::move(canonical));
}

TextureResolver::~TextureResolver() = default;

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
    warnings << printableLine("qvl-render: warning: " + sourceName + ": " + nodeName +
                              ": texture \"" + written + "\" " + e.what() + "; drawn without it")
             << std::endl;
  }
  return resolved.emplace(written, std::move(usable)).first->second;
}

// The name of a usable texture; throws saying why it is not one.
std::string TextureResolver::check(const std::string& written) {
  if (!root)
    throw std::runtime_error("cannot be read (the texture folder \"" + rootWritten +
                             "\" cannot be opened)");
  const std::runtime_error outside("lies outside the texture folder \"" + rootWritten +
                                   "\" (see --texture-root)");
  const fs::path path = fs::path(written).is_absolute() ? fs::path(written) : baseFolder / written;
  if (!path.is_absolute())
    throw std::runtime_error("cannot be read (the input's folder cannot be resolved)");
  const auto below = root->below(path);
  if (!below)
    throw outside;
  std::optional<Opened> opened;
  try {
    opened.emplace(openBeneath(*root, *below));
  } catch (const std::system_error& e) {
    if (e.code().value() == EXDEV)
      throw outside;
    throw std::runtime_error("cannot be read (" + e.code().message() + ")");
  }
  const auto id = regularFileId(opened->file.get());
  if (!id)
    throw std::runtime_error("cannot be read (not a regular file)");
  const auto known = names.find(*id);
  if (known != names.end())
    return known->second;
  const std::string name = (root->canonical / opened->path).string();
  PngHeader header;
  try {
    header = PngImage::readHeader(opened->file.release(), name, kTextureLimits);
  } catch (const PngError& e) {
    throw std::runtime_error("cannot be read (" + std::string(e.what()) + ")");
  }
  const uint64_t pixels = uint64_t(header.width) * header.height;
  if (pixels > kTexturePixelsInAll - pixelsTaken)
    throw std::runtime_error("is not read: its " + std::to_string(header.width) + " x " +
                             std::to_string(header.height) +
                             " pixels would take the textures past " +
                             std::to_string(kTexturePixelsInAll) + " pixels in all");
  pixelsTaken += pixels;
  TextureFiles::instance().add(name, reopener(root, opened->path, *id, name));
  return names.emplace(*id, name).first->second;
}

} // namespace qvl::render
