// SPDX-License-Identifier: Apache-2.0
// Loading the plug-in modules of a folder, as the framework's hosts do.
#ifndef QUORVEL_RENDER_PLUGINFOLDER_H
#define QUORVEL_RENDER_PLUGINFOLDER_H

#include <string>
#include <vector>

namespace qvl::render {

// The folder to load when none is given: lib/quorvel/plugins beside the
// installed executable when it exists, else the build's plug-in folder.
std::string defaultPluginFolder();

// dlopens every module (".so" file) of folder, in name order; the modules
// stay loaded for the rest of the process. Returns one message per module
// that failed to load; throws std::runtime_error when the folder cannot be
// read.
std::vector<std::string> loadPluginFolder(const std::string& folder);

// The folder of the render host's own resources (the default graph's
// texture): share/quorvel/render beside the installed executable when it
// exists, else the source tree's.
std::string resourceFolder();

} // namespace qvl::render

#endif
