// SPDX-License-Identifier: Apache-2.0
// qvl::LayoutProperty: the position of every node, a coordinate, and the bends of every edge, a
// list of coordinates ("viewLayout").
//
// An instance of qvl::AbstractProperty over the value traits of its kind, so
// that getNodeValue is the node container's get. Node default (0, 0, 0); edge default the empty
// list.
#ifndef QUORVEL_LAYOUTPROPERTY_H
#define QUORVEL_LAYOUTPROPERTY_H

#include "AbstractProperty.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<PointType, LineType, PropertyInterface>;

class QVL_CORE_API LayoutProperty
    : public AbstractProperty<PointType, LineType, PropertyInterface> {
public:
  // The type name of this kind, "layout".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name, reading the traits' defaults.
  explicit LayoutProperty(Graph* g, const std::string& name = "");
  ~LayoutProperty() override;

  // g's local property of this kind named name, created when absent, with this
  // property's defaults; null when g is null or the name holds another kind.
  // The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
