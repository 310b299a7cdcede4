// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Graph.h>
#include <quorvel/PropertyInterface.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace qvl {

namespace {

// Walks a graph's element list by index, so that elements appended while it
// runs are visited and the list's reallocation does not invalidate it.
template <typename ELEMENT>
class ListIterator : public Iterator<ELEMENT> {
public:
  explicit ListIterator(const std::vector<ELEMENT>& list) : list(list) {}
  ELEMENT next() override {
    assert(position < list.size() && "next() is called only while hasNext()");
    return list[position++];
  }
  bool hasNext() override { return position < list.size(); }

private:
  // A reference, so the iterator must not outlive the graph whose list it walks.
  const std::vector<ELEMENT>& list;
  size_t position = 0;
};

void mark(std::vector<bool>& membership, unsigned int id) {
  // At least doubles the size, so marking rising ids stays cheap: with 8 entries, marking id 8
  // resizes to max(9, 16) = 16.
  if (membership.size() <= id)
    membership.resize(std::max<size_t>(id + 1, membership.size() * 2));
  membership[id] = true;
}

bool marked(const std::vector<bool>& membership, unsigned int id) {
  // An id past the end counts as absent, so callers may ask about an invalid node or edge.
  return id < membership.size() && membership[id];
}

} // namespace

Graph* newGraph() {
  return new Graph(nullptr);
}

Graph::Graph(Graph* parent) : parent(parent), root(parent == nullptr ? this : parent->root) {}

Graph::~Graph() {
  // Deletes the whole subtree, and does so before this graph's properties go.
  for (Graph* child : children)
    delete child;
  for (auto& [name, property] : properties)
    delete property;
}

Graph* Graph::getParentGraph() const {
  // The root answers with itself, so a loop climbing through this method must not wait for null.
  return parent == nullptr ? root : parent;
}

bool Graph::hasDescendantGraph(const Graph* g) const {
  for (const Graph* child : children)
    if (child == g || child->hasDescendantGraph(g))
      return true;
  return false;
}

const std::vector<node>& Graph::nodeList() const {
  return nodes;
}
const std::vector<edge>& Graph::edgeList() const {
  return edges;
}

Iterator<node>* Graph::iterateNodes() const {
  // The graph keeps no pointer to the iterator; whoever receives it must delete it.
  return new ListIterator<node>(nodes);
}
Iterator<edge>* Graph::iterateEdges() const {
  return new ListIterator<edge>(edges);
}

bool Graph::containsNode(const node n) const {
  return marked(hasNodeId, n.id);
}
bool Graph::containsEdge(const edge e) const {
  return marked(hasEdgeId, e.id);
}

void Graph::attachLocalProperty(const std::string& name, PropertyInterface* property) {
  assert(property != nullptr && "a graph adopts property objects only");
  auto [position, inserted] = properties.try_emplace(name, property);
  // Attaching the same object again must stop here, or the delete below would destroy the object
  // being attached.
  if (inserted || position->second == property)
    return;
  delete position->second;
  position->second = property;
}

PropertyInterface* Graph::findProperty(const std::string& name) const {
  // The nearest graph wins: a local property hides an ancestor's property of the same name.
  for (const Graph* g = this;; g = g->parent) {
    auto position = g->properties.find(name);
    if (position != g->properties.end())
      return position->second;
    if (g->parent == nullptr)
      return nullptr;
  }
}

bool Graph::hasProperty(const std::string& name) const {
  return findProperty(name) != nullptr;
}

bool Graph::hasLocalProperty(const std::string& name) const {
  return properties.find(name) != properties.end();
}

void Graph::insertNode(const node n) {
  if (containsNode(n))
    return;
  nodes.push_back(n);
  mark(hasNodeId, n.id);
}

void Graph::insertEdge(const edge e) {
  if (containsEdge(e))
    return;
  edges.push_back(e);
  mark(hasEdgeId, e.id);
}

node Graph::addNode() {
  // Ids count the root's nodes, so they are unique across the hierarchy: with three nodes in the
  // root the next id is 3, even if this subgraph is empty.
  const node n(static_cast<unsigned int>(root->nodes.size()));
  if (n.id == UINT_MAX)
    throw std::length_error("qvl::Graph::addNode(): no node id left");
  // Enters the node in every graph up to the root, so that a subgraph's nodes stay a subset of its
  // parent's.
  for (Graph* g = this; g != nullptr; g = g->parent)
    g->insertNode(n);
  return n;
}

void Graph::addNode(const node n) {
  // The root has no parent to ask, so it accepts only a node it already has, and the call then
  // changes nothing.
  if (parent == nullptr ? !containsNode(n) : !parent->containsNode(n))
    throw std::invalid_argument("qvl::Graph::addNode(): the node is not in the parent graph");
  insertNode(n);
}

edge Graph::addEdge(const node source, const node target) {
  if (!containsNode(source) || !containsNode(target))
    throw std::invalid_argument("qvl::Graph::addEdge(): an end is not in this graph");
  const edge e(static_cast<unsigned int>(root->ends.size()));
  if (e.id == UINT_MAX)
    throw std::length_error("qvl::Graph::addEdge(): no edge id left");
  // Ends are stored once, in the root, at the index equal to the edge's id; source() and target()
  // rely on that.
  root->ends.emplace_back(source, target);
  for (Graph* g = this; g != nullptr; g = g->parent)
    g->insertEdge(e);
  return e;
}

void Graph::addEdge(const edge e) {
  if (parent == nullptr ? !containsEdge(e) : !parent->containsEdge(e))
    throw std::invalid_argument("qvl::Graph::addEdge(): the edge is not in the parent graph");
  // The ends come in before the edge, so that the edge is never listed without its nodes.
  insertNode(source(e));
  insertNode(target(e));
  insertEdge(e);
}

Graph* Graph::addSubGraph() {
  // The parent's destructor deletes the child, so callers must not.
  children.push_back(new Graph(this));
  return children.back();
}

node Graph::source(const edge e) const {
  // Asks the root, so it also answers for edges outside this graph; an unknown id gives a default
  // node.
  return e.id < root->ends.size() ? root->ends[e.id].first : node();
}

node Graph::target(const edge e) const {
  return e.id < root->ends.size() ? root->ends[e.id].second : node();
}

} // namespace qvl
