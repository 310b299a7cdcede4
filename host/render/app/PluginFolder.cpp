// SPDX-License-Identifier: Apache-2.0
#include "PluginFolder.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qvl::render {

namespace {

namespace fs = std::filesystem;

// The installation prefix of the running executable, which lies in its bin/.
fs::path installPrefix() {
  std::error_code failure;
  // The link names the running binary itself, so /opt/q/bin/qvl-render gives /opt/q whatever the
  // current folder or PATH.
  const fs::path executable = fs::read_symlink("/proc/self/exe", failure);
  return failure ? fs::path() : executable.parent_path().parent_path();
}

std::string installedOr(const fs::path& relative, const char* buildTreeFolder) {
  std::error_code failure;
  const fs::path installed = installPrefix() / relative;
  // With the error code given, a folder that is missing or can't be examined counts as false
  // instead of throwing, and the build-time path is returned unchecked.
  if (fs::is_directory(installed, failure))
    return installed.string();
  return buildTreeFolder;
}

} // namespace

std::string defaultPluginFolder() {
  return installedOr(QVL_RENDER_INSTALLED_PLUGIN_DIR, QVL_RENDER_BUILD_PLUGIN_DIR);
}

std::string resourceFolder() {
  return installedOr(QVL_RENDER_INSTALLED_RESOURCE_DIR, QVL_RENDER_SOURCE_RESOURCE_DIR);
}

std::vector<std::string> loadPluginFolder(const std::string& folder) {
  std::error_code failure;
  std::vector<fs::path> modules;
  // A folder that can't be opened yields an empty range, so the loop is skipped and failure is
  // tested after it.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    // Only the last suffix counts: libx.so is taken, libx.so.1 is not.
    if (entry.is_regular_file() && entry.path().extension() == ".so")
      modules.push_back(entry.path());
  }
  if (failure)
    throw std::runtime_error("cannot read the plug-in folder " + folder + ": " + failure.message());
  // Directory order is unspecified; sorting makes the load order repeatable.
  std::sort(modules.begin(), modules.end());
  std::vector<std::string> failures;
  for (const fs::path& module : modules) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
      failures.push_back("cannot load " + module.string() + ": " + dlerror());
  }
  return failures;
}

} // namespace qvl::render
