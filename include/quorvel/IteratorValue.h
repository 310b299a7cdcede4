// SPDX-License-Identifier: Apache-2.0
// qvl::IteratorValue: an iterator over element ids that can also hand out the
// value each id holds.
//
// Made by a container's value search and deleted by the caller through the
// virtual destructor. It walks the container's own storage and must not
// outlive a write to that container.
#ifndef QUORVEL_ITERATORVALUE_H
#define QUORVEL_ITERATORVALUE_H

#include "DataSet.h"
#include "Export.h"
#include "Iterator.h"

namespace qvl {

struct QVL_CORE_API IteratorValue : public Iterator<unsigned int> {
  // Stores the current id's value into holder, which must be the
  // TypedValueContainer of the container's value kind; then as next().
  virtual unsigned int nextValue(DataMem& holder) = 0;
};

} // namespace qvl

#endif
