// SPDX-License-Identifier: Apache-2.0
#include <quorvel/CoordVectorProperty.h>

namespace qvl {

// Compiles the property code for coordinate lists and for editing them point by point, and
// supplies the class's type name and its clonePrototype.
template class AbstractProperty<LineType, LineType, VectorPropertyInterface>;
// An explicit instantiation leaves out members inherited from a base class, so each template is
// named separately.
template class AbstractVectorProperty<LineType, PointType, VectorPropertyInterface>;

const std::string CoordVectorProperty::propertyTypename = "coords";

CoordVectorProperty::CoordVectorProperty(Graph* g, const std::string& name)
    : AbstractVectorProperty<LineType, PointType, VectorPropertyInterface>(g, name) {}

CoordVectorProperty::~CoordVectorProperty() = default;

PropertyInterface* CoordVectorProperty::clonePrototype(Graph* g, const std::string& name) const {
  return clonePrototypeAs<CoordVectorProperty>(g, name);
}

const std::string& CoordVectorProperty::getTypename() const {
  return propertyTypename;
}

} // namespace qvl
