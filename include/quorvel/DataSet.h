// SPDX-License-Identifier: Apache-2.0
// Type-erased value holders.
//
// qvl::DataMem is the base of every holder; a holder is deleted through its
// virtual destructor. qvl::TypedValueContainer<TYPE> holds one TYPE by value
// in its public member `value`.
#ifndef QUORVEL_DATASET_H
#define QUORVEL_DATASET_H

#include "Export.h"

namespace qvl {

struct QVL_CORE_API DataMem {
  DataMem() = default;
  virtual ~DataMem();
};

template <typename TYPE>
struct QVL_CORE_API TypedValueContainer : public DataMem {
  TYPE value;

  TypedValueContainer() : value() {}
  explicit TypedValueContainer(const TYPE& val) : value(val) {}
  ~TypedValueContainer() override = default;
};

} // namespace qvl

#endif
