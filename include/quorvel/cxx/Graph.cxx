// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::Graph's typed property lookup; included by Graph.h
// only.

#include "../PropertyInterface.h"

namespace qvl {

template <typename T>
T* Graph::getLocalProperty(const std::string& name) {
  if (hasLocalProperty(name)) {
    PropertyInterface* property = findProperty(name);
    return property == nullptr ? nullptr : dynamic_cast<T*>(property);
  }
  T* property = new T(this, name);
  attachLocalProperty(name, property);
  return property;
}

template <typename T>
T* Graph::getProperty(const std::string& name) {
  if (hasProperty(name))
    return dynamic_cast<T*>(findProperty(name));
  return getLocalProperty<T>(name);
}

} // namespace qvl
