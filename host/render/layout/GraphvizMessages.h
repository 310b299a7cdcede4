// SPDX-License-Identifier: Apache-2.0
// Graphviz reports errors and warnings through one process-wide hook; while
// a GraphvizMessages lives, what Graphviz says is kept in it instead of
// being printed, so that none of it reaches the terminal. One at a time:
// Graphviz is used from one thread.
#ifndef QUORVEL_RENDER_GRAPHVIZMESSAGES_H
#define QUORVEL_RENDER_GRAPHVIZMESSAGES_H

#include <graphviz/cgraph.h>

#include <string>

namespace qvl::render {

class GraphvizMessages {
public:
  GraphvizMessages();
  GraphvizMessages(const GraphvizMessages&) = delete;
  GraphvizMessages& operator=(const GraphvizMessages&) = delete;
  ~GraphvizMessages();

  // Everything Graphviz said, its lines as it wrote them.
  const std::string& text() const { return messages; }
  // The first line Graphviz reported, or fallback when it said nothing.
  std::string firstLine(const std::string& fallback) const;

private:
  std::string messages;
  agusererrf previous;
};

} // namespace qvl::render

#endif
