// SPDX-License-Identifier: Apache-2.0
// Plug-ins, their factories and the context a factory is given.
//
// A plug-in module registers one FactoryInterface per plug-in with the
// PluginLister while it loads. The host creates plug-in objects through the
// factory and owns each one it gets; it deletes them through Plugin's virtual
// destructor.
#ifndef QUORVEL_PLUGIN_H
#define QUORVEL_PLUGIN_H

#include "Export.h"

#include <string>

namespace qvl {

// Whatever a plug-in needs from its host at creation; subclasses per kind.
struct QVL_CORE_API PluginContext {
  virtual ~PluginContext();
};

class QVL_CORE_API Plugin {
public:
  virtual ~Plugin();
  // The identity the host lists: an icon resource path, the category ("Node
  // shape", ...), the name the registry knows the plug-in by, its group
  // within the category, its author, its date and a short description.
  virtual std::string icon() const = 0;
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  // The plug-in's own version, "major.minor".
  virtual std::string release() const = 0;
  // The framework version the plug-in was built for, "major.minor.patch".
  virtual std::string quorvelRelease() const = 0;
  // The first and the second dot-separated piece of release() and of
  // quorvelRelease(), as text; "0" for a piece that is empty or absent.
  virtual std::string major() const;
  virtual std::string minor() const;
  virtual std::string quorvelMajor() const;
  virtual std::string quorvelMinor() const;
  // A number identifying the plug-in within its category; 0 by default.
  virtual int id() const;
  // "C++" by default.
  virtual std::string programmingLanguage() const;
};

// Makes plug-in objects of one kind. The factory lives as long as its module
// stays loaded.
class QVL_CORE_API FactoryInterface {
public:
  // A new plug-in object built from context (which may be null); the caller
  // owns it.
  virtual Plugin* createPluginObject(PluginContext* context) = 0;

protected:
  ~FactoryInterface() = default;
};

} // namespace qvl

#endif
