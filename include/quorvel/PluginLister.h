// SPDX-License-Identifier: Apache-2.0
// qvl::PluginLister: the registry of every plug-in the process has loaded.
//
// Modules call registerPlugin from their static initialisation; the registry
// keeps the factory and reads the plug-in's identity from one object it
// creates with a null context and keeps. Names are unique: a second factory
// under a known name is refused with a warning, and so is a factory that makes
// no object. The registry is never told
// about unloading: a host must not use a factory after unloading its module.
// Registration and look-up take a lock, so modules may load on any thread.
#ifndef QUORVEL_PLUGINLISTER_H
#define QUORVEL_PLUGINLISTER_H

#include "Export.h"
#include "Plugin.h"

#include <string>
#include <vector>

namespace qvl {

class QVL_CORE_API PluginLister {
public:
  // Keeps factory for later createPluginObject calls.
  static void registerPlugin(FactoryInterface* factory);
  // The names of the registered plug-ins, in registration order.
  static std::vector<std::string> availablePlugins();
  // Whether a plug-in of that name is registered.
  static bool pluginExists(const std::string& name);
  // The registry's own object of plug-in name, for reading its identity;
  // null when no such plug-in is registered.
  static const Plugin* pluginInformation(const std::string& name);
  // A new object of plug-in name built from context, owned by the caller;
  // null when no such plug-in is registered.
  static Plugin* getPluginObject(const std::string& name, PluginContext* context);
  // How many factories registerPlugin has been given, refused ones included.
  static unsigned int registrationCount();
};

} // namespace qvl

#endif
