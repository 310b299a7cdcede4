// SPDX-License-Identifier: Apache-2.0
#include <quorvel/SizeProperty.h>

namespace qvl {

// Compiles the property template for sizes here, and gives the concrete class its type name and a
// clone made as the same class.
template class AbstractProperty<SizeType, SizeType, PropertyInterface>;

const std::string SizeProperty::propertyTypename = "size";

SizeProperty::SizeProperty(Graph* g, const std::string& name)
    : AbstractProperty<SizeType, SizeType, PropertyInterface>(g, name) {}

SizeProperty::~SizeProperty() = default;

PropertyInterface* SizeProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<SizeProperty>(g, name);
}

const std::string& SizeProperty::getTypename() const {
  // Refers to a static, so the reference outlives this property.
  return propertyTypename;
}

} // namespace qvl
