// SPDX-License-Identifier: Apache-2.0
// qvl::ColorProperty: a colour for every node and every edge ("viewColor", "viewBorderColor").
//
// An instance of qvl::AbstractProperty over the value traits of its kind, so
// that getNodeValue is the node container's get. Both defaults start as opaque black.
#ifndef QUORVEL_COLORPROPERTY_H
#define QUORVEL_COLORPROPERTY_H

#include "AbstractProperty.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<ColorType, ColorType, PropertyInterface>;

class QVL_CORE_API ColorProperty
    : public AbstractProperty<ColorType, ColorType, PropertyInterface> {
public:
  // The type name of this kind, "color".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name, reading the traits' defaults.
  explicit ColorProperty(Graph* g, const std::string& name = "");
  ~ColorProperty() override;

  // g's local property of this kind named name, created when absent, with this
  // property's defaults; null when g is null or the name holds another kind.
  // The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
