#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""examples/dask-pyramid.py on a local Dask cluster of two workers draws the
same tree, byte for byte, as one qvl-render --tiles; a shard that fails makes
it fail, naming the shard.

  dask_pyramid_test.py QVL_RENDER EXAMPLE
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

QVL_RENDER, EXAMPLE = (os.path.abspath(path) for path in sys.argv[1:3])


def tree(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def graph():
    nodes = [{"id": f"n{i}", "viewLayout": [i % 7 * 3.0, i // 7 * 2.5, 0],
              "viewSize": [1 + i % 3, 1 + i % 2, 1],
              "viewLabel": f"node {i}" if i % 4 == 0 else None} for i in range(40)]
    nodes[0]["viewSize"] = [0.2, 0.2, 1]  # small: the pyramid goes on to --max-zoom
    for n in nodes:
        if n["viewLabel"] is None:
            del n["viewLabel"]
    links = [{"source": f"n{i}", "target": f"n{(i * 7 + 3) % 40}"} for i in range(40)]
    return {"nodes": nodes, "links": links}


class DaskPyramidTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        with open(os.path.join(self.dir, "graph.json"), "w") as f:
            json.dump(graph(), f)

    def tearDown(self):
        self.folder.cleanup()

    def example(self, *arguments):
        return subprocess.run([sys.executable, EXAMPLE, *arguments], cwd=self.dir,
                              capture_output=True, text=True, timeout=150)

    def test_two_workers_draw_the_one_process_tree(self):
        subprocess.run([QVL_RENDER, "graph.json", "--tiles", "one", "--max-zoom", "3"],
                       cwd=self.dir, check=True, capture_output=True, timeout=60)
        run = self.example("graph.json", "spread", "--workers", "2", "--shards", "5",
                           "--qvl-render", QVL_RENDER, "--", "--max-zoom", "3")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("5 shards drew spread", run.stdout)
        one = tree(os.path.join(self.dir, "one"))
        self.assertGreater(len([p for p in one if p.endswith(".png")]), 20)
        self.assertEqual(tree(os.path.join(self.dir, "spread")), one)

    def test_a_failing_shard_fails_the_run(self):
        run = self.example("missing.json", "spread", "--workers", "2", "--shards", "2",
                           "--qvl-render", QVL_RENDER)
        self.assertEqual(run.returncode, 1)
        self.assertIn("shard 1/2 failed", run.stderr)
        self.assertIn("missing.json", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
