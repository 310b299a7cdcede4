// SPDX-License-Identifier: Apache-2.0
// The memory pools on one thread, across plain threads and in nested OpenMP
// teams. Built on its own so that it can run under ThreadSanitizer.
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/memorypool.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using qvl::CoordList;
using qvl::CoordVectorProperty;
using qvl::Graph;
using qvl::Iterator;
using qvl::MemoryPool;
using qvl::MemoryPoolThreads;
using qvl::node;

constexpr unsigned int MAXNBTHREADS = MemoryPoolThreads::MAXNBTHREADS;

// A pooled class that nothing else uses, so that its lists start empty.
struct Pooled : MemoryPool<Pooled> {
  explicit Pooled(int tag) : tag(tag) {}
  int tag;
  char payload[36] = {};
};

// Takes every free slot off this thread's list, and puts them back at the end.
class EmptiedList {
public:
  EmptiedList() {
    while (Pooled::numberOfFreeSlots() > 0)
      taken.push_back(Pooled::operator new(sizeof(Pooled)));
  }
  ~EmptiedList() {
    for (void* slot : taken)
      Pooled::operator delete(slot);
  }

private:
  std::vector<void*> taken;
};

TEST(MemoryPoolTest, FirstAllocationTakesAChunkOfTwentyAndKeepsNineteen) {
  EmptiedList emptied;
  std::vector<Pooled*> live;
  live.push_back(new Pooled(0));
  EXPECT_EQ(Pooled::numberOfFreeSlots(), 19u);
  for (int i = 1; i < 20; ++i)
    live.push_back(new Pooled(i));
  EXPECT_EQ(Pooled::numberOfFreeSlots(), 0u);

  // The twentieth slot of the chunk first, then the others from the top down:
  // the twenty slots lie side by side.
  for (size_t i = 1; i < live.size(); ++i)
    EXPECT_EQ(reinterpret_cast<char*>(live[i - 1]) - reinterpret_cast<char*>(live[i]),
              static_cast<std::ptrdiff_t>(sizeof(Pooled)));

  Pooled* fromNextChunk = new Pooled(20);
  EXPECT_EQ(Pooled::numberOfFreeSlots(), 19u);
  live.push_back(fromNextChunk);
  for (Pooled* p : live)
    delete p;
  EXPECT_EQ(Pooled::numberOfFreeSlots(), 40u);
}

TEST(MemoryPoolTest, ListsAreLastInFirstOut) {
  Pooled* a = new Pooled(1);
  Pooled* b = new Pooled(2);
  delete a;
  delete b;
  Pooled* c = new Pooled(3);
  Pooled* d = new Pooled(4);
  EXPECT_EQ(c, b);
  EXPECT_EQ(d, a);
  delete c;
  delete d;
}

TEST(MemoryPoolTest, ASlotGoesToTheListOfTheReleasingThread) {
  Pooled* p = new Pooled(1);
  const size_t mainFree = Pooled::numberOfFreeSlots();
  size_t otherBefore = 0, otherAfter = 0;
  std::thread([&] {
    otherBefore = Pooled::numberOfFreeSlots();
    delete p;
    otherAfter = Pooled::numberOfFreeSlots();
  }).join();
  EXPECT_EQ(otherAfter, otherBefore + 1);
  EXPECT_EQ(Pooled::numberOfFreeSlots(), mainFree);
}

TEST(MemoryPoolThreadsTest, AnEndedThreadsNumberAndFreeSlotsPassToTheNextThread) {
  const unsigned int mainNumber = MemoryPoolThreads::number();
  unsigned int first = MAXNBTHREADS, second = MAXNBTHREADS;
  size_t leftBehind = 0, inherited = 0;
  std::thread([&] {
    first = MemoryPoolThreads::number();
    delete new Pooled(1);
    leftBehind = Pooled::numberOfFreeSlots();
  }).join();
  std::thread([&] {
    second = MemoryPoolThreads::number();
    inherited = Pooled::numberOfFreeSlots();
  }).join();
  EXPECT_NE(first, mainNumber);
  EXPECT_EQ(second, first);
  EXPECT_GT(leftBehind, 0u);
  EXPECT_EQ(inherited, leftBehind);
}

TEST(MemoryPoolThreadsTest, ThreadsBeyondTheLimitShareOneLockedList) {
  const unsigned int extra = 4;
  const unsigned int count = MAXNBTHREADS + extra;
  std::latch allHoldNumbers(count);
  std::latch counted(1);
  std::vector<unsigned int> numbers(count);
  std::vector<std::thread> threads;
  for (unsigned int t = 0; t < count; ++t)
    threads.emplace_back([&, t] {
      numbers[t] = MemoryPoolThreads::number();
      std::vector<Pooled*> mine;
      for (int i = 0; i < 30; ++i)
        mine.push_back(new Pooled(int(t)));
      allHoldNumbers.count_down();
      counted.wait();
      for (Pooled* p : mine) {
        EXPECT_EQ(p->tag, int(t));
        delete p;
      }
    });
  allHoldNumbers.wait();
  EXPECT_EQ(MemoryPoolThreads::numberOfHeldNumbers(), MAXNBTHREADS);
  counted.count_down();
  for (std::thread& thread : threads)
    thread.join();

  std::set<unsigned int> distinct;
  unsigned int sharing = 0;
  for (unsigned int number : numbers) {
    if (number == MAXNBTHREADS)
      ++sharing;
    else
      EXPECT_TRUE(distinct.insert(number).second) << "number " << number << " given twice";
  }
  // The main thread may hold one number itself.
  EXPECT_GE(sharing, extra);
  EXPECT_LE(sharing, extra + 1);
}

// A graph of NODES nodes and its coordinate-list property, walked by queries
// for the default from many threads at once.
class ConcurrentQueryTest : public ::testing::Test {
protected:
  static constexpr unsigned int NODES = 30;

  ConcurrentQueryTest() : graph(qvl::newGraph()) {
    for (unsigned int i = 0; i < NODES; ++i)
      graph->addNode();
    property = graph->getLocalProperty<CoordVectorProperty>("viewCoords");
    property->setNodeValue(node(3), {qvl::Coord(1, 1, 1)});
  }

  // A walk of every node that reads the default (all but node 3).
  Iterator<node>* query() const { return property->getNodesEqualTo(CoordList()); }

  static unsigned int walk(Iterator<node>* it) {
    unsigned int count = 0;
    for (; it->hasNext(); it->next())
      ++count;
    return count;
  }

  std::unique_ptr<Graph> graph;
  CoordVectorProperty* property;
};

TEST_F(ConcurrentQueryTest, PlainThreadsKeepTheirIteratorsApart) {
  const unsigned int threadCount = 24;
  const unsigned int rounds = 60;
  const unsigned int batch = 25;
  std::mutex handOverLock;
  std::vector<Iterator<node>*> handedOver;
  std::atomic<unsigned int> wrongWalks{0};
  std::vector<std::thread> threads;
  for (unsigned int t = 0; t < threadCount; ++t)
    threads.emplace_back([&] {
      for (unsigned int round = 0; round < rounds; ++round) {
        // More live iterators than a chunk holds, walked only once all exist:
        // two of them in one slot would spoil each other's walk.
        std::vector<Iterator<node>*> live;
        for (unsigned int i = 0; i < batch; ++i)
          live.push_back(query());
        for (Iterator<node>* it : live)
          if (walk(it) != NODES - 1)
            ++wrongWalks;
        std::vector<Iterator<node>*> foreign;
        {
          std::lock_guard<std::mutex> lock(handOverLock);
          foreign.swap(handedOver);
          handedOver.assign(live.begin() + batch / 2, live.end());
        }
        live.resize(batch / 2);
        for (Iterator<node>* it : live)
          delete it;
        // Released here, allocated elsewhere.
        for (Iterator<node>* it : foreign)
          delete it;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  for (Iterator<node>* it : handedOver)
    delete it;
  EXPECT_EQ(wrongWalks.load(), 0u);
}

TEST_F(ConcurrentQueryTest, NestedOpenMPTeamsKeepTheirIteratorsApart) {
  constexpr int OUTER = 4;
  constexpr int INNER = 4;
  constexpr int TOTAL = OUTER * INNER;
  omp_set_dynamic(0);
  omp_set_max_active_levels(2);

  std::vector<int> ompNumbers(TOTAL, -1);
  std::vector<unsigned int> poolNumbers(TOTAL, MAXNBTHREADS);
  std::vector<unsigned int> wrongWalks(TOTAL, 0);
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  std::atomic<bool> teamsTooSmall{false};

#pragma omp parallel num_threads(OUTER)
  {
    const int outer = omp_get_thread_num();
    if (omp_get_num_threads() != OUTER)
      teamsTooSmall = true;
#pragma omp parallel num_threads(INNER)
    {
      if (omp_get_num_threads() != INNER)
        teamsTooSmall = true;
      const int slot = outer * INNER + omp_get_thread_num();
      ompNumbers[slot] = omp_get_thread_num();
      poolNumbers[slot] = MemoryPoolThreads::number();
      // Every thread of every team alive at once, so that the numbers seen
      // belong to threads that run at the same time.
      arrived.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived.load() < TOTAL && !teamsTooSmall &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      for (int round = 0; round < 200; ++round) {
        std::vector<Iterator<node>*> live;
        for (int i = 0; i < 22; ++i)
          live.push_back(query());
        for (Iterator<node>* it : live) {
          if (walk(it) != NODES - 1)
            ++wrongWalks[slot];
          delete it;
        }
      }
      // Publishes this thread's results to the thread that reads them after
      // the region.
      finished.fetch_add(1, std::memory_order_release);
    }
  }
  ASSERT_EQ(finished.load(std::memory_order_acquire), TOTAL);
  ASSERT_FALSE(teamsTooSmall) << "the OpenMP runtime gave smaller teams than asked";
  ASSERT_EQ(arrived.load(), TOTAL);

  // Every inner team has its own thread number 0: lists indexed by it would
  // be shared. The pool's numbers are all distinct.
  int zeros = 0;
  for (int number : ompNumbers)
    zeros += number == 0;
  EXPECT_EQ(zeros, OUTER);
  EXPECT_EQ(std::set<unsigned int>(poolNumbers.begin(), poolNumbers.end()).size(),
            static_cast<size_t>(TOTAL));
  for (int slot = 0; slot < TOTAL; ++slot)
    EXPECT_EQ(wrongWalks[slot], 0u) << "thread " << slot;
}

} // namespace
