# SPDX-License-Identifier: Apache-2.0
# Positions from another tool: networkx's spring_layout (Debian's
# python3-networkx) of its bundled Les Miserables graph, written as node-link
# JSON with "viewLayout" and no "viewSize", each node in a colour of its own
# (red rising and blue falling with its index, green 60), borders off.
# Usage: spring_layout.py SEED
import json
import sys

import networkx

graph = networkx.les_miserables_graph()
positions = networkx.spring_layout(graph, seed=int(sys.argv[1]))
nodes = []
for index, (name, (x, y)) in enumerate(positions.items()):
    color = "#%02x%02x%02x" % (20 + 3 * index, 60, 200 - 2 * index)
    nodes.append({"id": name, "viewLayout": [float(x), float(y), 0], "viewColor": color})
links = [{"source": u, "target": v} for u, v in graph.edges()]
json.dump({"defaults": {"viewBorderWidth": 0}, "nodes": nodes, "links": links}, sys.stdout)
