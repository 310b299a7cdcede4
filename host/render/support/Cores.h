// SPDX-License-Identifier: Apache-2.0
// How many cores this process may run on: its CPU affinity (as taskset or a
// container's limit sets it), else the machine's count; at least 1.
#ifndef QUORVEL_RENDER_CORES_H
#define QUORVEL_RENDER_CORES_H

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qvl::render {

inline unsigned availableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace qvl::render

#endif
