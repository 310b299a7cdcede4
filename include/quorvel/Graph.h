// SPDX-License-Identifier: Apache-2.0
// qvl::Graph: a graph or a sub-graph, with its nodes, edges and properties.
//
// A root graph numbers its elements 0, 1, 2, ... in creation order and owns
// the ends of every edge. A sub-graph holds a subset of its parent's elements;
// the root is its own parent. A graph owns its sub-graphs and the properties
// attached to it, and deletes them with itself. Properties are found by name
// in the graph and then in its ancestors; a local property shadows an
// ancestor's of the same name.
//
// Element lists keep insertion order; membership tests are constant-time.
#ifndef QUORVEL_GRAPH_H
#define QUORVEL_GRAPH_H

#include "Edge.h"
#include "Export.h"
#include "Iterator.h"
#include "Node.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvl {

class PropertyInterface;

class QVL_CORE_API Graph {
public:
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;
  // Deletes the sub-graphs, then the local properties.
  virtual ~Graph();

  // The graph this one was made from; the root answers itself.
  virtual Graph* getParentGraph() const;
  // Whether g is a sub-graph of this graph, at any depth (this graph is not).
  virtual bool hasDescendantGraph(const Graph* g) const;
  // The elements in insertion order; the reference stays valid for the
  // graph's life, and element additions append to it.
  virtual const std::vector<node>& nodeList() const;
  virtual const std::vector<edge>& edgeList() const;
  // New iterators over nodeList() and edgeList(); the caller deletes them.
  virtual Iterator<node>* iterateNodes() const;
  virtual Iterator<edge>* iterateEdges() const;
  // Whether the element belongs to this graph; constant time.
  virtual bool containsNode(const node n) const;
  virtual bool containsEdge(const edge e) const;
  // Adopts property (not null) under name; another local property of that
  // name is deleted first, and attaching the one already held changes nothing.
  virtual void attachLocalProperty(const std::string& name, PropertyInterface* property);
  // The property of that name, local or an ancestor's, or null.
  virtual PropertyInterface* findProperty(const std::string& name) const;
  // Whether findProperty(name) finds one.
  virtual bool hasProperty(const std::string& name) const;
  // Whether this graph itself holds a property of that name.
  virtual bool hasLocalProperty(const std::string& name) const;

  // The local property name as a T, created and attached when the graph holds
  // none of that name; null when the name holds a property of another class.
  template <typename T>
  T* getLocalProperty(const std::string& name);
  // The property name, local or inherited, as a T; created as a local one
  // when no graph up to the root holds that name; null for another class.
  template <typename T>
  T* getProperty(const std::string& name);

  // A new node, added to this graph and to every ancestor.
  node addNode();
  // Adds a node of the parent graph; throws std::invalid_argument otherwise.
  void addNode(const node n);
  // A new edge between two nodes of this graph, added to every ancestor too;
  // throws std::invalid_argument when an end is not in this graph.
  edge addEdge(const node source, const node target);
  // Adds an edge of the parent graph, and its ends when missing; throws
  // std::invalid_argument otherwise.
  void addEdge(const edge e);
  // A new, empty sub-graph owned by this graph.
  Graph* addSubGraph();

  // The root of the hierarchy; the root answers itself.
  Graph* getRoot() const { return root; }
  // The direct sub-graphs, in creation order; this graph owns them.
  const std::vector<Graph*>& subGraphs() const { return children; }
  unsigned int numberOfNodes() const { return static_cast<unsigned int>(nodes.size()); }
  unsigned int numberOfEdges() const { return static_cast<unsigned int>(edges.size()); }
  // The ends of an edge of the hierarchy, in any of its graphs; the invalid
  // node for an id the root never gave out.
  node source(const edge e) const;
  node target(const edge e) const;

private:
  friend QVL_CORE_API Graph* newGraph();
  explicit Graph(Graph* parent);

  void insertNode(const node n);
  void insertEdge(const edge e);

  Graph* parent;
  Graph* root;
  std::vector<node> nodes;
  std::vector<edge> edges;
  // Membership by id, so that containsNode and containsEdge are one lookup.
  std::vector<bool> hasNodeId;
  std::vector<bool> hasEdgeId;
  // The ends of every edge, indexed by id; kept by the root only.
  std::vector<std::pair<node, node>> ends;
  std::map<std::string, PropertyInterface*> properties;
  std::vector<Graph*> children;
};

// A new, empty root graph; delete it with delete.
QVL_CORE_API Graph* newGraph();

} // namespace qvl

#include "cxx/Graph.cxx"

#endif
