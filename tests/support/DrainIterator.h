// SPDX-License-Identifier: Apache-2.0
// drain: the ids an element iterator yields, in order; deletes the iterator.
#ifndef QUORVEL_TESTS_DRAINITERATOR_H
#define QUORVEL_TESTS_DRAINITERATOR_H

#include <quorvel/Iterator.h>

#include <vector>

template <typename ELT>
std::vector<unsigned int> drain(qvl::Iterator<ELT>* it) {
  std::vector<unsigned int> ids;
  while (it->hasNext())
    ids.push_back(it->next().id);
  delete it;
  return ids;
}

#endif
