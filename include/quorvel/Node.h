// SPDX-License-Identifier: Apache-2.0
// qvl::node: the handle of a graph node, one unsigned 32-bit id.
//
// The id UINT_MAX marks the invalid node; a default-constructed handle is
// invalid, and no value container ever stores a value under that id.
#ifndef QUORVEL_NODE_H
#define QUORVEL_NODE_H

#include "Export.h"

#include <climits>
#include <functional>

namespace qvl {

struct QVL_CORE_API node {
  unsigned int id;

  node() : id(UINT_MAX) {}
  explicit node(unsigned int j) : id(j) {}

  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const node n) const { return id == n.id; }
  bool operator!=(const node n) const { return id != n.id; }
  bool operator<(const node n) const { return id < n.id; }
};

} // namespace qvl

template <>
struct std::hash<qvl::node> {
  size_t operator()(const qvl::node n) const { return n.id; }
};

#endif
