// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>
#include <quorvel/PluginLister.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>

namespace qvl {

namespace {

// Keeps the process-wide list of plug-ins by name. Registering makes one object without a context,
// reads the name from it and keeps it as the plug-in's information; later requests look the name
// up and have the factory make a fresh object for the given context. One mutex guards the list and
// the counter, and factories are called without it.
struct Registration {
  std::string name;
  // Not deleted here, and called again for each new object, so it must stay valid after
  // registration.
  FactoryInterface* factory;
  std::unique_ptr<Plugin> information;
};

struct Registry {
  std::mutex lock;
  std::vector<Registration> plugins;
  unsigned int registrations = 0;

  // The caller must hold the lock, and the result is good only until the next registration, which
  // may move the entries.
  Registration* find(const std::string& name) {
    auto position = std::find_if(plugins.begin(), plugins.end(),
                                 [&](const Registration& r) { return r.name == name; });
    return position == plugins.end() ? nullptr : &*position;
  }
};

// Built on first use, so that modules loaded during the host's own static
// initialisation find it, and never destroyed: the information objects belong
// to modules that may be gone by the time the process exits.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

} // namespace

void PluginLister::registerPlugin(FactoryInterface* factory) {
  assert(factory != nullptr && "a module registers a factory object");
  // Created outside the lock: the factory may itself ask the registry.
  std::unique_ptr<Plugin> information(factory->createPluginObject(nullptr));
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Counted before the checks, so ignored registrations count too.
  ++r.registrations;
  if (information == nullptr) {
    warning() << "qvl::PluginLister::registerPlugin(): a plug-in factory made no object to read "
                 "its name from; it is ignored"
              << std::endl;
    return;
  }
  std::string name = information->name();
  // The first plug-in of a name stays. The refused object is destroyed after the lock is released,
  // because it was declared before the guard.
  if (r.find(name) != nullptr) {
    warning() << "qvl::PluginLister::registerPlugin(): a plug-in named \"" << name
              << "\" is already registered; the new one is ignored" << std::endl;
    return;
  }
  r.plugins.push_back(Registration{std::move(name), factory, std::move(information)});
}

std::vector<std::string> PluginLister::availablePlugins() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::vector<std::string> names;
  for (const Registration& plugin : r.plugins)
    names.push_back(plugin.name);
  return names;
}

bool PluginLister::pluginExists(const std::string& name) {
  return pluginInformation(name) != nullptr;
}

const Plugin* PluginLister::pluginInformation(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Registration* plugin = r.find(name);
  // Remains valid after the lock is released: entries are not removed, and a growing vector moves
  // the owning pointer, not the object.
  return plugin == nullptr ? nullptr : plugin->information.get();
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) {
  FactoryInterface* factory = nullptr;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Registration* plugin = r.find(name);
    if (plugin == nullptr)
      return nullptr;
    factory = plugin->factory;
  }
  // Called after the lock is released, since the mutex is not recursive and the plug-in's
  // constructor may ask the registry.
  return factory->createPluginObject(context);
}

unsigned int PluginLister::registrationCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.registrations;
}

} // namespace qvl
