// SPDX-License-Identifier: Apache-2.0
// qvl::SizeProperty: the size of every node and every edge, three floats: width, height, depth
// ("viewSize").
//
// An instance of qvl::AbstractProperty over the value traits of its kind, so
// that getNodeValue is the node container's get. Both defaults start as (1, 1, 1).
#ifndef QUORVEL_SIZEPROPERTY_H
#define QUORVEL_SIZEPROPERTY_H

#include "AbstractProperty.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<SizeType, SizeType, PropertyInterface>;

class QVL_CORE_API SizeProperty : public AbstractProperty<SizeType, SizeType, PropertyInterface> {
public:
  // The type name of this kind, "size".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name, reading the traits' defaults.
  explicit SizeProperty(Graph* g, const std::string& name = "");
  ~SizeProperty() override;

  // g's local property of this kind named name, created when absent, with this
  // property's defaults; null when g is null or the name holds another kind.
  // The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
