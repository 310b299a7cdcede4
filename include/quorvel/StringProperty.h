// SPDX-License-Identifier: Apache-2.0
// qvl::StringProperty: a text for every node and every edge (the texture name "viewTexture").
//
// An instance of qvl::AbstractProperty over the value traits of its kind, so
// that getNodeValue is the node container's get. Both defaults start as the empty text.
#ifndef QUORVEL_STRINGPROPERTY_H
#define QUORVEL_STRINGPROPERTY_H

#include "AbstractProperty.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<StringType, StringType, PropertyInterface>;

class QVL_CORE_API StringProperty
    : public AbstractProperty<StringType, StringType, PropertyInterface> {
public:
  // The type name of this kind, "string".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name, reading the traits' defaults.
  explicit StringProperty(Graph* g, const std::string& name = "");
  ~StringProperty() override;

  // g's local property of this kind named name, created when absent, with this
  // property's defaults; null when g is null or the name holds another kind.
  // The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
