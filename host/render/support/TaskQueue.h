// SPDX-License-Identifier: Apache-2.0
// A bounded queue of tasks that a fixed set of threads runs while the caller
// goes on with its own work: a pipeline stage (the pyramid's tiles are
// encoded and written while the next ones are drawn), where WorkerPool runs
// one batch at a time with the caller.
//
// Invariants: at most `capacity` tasks wait to begin (push waits for room),
// so memory is bounded by them and the running ones; tasks begin in the order
// pushed. The first exception a task throws is kept: the tasks waiting then
// are dropped, and every later push (which queues nothing) or wait()
// rethrows it.
#ifndef QUORVEL_RENDER_TASKQUEUE_H
#define QUORVEL_RENDER_TASKQUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvl::render {

class TaskQueue {
public:
  // Starts threads (at least one) that run the tasks; at most capacity (at
  // least one) wait at a time.
  TaskQueue(unsigned threads, std::size_t capacity) : capacity(capacity > 0 ? capacity : 1) {
    for (unsigned i = 0; i < (threads > 0 ? threads : 1); ++i)
      workers.emplace_back([this] { serve(); });
  }
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;
  // Drops the waiting tasks, waits for the running ones and ends the threads;
  // a kept exception is dropped.
  ~TaskQueue() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
      waiting.clear();
    }
    wake.notify_all();
    for (std::thread& worker : workers)
      worker.join();
  }

  // Queues task, waiting while capacity tasks wait; rethrows a kept
  // exception instead.
  void push(std::function<void()> task) {
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return waiting.size() < capacity || failure; });
    rethrowFailure();
    waiting.push_back(std::move(task));
    wake.notify_one();
  }

  // Returns once every task pushed has returned; rethrows a kept exception.
  void wait() {
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return (waiting.empty() && running == 0) || failure; });
    rethrowFailure();
  }

private:
  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !waiting.empty(); });
      if (stopping)
        return;
      std::function<void()> task = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      room.notify_all();
      lock.unlock();
      std::exception_ptr thrown;
      try {
        task();
      } catch (...) {
        thrown = std::current_exception();
      }
      task = nullptr; // what it holds goes before wait() returns
      lock.lock();
      --running;
      if (thrown && !failure) {
        failure = thrown;
        waiting.clear();
      }
      room.notify_all();
    }
  }

  // With the lock held: throws the kept exception, if any.
  void rethrowFailure() const {
    if (failure)
      std::rethrow_exception(failure);
  }

  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable wake; // for the workers: a task or stop
  std::condition_variable room; // for push and wait: room, a task done, a failure
  std::deque<std::function<void()>> waiting;
  std::size_t running = 0;
  std::exception_ptr failure;
  bool stopping = false;
  std::vector<std::thread> workers;
};

} // namespace qvl::render

#endif
