// SPDX-License-Identifier: Apache-2.0
#include <quorvel/LayoutProperty.h>

namespace qvl {

// Compiles the shared property code for layouts, the one with two different value types here:
// PointType first and LineType second. The class adds its type name and a clonePrototype that
// passes its own class on.
template class AbstractProperty<PointType, LineType, PropertyInterface>;

const std::string LayoutProperty::propertyTypename = "layout";

LayoutProperty::LayoutProperty(Graph* g, const std::string& name)
    : AbstractProperty<PointType, LineType, PropertyInterface>(g, name) {}

LayoutProperty::~LayoutProperty() = default;

PropertyInterface* LayoutProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<LayoutProperty>(g, name);
}

const std::string& LayoutProperty::getTypename() const {
  return propertyTypename;
}

} // namespace qvl
