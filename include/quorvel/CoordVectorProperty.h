// SPDX-License-Identifier: Apache-2.0
// qvl::CoordVectorProperty: the graph property whose value for every node and
// every edge is a list of coordinates (qvl::CoordList); the polygon glyph
// reads node outlines from the one named "viewCoords".
//
// Both defaults start as the empty list. Lists compare elementwise with the
// tolerance of qvl::Coord. The class adds no data to the template; its virtual
// tables, and those of its template bases, live in the core library.
#ifndef QUORVEL_COORDVECTORPROPERTY_H
#define QUORVEL_COORDVECTORPROPERTY_H

#include "AbstractProperty.h"
#include "Coord.h"
#include "Export.h"
#include "PropertyTypes.h"

#include <string>

namespace qvl {

extern template class AbstractProperty<LineType, LineType, VectorPropertyInterface>;
extern template class AbstractVectorProperty<LineType, PointType, VectorPropertyInterface>;

class QVL_CORE_API CoordVectorProperty
    : public AbstractVectorProperty<LineType, PointType, VectorPropertyInterface> {
public:
  // The type name of this kind, "coords".
  static const std::string propertyTypename;

  // A property of graph g (may be null) named name; every element reads ().
  explicit CoordVectorProperty(Graph* g, const std::string& name = "");
  ~CoordVectorProperty() override;

  // g's local coordinate-list property named name, created when absent, with
  // this property's defaults; null when g is null or the name holds another
  // kind. The graph owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& name) const override;
  // propertyTypename.
  const std::string& getTypename() const override;
};

} // namespace qvl

#endif
