// SPDX-License-Identifier: Apache-2.0
// qvl::edge: the handle of a graph edge, one unsigned 32-bit id.
//
// The id UINT_MAX marks the invalid edge; a default-constructed handle is
// invalid, and no value container ever stores a value under that id.
#ifndef QUORVEL_EDGE_H
#define QUORVEL_EDGE_H

#include "Export.h"

#include <climits>
#include <functional>

namespace qvl {

struct QVL_CORE_API edge {
  unsigned int id;

  edge() : id(UINT_MAX) {}
  explicit edge(unsigned int j) : id(j) {}

  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const edge e) const { return id == e.id; }
  bool operator!=(const edge e) const { return id != e.id; }
  bool operator<(const edge e) const { return id < e.id; }
};

} // namespace qvl

template <>
struct std::hash<qvl::edge> {
  size_t operator()(const qvl::edge e) const { return e.id; }
};

#endif
