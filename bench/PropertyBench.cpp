// SPDX-License-Identifier: Apache-2.0
// The coordinate-list property beside its baselines: a default change over
// graphs of 10^3 to 10^6 nodes against the same pass over a plain std::vector
// (linear, as the complexity report shows), the equal-value query on the own
// graph (the container's search) against the walk of the same nodes, and the
// pooled allocation of the walking iterator against plain new and delete of
// the same storage and object. Labels name each benchmark's baseline and target (time
// ratio, lower is better).
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/Graph.h>
#include <quorvel/GraphIterator.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::CoordVectorProperty;
using qvl::Graph;
using qvl::Iterator;
using qvl::node;

const CoordList FIRST_DEFAULT = {Coord(0, 0, 0), Coord(1, 0, 0), Coord(0, 1, 0)};
const CoordList SECOND_DEFAULT = {Coord(0, 0, 0), Coord(2, 0, 0), Coord(0, 2, 0)};
const CoordList HELD = {Coord(5, 5, 5)};

std::unique_ptr<Graph> graphOf(unsigned int nodes) {
  std::unique_ptr<Graph> graph(qvl::newGraph());
  for (unsigned int i = 0; i < nodes; ++i)
    graph->addNode();
  return graph;
}

// One node in 100 holds a value of its own.
constexpr unsigned int HELD_EVERY = 100;

// Plain-vector baseline of a default change: one pass that compares every
// element with the old and the new default and rewrites the ones that must
// keep what they read.
void BM_VectorDefaultChange(benchmark::State& state) {
  const auto nodes = static_cast<size_t>(state.range(0));
  std::vector<const CoordList*> values(nodes, &FIRST_DEFAULT);
  for (size_t i = 0; i < nodes; i += HELD_EVERY)
    values[i] = new CoordList(HELD);
  const CoordList* current = &FIRST_DEFAULT;
  std::vector<size_t> keepOld, dropNew;
  for (auto _ : state) {
    const CoordList* next = current == &FIRST_DEFAULT ? &SECOND_DEFAULT : &FIRST_DEFAULT;
    keepOld.clear();
    dropNew.clear();
    for (size_t i = 0; i < nodes; ++i) {
      if (*values[i] == *current)
        keepOld.push_back(i);
      else if (*values[i] == *next)
        dropNew.push_back(i);
    }
    for (size_t i : keepOld)
      values[i] = new CoordList(*current);
    for (size_t i : dropNew) {
      delete values[i];
      values[i] = next;
    }
    current = next;
    benchmark::DoNotOptimize(values.data());
  }
  for (const CoordList* value : values)
    if (value != &FIRST_DEFAULT && value != &SECOND_DEFAULT)
      delete value;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VectorDefaultChange)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN);

// Each iteration swaps the default between two lists: every node that read
// the old one keeps it as its own value, every node holding the new one loses
// it, so the passes alternate between the two and both are linear.
void BM_SetNodeDefaultValue(benchmark::State& state) {
  const auto nodes = static_cast<unsigned int>(state.range(0));
  std::unique_ptr<Graph> graph = graphOf(nodes);
  CoordVectorProperty* property = graph->getLocalProperty<CoordVectorProperty>("viewCoords");
  property->setAllNodeValue(FIRST_DEFAULT);
  for (unsigned int i = 0; i < nodes; i += HELD_EVERY)
    property->setNodeValue(node(i), HELD);
  bool first = true;
  for (auto _ : state) {
    property->setNodeDefaultValue(first ? SECOND_DEFAULT : FIRST_DEFAULT);
    first = !first;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.SetLabel("baseline=BM_VectorDefaultChange");
}
BENCHMARK(BM_SetNodeDefaultValue)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN);

// A graph whose every hundredth node holds HELD, and a sub-graph of all its
// nodes, so that the same nodes can be searched or walked.
struct EqualToFixture {
  explicit EqualToFixture(unsigned int nodes) : graph(graphOf(nodes)) {
    property = graph->getLocalProperty<CoordVectorProperty>("viewCoords");
    for (unsigned int i = 0; i < nodes; i += HELD_EVERY)
      property->setNodeValue(node(i), HELD);
    everyNode = graph->addSubGraph();
    for (node n : graph->nodeList())
      everyNode->addNode(n);
  }

  static unsigned int drain(Iterator<node>* it) {
    unsigned int count = 0;
    while (it->hasNext()) {
      benchmark::DoNotOptimize(it->next());
      ++count;
    }
    delete it;
    return count;
  }

  std::unique_ptr<Graph> graph;
  CoordVectorProperty* property;
  Graph* everyNode;
};

void BM_NodesEqualToWalk(benchmark::State& state) {
  EqualToFixture fixture(static_cast<unsigned int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        fixture.drain(fixture.property->getNodesEqualTo(HELD, fixture.everyNode)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodesEqualToWalk)->Arg(100000);

void BM_NodesEqualToSearch(benchmark::State& state) {
  EqualToFixture fixture(static_cast<unsigned int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(fixture.drain(fixture.property->getNodesEqualTo(HELD)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("baseline=BM_NodesEqualToWalk target=0.2");
}
BENCHMARK(BM_NodesEqualToSearch)->Arg(100000);

using NodeWalk = qvl::SGraphNodeIterator<CoordList>;

// Allocation and release of a batch of walking iterators' storage: from the
// general allocator, then from the pool. A batch of 32 crosses a chunk.
constexpr int BATCH = 32;

void BM_NewDeleteIteratorAllocation(benchmark::State& state) {
  void* slots[BATCH];
  for (auto _ : state) {
    for (void*& slot : slots)
      slot = ::operator new(sizeof(NodeWalk));
    benchmark::DoNotOptimize(slots);
    for (void* slot : slots)
      ::operator delete(slot);
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_NewDeleteIteratorAllocation);

void BM_PooledIteratorAllocation(benchmark::State& state) {
  void* slots[BATCH];
  for (auto _ : state) {
    for (void*& slot : slots)
      slot = NodeWalk::operator new(sizeof(NodeWalk));
    benchmark::DoNotOptimize(slots);
    for (void* slot : slots)
      NodeWalk::operator delete(slot);
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
  state.SetLabel("baseline=BM_NewDeleteIteratorAllocation target=1");
}
BENCHMARK(BM_PooledIteratorAllocation);

// The whole iterator, built and destroyed on an empty graph: in storage from
// the general allocator, then through the pool's operators.
void BM_NewDeleteIterator(benchmark::State& state) {
  std::unique_ptr<Graph> graph = graphOf(0);
  const qvl::MutableContainer<CoordList> values;
  for (auto _ : state) {
    void* storage = ::operator new(sizeof(NodeWalk));
    auto* walk = ::new (storage) NodeWalk(graph.get(), values, HELD);
    benchmark::DoNotOptimize(walk->hasNext());
    walk->~NodeWalk();
    ::operator delete(storage);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewDeleteIterator);

void BM_PooledIterator(benchmark::State& state) {
  std::unique_ptr<Graph> graph = graphOf(0);
  const qvl::MutableContainer<CoordList> values;
  for (auto _ : state) {
    Iterator<node>* walk = new NodeWalk(graph.get(), values, HELD);
    benchmark::DoNotOptimize(walk->hasNext());
    delete walk;
  }
  state.SetItemsProcessed(state.iterations());
  // The graph's own iterator, allocated by both, weighs on this ratio.
  state.SetLabel("baseline=BM_NewDeleteIterator");
}
BENCHMARK(BM_PooledIterator);

} // namespace

BENCHMARK_MAIN();
