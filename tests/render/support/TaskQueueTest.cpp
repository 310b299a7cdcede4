// SPDX-License-Identifier: Apache-2.0
// The task queue runs every task while the caller goes on, begins them in
// order, on a task's exception drops what waits and rethrows it from wait()
// and from every later push, and ends only once its running task returns.
#include "TaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qvl::render::TaskQueue;

TEST(TaskQueueTest, RunsEveryTaskBeforeWaitReturns) {
  // Declared before the queue, so it outlives the tasks that hold it by reference.
  std::atomic<int> done{0};
  TaskQueue queue(4, 3);
  for (int i = 0; i < 200; ++i)
    queue.push([&] { done.fetch_add(1); });
  queue.wait();
  EXPECT_EQ(done.load(), 200);
  // wait() does not close the queue: it takes and runs further tasks afterwards.
  queue.push([&] { done.fetch_add(1); });
  queue.wait();
  EXPECT_EQ(done.load(), 201);
}

TEST(TaskQueueTest, OneThreadBeginsTheTasksInTheOrderPushed) {
  // No lock is needed, as a single thread appends and the vector is read only after wait().
  std::vector<int> order;
  TaskQueue queue(1, 2);
  for (int i = 0; i < 50; ++i)
    queue.push([&order, i] { order.push_back(i); });
  queue.wait();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(order[size_t(i)], i);
}

TEST(TaskQueueTest, AFailureDropsTheWaitingTasksAndIsRethrownFromThenOn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ranAfter{0};
  TaskQueue queue(1, 8);
  // The task blocks until all five others are pushed. Were it to throw earlier, one of those
  // pushes could rethrow its error outside the try block.
  queue.push([released] {
    released.wait();
    throw std::runtime_error("cannot write 3/1/2.png: disk full");
  });
  for (int i = 0; i < 5; ++i)
    queue.push([&] { ranAfter.fetch_add(1); });
  release.set_value();
  try {
    queue.wait();
    ADD_FAILURE() << "wait() returned after a task failed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot write 3/1/2.png: disk full");
  }
  EXPECT_THROW(queue.push([&] { ranAfter.fetch_add(1); }), std::runtime_error);
  // Rethrowing does not clear the error, so a second wait() throws too.
  EXPECT_THROW(queue.wait(), std::runtime_error);
  EXPECT_EQ(ranAfter.load(), 0) << "the tasks waiting behind the failure are dropped";
}

TEST(TaskQueueTest, EndingWaitsForTheRunningTask) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> runningEnded{false};
  std::thread releaser;
  {
    TaskQueue queue(1, 8);
    std::promise<void> began;
    queue.push([&, released] {
      began.set_value();
      released.wait();
      runningEnded = true;
    });
    // Makes sure that the task is running, not just waiting, when the scope ends.
    began.get_future().wait();
    // Another thread releases the task, since this one goes on into the queue's destructor;
    // releasing after the scope would leave the destructor and the task waiting for each other.
    releaser = std::thread([&] { release.set_value(); });
  }
  // Checked before the join, so that only the queue's end can have ensured that the task finished.
  EXPECT_TRUE(runningEnded.load()) << "the queue ended while its task ran";
  releaser.join();
}

} // namespace
