// SPDX-License-Identifier: Apache-2.0
#include <quorvel/StringProperty.h>

namespace qvl {

// Compiles the property template for strings here; cloning and the type name are answered per
// class.
template class AbstractProperty<StringType, StringType, PropertyInterface>;

// Static initialisers in other files may run before this one, so they must not rely on its text.
const std::string StringProperty::propertyTypename = "string";

StringProperty::StringProperty(Graph* g, const std::string& name)
    : AbstractProperty<StringType, StringType, PropertyInterface>(g, name) {}

StringProperty::~StringProperty() = default;

PropertyInterface* StringProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<StringProperty>(g, name);
}

const std::string& StringProperty::getTypename() const {
  return propertyTypename;
}

} // namespace qvl
