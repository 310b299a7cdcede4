// SPDX-License-Identifier: Apache-2.0
#include <quorvel/ColorProperty.h>

namespace qvl {

// Compiles the shared property code for colours, with ColorType as both value types, and adds the
// two things that tell the class apart at run time: its type name and clonePrototype, which passes
// its own class on.
template class AbstractProperty<ColorType, ColorType, PropertyInterface>;

const std::string ColorProperty::propertyTypename = "color";

ColorProperty::ColorProperty(Graph* g, const std::string& name)
    : AbstractProperty<ColorType, ColorType, PropertyInterface>(g, name) {}

ColorProperty::~ColorProperty() = default;

PropertyInterface* ColorProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<ColorProperty>(g, name);
}

const std::string& ColorProperty::getTypename() const {
  return propertyTypename;
}

} // namespace qvl
