#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Writes graphs bundled with networkx, each with positions, sizes and colours,
# as GraphML, GEXF and GML by networkx's own writers, and as node-link JSON
# with the same values under the render host's attribute names, into the
# folder given: NAME.graphml, NAME.gexf, NAME.gml and NAME.json for every
# NAME printed.
import json
import math
import sys

import networkx as nx

PALETTE = [(214, 39, 40), (31, 119, 180), (44, 160, 44), (148, 103, 189), (255, 127, 14)]


def karate_directed():
    directed = nx.DiGraph()
    karate = nx.karate_club_graph()
    directed.add_nodes_from(karate.nodes(data=True))
    directed.add_edges_from((min(u, v), max(u, v), d) for u, v, d in karate.edges(data=True))
    return directed


GRAPHS = {
    "karate": nx.karate_club_graph,
    "florentine": nx.florentine_families_graph,
    "lesmis": nx.les_miserables_graph,
    "davis": nx.davis_southern_women_graph,
    "karate-directed": karate_directed,
}


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def decorate(graph):
    """Places the nodes on a spiral, and gives each a size and a colour."""
    count = graph.number_of_nodes()
    looks = {}
    for i, node in enumerate(graph.nodes):
        angle = 2.4 * i
        radius = 20 + 180 * math.sqrt((i + 1) / count)
        looks[node] = (radius * math.cos(angle), radius * math.sin(angle), 8 + 4 * (i % 3),
                       PALETTE[i % len(PALETTE)])
    return looks


def write(name, graph, folder):
    looks = decorate(graph)
    ml = graph.copy()
    ml.graph.clear()
    for node, (x, y, size, rgb) in looks.items():
        ml.nodes[node].clear()
        ml.nodes[node].update(x=x, y=y, size=float(size))
        if name == "florentine":  # Gephi's way: one byte each
            ml.nodes[node].update(r=rgb[0], g=rgb[1], b=rgb[2])
        else:
            ml.nodes[node]["color"] = hex_colour(rgb)
    nx.write_graphml(ml, f"{folder}/{name}.graphml")

    gexf = graph.copy()
    gexf.graph.clear()
    for node, (x, y, size, rgb) in looks.items():
        gexf.nodes[node].clear()
        gexf.nodes[node]["viz"] = {
            "position": {"x": x, "y": y, "z": 0.0},
            "size": float(size),
            "color": {"r": rgb[0], "g": rgb[1], "b": rgb[2], "a": 1.0},
        }
    nx.write_gexf(gexf, f"{folder}/{name}.gexf")

    gml = graph.copy()
    gml.graph.clear()
    for node, (x, y, size, rgb) in looks.items():
        gml.nodes[node].clear()
        gml.nodes[node]["graphics"] = {"x": x, "y": y, "w": float(size), "h": float(size),
                                       "fill": hex_colour(rgb)}
    nx.write_gml(gml, f"{folder}/{name}.gml")

    nodes = [{"id": str(node), "viewLayout": [x, y, 0], "viewSize": [size, size, 0],
              "viewColor": hex_colour(rgb)} for node, (x, y, size, rgb) in looks.items()]
    links = []
    for u, v, data in graph.edges(data=True):
        link = {"source": str(u), "target": str(v)}
        if data.get("weight", 0) > 0:
            link["viewSize"] = data["weight"]
        links.append(link)
    with open(f"{folder}/{name}.json", "w") as out:
        json.dump({"directed": graph.is_directed(), "nodes": nodes, "links": links}, out)
    print(name)


for name, make in GRAPHS.items():
    write(name, make(), sys.argv[1])
