// SPDX-License-Identifier: Apache-2.0
// The render host's one parallel-for: a pool of helper threads that, with the
// caller, runs the tasks of one batch at a time, and inParts, which cuts a
// range into parts run on such a pool. A batch returns only when each of its
// tasks has returned; tasks must not throw. The tile drawers, which own
// OpenGL contexts, keep a pool of their own.
#ifndef QUORVEL_RENDER_WORKERPOOL_H
#define QUORVEL_RENDER_WORKERPOOL_H

#include "Cores.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvl::render {

// Runs the tasks of a batch on a fixed set of helper threads and the caller.
class WorkerPool {
public:
  explicit WorkerPool(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i)
      threads.emplace_back([this] { serve(); });
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads)
      thread.join();
  }

  // Calls task(i) for every i below count, spread over the threads; returns
  // when every call has returned. task must not throw.
  void run(std::size_t count, const std::function<void(std::size_t)>& task) {
    std::unique_lock lock(mutex);
    current = &task;
    taskCount = count;
    next = finished = 0;
    ++generation;
    wake.notify_all();
    work(lock);
    done.wait(lock, [this] { return finished == taskCount; });
    current = nullptr;
  }

private:
  void serve() {
    std::unique_lock lock(mutex);
    std::uint64_t seen = 0;
    for (;;) {
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping)
        return;
      seen = generation;
      work(lock);
    }
  }

  // Takes tasks of the current batch until none is left.
  void work(std::unique_lock<std::mutex>& lock) {
    while (current != nullptr && next < taskCount) {
      const std::size_t i = next++;
      const std::function<void(std::size_t)>& task = *current;
      lock.unlock();
      task(i);
      lock.lock();
      if (++finished == taskCount)
        done.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable wake, done;
  const std::function<void(std::size_t)>* current = nullptr;
  std::size_t taskCount = 0, next = 0, finished = 0;
  std::uint64_t generation = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
};

// How many parts inParts cuts count elements of per-element work into: one
// for each PART_SIZE of them, at most one for each core.
inline std::size_t partsFor(std::size_t count) {
  // Below this many elements per part, more threads cost more than they save.
  constexpr std::size_t PART_SIZE = 16384;
  return std::clamp<std::size_t>(count / PART_SIZE, 1, availableCores());
}

// Calls work(begin, end, part) for each part [begin, end) of [0, count) cut
// into parts nearly equal ones, part counting from 0; on parts - 1 helper
// threads and the caller when parts > 1. work must not throw.
template <typename Work>
void inParts(std::size_t count, std::size_t parts, const Work& work) {
  if (parts <= 1) {
    work(0, count, 0);
    return;
  }
  WorkerPool pool(static_cast<unsigned>(parts - 1));
  pool.run(parts,
           [&](std::size_t part) { work(count * part / parts, count * (part + 1) / parts, part); });
}

} // namespace qvl::render

#endif
