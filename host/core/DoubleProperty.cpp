// SPDX-License-Identifier: Apache-2.0
#include <quorvel/DoubleProperty.h>

namespace qvl {

// Compiles the shared property code for doubles, with DoubleType as both value types. The class
// itself only names its type and passes itself to clonePrototypeAs, so a change in value handling
// belongs in the template.
template class AbstractProperty<DoubleType, DoubleType, PropertyInterface>;

const std::string DoubleProperty::propertyTypename = "double";

DoubleProperty::DoubleProperty(Graph* g, const std::string& name)
    : AbstractProperty<DoubleType, DoubleType, PropertyInterface>(g, name) {}

DoubleProperty::~DoubleProperty() = default;

PropertyInterface* DoubleProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<DoubleProperty>(g, name);
}

const std::string& DoubleProperty::getTypename() const {
  return propertyTypename;
}

} // namespace qvl
