// SPDX-License-Identifier: Apache-2.0
#include "FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

// fontconfig's process-wide caches are freed once, at exit, as other users
// of fontconfig in the process (cairo) may still hold on to them now.
void finishAtExit() {
  [[maybe_unused]] static const int finiAtExit = std::atexit(FcFini);
}

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// The file fontconfig's config matches to family in style (empty: any).
std::string matchedFile(FcConfig* config, const std::string& family, const std::string& style) {
  Pattern asked(FcPatternCreate());
  if (!asked ||
      !FcPatternAddString(asked.get(), FC_FAMILY,
                          reinterpret_cast<const FcChar8*>(family.c_str())) ||
      (!style.empty() && !FcPatternAddString(asked.get(), FC_STYLE,
                                             reinterpret_cast<const FcChar8*>(style.c_str()))) ||
      !FcConfigSubstitute(config, asked.get(), FcMatchPattern))
    return {};
  FcDefaultSubstitute(asked.get());
  FcResult result = FcResultNoMatch;
  const Pattern found(FcFontMatch(config, asked.get(), &result));
  FcChar8* path = nullptr;
  if (found && FcPatternGetString(found.get(), FC_FILE, 0, &path) == FcResultMatch)
    return reinterpret_cast<const char*>(path);
  return {};
}

std::runtime_error fontFault(const std::string& path, const std::string& why) {
  return std::runtime_error(path + ": cannot be read as a font (" + why + ")");
}

constexpr std::uint32_t tag(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t TRUETYPE_VERSION = 0x00010000;
// A collection names at most this many fonts: each one's tables are looked
// at to find where the file's font data ends.
constexpr std::uint32_t MAX_COLLECTION_FONTS = 4096;

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return std::uint32_t(std::uint8_t(bytes[at + k])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::uint32_t bigEndian16(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 8 | std::uint8_t(bytes[at + 1]);
}

// Reads size bytes of fd at offset into; returns how many there were (fewer
// where the file ends). Throws on a read error.
std::size_t readAt(int fd, char* into, std::size_t size, std::uint64_t offset,
                   const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, into + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw fontFault(path, std::strerror(errno));
    if (got == 0)
      break;
    done += std::size_t(got);
  }
  return done;
}

// The descriptor of an opened font file, closed on every path.
class FontDescriptor {
public:
  // Opens path for reading without waiting for a FIFO's writer.
  explicit FontDescriptor(const std::string& path)
      : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd < 0)
      throw fontFault(path, std::strerror(errno));
  }
  ~FontDescriptor() { ::close(fd); }
  FontDescriptor(const FontDescriptor&) = delete;
  FontDescriptor& operator=(const FontDescriptor&) = delete;

  int get() const { return fd; }

private:
  int fd;
};

// What a font file's own headers say of its length, read from its first
// bytes and table directories without reading its tables.
class FontExtent {
public:
  FontExtent(int fd, std::uint64_t fileSize, const std::string& path)
      : fd(fd), fileSize(fileSize), path(path) {}

  // The byte at which the file's font data ends. Throws on a file that is
  // not a font or is cut short of its directories.
  std::uint64_t end() const {
    if (fileSize == 0)
      throw fontFault(path, "an empty file");
    if (fileSize < 4)
      throw fontFault(path, "not a font");
    const std::uint32_t signature = bigEndian32(bytesAt(0, 4), 0);
    if (signature == tag("wOFF") || signature == tag("wOF2"))
      return woffEnd();
    if (signature == tag("ttcf"))
      return collectionEnd();
    if (signature == TRUETYPE_VERSION || signature == tag("true") || signature == tag("OTTO"))
      return sfntEnd(0);
    throw fontFault(path, "not a font: neither TrueType, OpenType nor WOFF");
  }

private:
  // size bytes at offset; throws "truncated" when the file ends before.
  std::string bytesAt(std::uint64_t offset, std::size_t size) const {
    std::string bytes(size, '\0');
    if (offset > fileSize || size > fileSize - offset ||
        readAt(fd, bytes.data(), size, offset, path) != size)
      throw fontFault(path, "truncated: the file ends at byte " + std::to_string(fileSize) +
                                ", inside its headers");
    return bytes;
  }

  // The end of the tables an offset table at offset lists (an sfnt font).
  std::uint64_t sfntEnd(std::uint64_t offset) const {
    const std::uint32_t tables = bigEndian16(bytesAt(offset, 12), 4);
    if (tables == 0)
      throw fontFault(path, "not a font: it has no tables");
    const std::string directory = bytesAt(offset + 12, std::size_t(tables) * 16);
    std::uint64_t end = offset + 12 + directory.size();
    for (std::size_t entry = 0; entry < directory.size(); entry += 16)
      end = std::max(end, std::uint64_t(bigEndian32(directory, entry + 8)) +
                              bigEndian32(directory, entry + 12));
    return end;
  }

  // The end of the last table of any font of a collection.
  std::uint64_t collectionEnd() const {
    const std::uint32_t fonts = bigEndian32(bytesAt(0, 12), 8);
    if (fonts == 0 || fonts > MAX_COLLECTION_FONTS)
      throw fontFault(path, "not a font: a collection of " + std::to_string(fonts) + " fonts");
    const std::string offsets = bytesAt(12, std::size_t(fonts) * 4);
    std::uint64_t end = 12 + offsets.size();
    for (std::size_t font = 0; font < offsets.size(); font += 4)
      end = std::max(end, sfntEnd(bigEndian32(offsets, font)));
    return end;
  }

  // The length a WOFF or WOFF2 header gives its file; the font it decodes
  // to is held to MAX_FONT_FILE_BYTES too.
  std::uint64_t woffEnd() const {
    const std::string header = bytesAt(0, 20);
    if (bigEndian32(header, 16) > MAX_FONT_FILE_BYTES)
      throw fontFault(path, "larger than the " + std::to_string(MAX_FONT_FILE_BYTES >> 20) +
                                " MiB a font is read to, once decoded");
    return bigEndian32(header, 8);
  }

  int fd;
  std::uint64_t fileSize;
  const std::string& path;
};

// The first size bytes of fd, which has at least that many.
std::string readFontData(int fd, std::size_t size, std::uint64_t fileSize,
                         const std::string& path) {
  std::string data(size, '\0');
  if (readAt(fd, data.data(), size, 0, path) != size)
    throw fontFault(path, "truncated: the file ends at byte " + std::to_string(fileSize) +
                              ", before its tables do");
  return data;
}

} // namespace

std::string readFontFile(const std::string& path) {
  const FontDescriptor file(path);
  struct stat status;
  if (::fstat(file.get(), &status) != 0)
    throw fontFault(path, std::strerror(errno));
  if (S_ISDIR(status.st_mode))
    throw fontFault(path, "a folder");
  if (!S_ISREG(status.st_mode))
    throw fontFault(path, "not a regular file");
  const std::uint64_t fileSize = std::uint64_t(status.st_size);
  const std::uint64_t end = FontExtent(file.get(), fileSize, path).end();
  if (end > MAX_FONT_FILE_BYTES)
    throw fontFault(path, "larger than the " + std::to_string(MAX_FONT_FILE_BYTES >> 20) +
                              " MiB a font is read to");
  if (end > fileSize)
    throw fontFault(path, "truncated: its tables end at byte " + std::to_string(end) +
                              ", the file at byte " + std::to_string(fileSize));
  return readFontData(file.get(), std::size_t(end), fileSize, path);
}

std::string fontFileOfName(const std::string& name) {
  finishAtExit();
  static std::mutex mutex;
  static std::map<std::string, std::string> matched;
  static Config config;
  const std::lock_guard lock(mutex);
  if (const auto known = matched.find(name); known != matched.end())
    return known->second;
  if (!config)
    config.reset(FcInitLoadConfigAndFonts());
  std::string file;
  if (config && !name.empty()) {
    // "Family-Style", as Graphviz names PostScript fonts; a name without a
    // dash is a family.
    const std::size_t dash = name.find('-');
    const std::string family = name.substr(0, dash);
    const std::string style = dash == std::string::npos ? "" : name.substr(dash + 1);
    file = matchedFile(config.get(), family, style);
    // No family has this name: fontconfig's fallback for any unknown one.
    if (file == matchedFile(config.get(), "qvl-render no such family", style))
      file.clear();
  }
  return matched.emplace(name, file).first->second;
}

std::string defaultFontFile() {
  finishAtExit();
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
