// SPDX-License-Identifier: Apache-2.0
// qvl::DoubleProperty: a number for every node and every edge (the border width "viewBorderWidth",
// the rotation "viewRotation").
//
// An instance of qvl::AbstractProperty over the value traits of its kind, so
// that getNodeValue is the node container's get. Both defaults start at 0.
#ifndef QUORVEL_DOUBLEPROPERTY_H
#define QUORVEL_DOUBLEPROPERTY_H

#include "AbstractProperty.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<DoubleType, DoubleType, PropertyInterface>;

class QVL_CORE_API DoubleProperty
    : public AbstractProperty<DoubleType, DoubleType, PropertyInterface> {
public:
  // The type name of this kind, "double".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name, reading the traits' defaults.
  explicit DoubleProperty(Graph* g, const std::string& name = "");
  ~DoubleProperty() override;

  // g's local property of this kind named name, created when absent, with this
  // property's defaults; null when g is null or the name holds another kind.
  // The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
