// SPDX-License-Identifier: Apache-2.0
// qvl-demo: loads every plug-in module of a folder with dlopen, as a host
// does, and prints the identity of every glyph the plug-in registry then
// holds.
//
// Usage: qvl-demo [PLUGIN_FOLDER]; the default is the build's plug-in folder.
// Exits with 1 when the folder cannot be read, a module fails to load, or no
// glyph is registered.
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The module files of folder (names ending in ".so"), in name order; empty
// and an error message in error when the folder cannot be read.
std::vector<fs::path> moduleFiles(const fs::path& folder, std::string& error) {
  std::vector<fs::path> modules;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    if (entry.is_regular_file() && entry.path().extension() == ".so")
      modules.push_back(entry.path());
  }
  if (failure)
    error = failure.message();
  std::sort(modules.begin(), modules.end());
  return modules;
}

// Loads every module and returns how many loaded; they stay loaded for the
// rest of the process.
size_t loadModules(const std::vector<fs::path>& modules) {
  size_t loaded = 0;
  for (const fs::path& module : modules) {
    if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr) {
      ++loaded;
      continue;
    }
    std::cerr << "qvl-demo: cannot load " << module.string() << ": " << dlerror() << '\n';
  }
  return loaded;
}

void printGlyph(const qvl::Glyph& glyph) {
  std::cout << glyph.name() << '\n'
            << "  id:                   " << glyph.id() << '\n'
            << "  category:             " << glyph.category() << '\n'
            << "  group:                " << glyph.group() << '\n'
            << "  author:               " << glyph.author() << '\n'
            << "  date:                 " << glyph.date() << '\n'
            << "  info:                 " << glyph.info() << '\n'
            << "  release:              " << glyph.release() << " (major " << glyph.major()
            << ", minor " << glyph.minor() << ")\n"
            << "  quorvel release:      " << glyph.quorvelRelease() << " (major "
            << glyph.quorvelMajor() << ", minor " << glyph.quorvelMinor() << ")\n"
            << "  programming language: " << glyph.programmingLanguage() << '\n'
            << "  icon:                 " << glyph.icon() << '\n';
}

// Prints every registered glyph; returns how many there were.
unsigned int printGlyphs() {
  unsigned int glyphs = 0;
  for (const std::string& name : qvl::PluginLister::availablePlugins()) {
    const auto* glyph = dynamic_cast<const qvl::Glyph*>(qvl::PluginLister::pluginInformation(name));
    if (glyph == nullptr)
      continue;
    printGlyph(*glyph);
    ++glyphs;
  }
  return glyphs;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 2 ||
      (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::cerr << "Usage: qvl-demo [PLUGIN_FOLDER]\n"
              << "Loads every module of PLUGIN_FOLDER (default " << QVL_DEMO_PLUGIN_DIR
              << ") and prints the glyphs they register.\n";
    return argc > 2 ? 2 : 0;
  }
  const fs::path folder = argc == 2 ? argv[1] : QVL_DEMO_PLUGIN_DIR;
  std::string error;
  const std::vector<fs::path> modules = moduleFiles(folder, error);
  if (!error.empty()) {
    std::cerr << "qvl-demo: cannot read " << folder.string() << ": " << error << '\n';
    return 1;
  }
  const size_t loaded = loadModules(modules);
  std::cout << "Loaded " << loaded << " of " << modules.size() << " module(s) from "
            << folder.string() << "\n\n";
  const unsigned int glyphs = printGlyphs();
  if (glyphs == 0)
    std::cerr << "qvl-demo: no glyph is registered\n";
  return loaded == modules.size() && glyphs > 0 ? 0 : 1;
}
