#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the tile pyramid of a graph with qvl-render, its shards spread over a
Dask cluster: each of N tasks runs `qvl-render INPUT --tiles DIR --shard K/N`,
so that the N parts together write the same tree, byte for byte, as one
`qvl-render INPUT --tiles DIR`. DIR must be a folder every worker can write
(on several machines, a shared file system), and INPUT a file every worker
can read.

By default a local cluster of --workers processes on this machine (its
scheduler on 127.0.0.1); with --scheduler ADDRESS, an existing cluster's.
Arguments after `--` go to every qvl-render as they are (--tile-size,
--max-zoom, --labels, ...). Needs Debian's python3-distributed.

  examples/dask-pyramid.py graph.json pyramid/ --workers 4
  examples/dask-pyramid.py graph.json /shared/pyramid --scheduler tcp://head:8786 \\
      --shards 64 -- --tile-size 512
"""
import argparse
import subprocess
import sys


def draw_shard(command, index, count):
    """Runs one shard; returns (index, exit status, the end of its errors)."""
    run = subprocess.run(command + ["--shard", f"{index}/{count}"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return index, run.returncode, run.stderr[-2000:]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", help="the graph or map to draw")
    parser.add_argument("folder", help="the pyramid's folder (qvl-render --tiles)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the local cluster (default 2)")
    parser.add_argument("--shards", type=int,
                        help="parts of the pyramid (default: one per worker thread)")
    parser.add_argument("--qvl-render", default="qvl-render", dest="program",
                        help="the qvl-render to run (default: the one on PATH)")
    split = argv.index("--") if "--" in argv else len(argv)
    arguments = parser.parse_args(argv[:split])
    arguments.extra = argv[split + 1:]
    if arguments.workers < 1 or (arguments.shards is not None and arguments.shards < 1):
        parser.error("--workers and --shards take a whole number from 1")
    return arguments


def main(argv):
    arguments = parse_arguments(argv)
    from dask.distributed import Client, LocalCluster

    if arguments.scheduler:
        client = Client(arguments.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        threads = sum(client.nthreads().values())
        count = arguments.shards or max(1, threads)
        command = [arguments.program, arguments.input, "--tiles", arguments.folder]
        command += arguments.extra
        futures = client.map(draw_shard, [command] * count, range(1, count + 1),
                             [count] * count, pure=False)
        failed = 0
        for index, status, errors in client.gather(futures):
            if status != 0:
                failed += 1
                sys.stderr.write(f"dask-pyramid: shard {index}/{count} failed "
                                 f"(exit status {status}):\n{errors}")
        if failed:
            return 1
        print(f"dask-pyramid: {count} shards drew {arguments.folder}")
        return 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
