#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Gathers the ratio of every benchmark to its baseline into one table.

Reads the JSON reports of Google Benchmark binaries (--benchmark_out=FILE
--benchmark_out_format=json) and prints a Markdown table: benchmark, figure,
baseline, ratio, target, met. How a benchmark names its baseline and its
target is described in bench/README.md.
"""

import json
import math
import sys
from pathlib import Path

TO_NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def label_fields(label):
    """The key=value words of a label, e.g. baseline=BM_Memcpy target=2."""
    fields = {}
    for word in (label or "").split():
        for separator in ("<=", ">=", "="):
            key, found, value = word.partition(separator)
            if found and key:
                fields[key] = (separator, value)
                break
    return fields


def readable_time(nanoseconds):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:.3g} {unit}"
    return f"{nanoseconds:.3g} ns"


def readable_rate(per_second):
    for unit, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if per_second >= scale:
            return f"{per_second / scale:.3g} {unit}/s"
    return f"{per_second:.3g}/s"


class Run:
    def __init__(self, entry, binary):
        self.binary = binary
        self.name = entry.get("run_name", entry["name"])
        self.family = self.name.split("/")[0]
        self.order = (entry.get("family_index", 0), entry.get("per_family_instance_index", 0))
        self.error = entry.get("error_message") if entry.get("error_occurred") else None
        scale = TO_NANOSECONDS.get(entry.get("time_unit", "ns"), 1.0)
        self.nanoseconds = entry.get("real_time", math.nan) * scale
        self.items_per_second = entry.get("items_per_second")
        self.bytes_per_second = entry.get("bytes_per_second")
        self.label = entry.get("label", "")
        self.fields = label_fields(self.label)
        self.counters = {key: entry[key] for key in ("ratio", "target") if key in entry}

    def figure(self):
        if self.error:
            return f"error: {self.error}"
        text = readable_time(self.nanoseconds)
        if self.items_per_second:
            text += f", {readable_rate(self.items_per_second)} items"
        elif self.bytes_per_second:
            text += f", {self.bytes_per_second / 1e9:.3g} GB/s"
        return text


def load_runs(path):
    """The runs of one report, each the fastest of its repetitions.

    Other work on a shared machine only ever adds time, so the fastest
    repetition is the closest to the code's own cost. A report of aggregates
    alone gives its medians. A binary whose benchmarks a filter left out
    writes an empty report.
    """
    text = Path(path).read_text()
    entries = json.loads(text).get("benchmarks", []) if text.strip() else []
    binary = Path(path).stem
    repetitions = [e for e in entries if e.get("run_type", "iteration") == "iteration"]
    chosen = repetitions or [e for e in entries if e.get("aggregate_name") == "median"]
    runs = {}
    for entry in sorted(chosen, key=lambda e: (e.get("family_index", 0),
                                               e.get("per_family_instance_index", 0))):
        run = Run(entry, binary)
        if run.name not in runs or run.nanoseconds < runs[run.name].nanoseconds:
            runs[run.name] = run
    return runs


def find_baseline(run, runs):
    """The baseline the run names, with the same arguments where it has them."""
    wanted = run.fields.get("baseline", (None, None))[1]
    if not wanted:
        return None
    suffix = run.name[len(run.family):]
    for candidate in (wanted + suffix, wanted):
        if candidate in runs:
            return runs[candidate]
    family = [r for r in runs.values() if r.family == wanted]
    return family[0] if len(family) == 1 else None


def parse_target(run):
    """(comparison, value): the ratio must stay at most (<=) or at least (>=) value."""
    if "target" in run.fields:
        separator, value = run.fields["target"]
        comparison = ">=" if separator == ">=" or value.startswith(">=") else "<="
        value = value.lstrip("<>=")
    elif "target" in run.counters:
        comparison, value = "<=", run.counters["target"]
    else:
        return None
    try:
        return comparison, float(value)
    except ValueError:
        return None


def row(run, runs):
    baseline = find_baseline(run, runs)
    ratio = run.counters.get("ratio")
    if ratio is None and baseline and not run.error and not baseline.error:
        ratio = run.nanoseconds / baseline.nanoseconds
    target = parse_target(run)
    if run.error or (baseline and baseline.error):
        met = "error"
    elif ratio is None:
        met = "no baseline"
    elif target is None:
        met = "—"
    else:
        comparison, value = target
        met = "yes" if (ratio <= value if comparison == "<=" else ratio >= value) else "NO"
    baseline_text = "—"
    if baseline:
        baseline_text = f"{baseline.name} ({baseline.figure()})"
    elif "baseline" in run.fields:
        # A self-reported ratio names its baseline only to describe it.
        missing = "" if "ratio" in run.counters else " (not found)"
        baseline_text = f"{run.fields['baseline'][1]}{missing}"
    elif run.label:
        baseline_text = run.label
    return [
        f"{run.binary}: {run.name}",
        run.figure(),
        baseline_text,
        "—" if ratio is None else f"{ratio:.3g}",
        "—" if target is None else f"{target[0]} {target[1]:g}",
        met,
    ]


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(cells) + " |" for cells in rows]
    return "\n".join(lines)


def main(paths):
    rows, unpaired = [], []
    for path in paths:
        runs = load_runs(path)
        baselines = {find_baseline(r, runs).name for r in runs.values() if find_baseline(r, runs)}
        for run in runs.values():
            if "baseline" in run.fields or "ratio" in run.counters:
                rows.append(row(run, runs))
            elif run.name not in baselines:
                unpaired.append([f"{run.binary}: {run.name}", run.figure()])
    print("# Benchmarks against their baselines\n")
    print("Ratio: real time of the benchmark over its baseline's, each the fastest of its repetitions.\n")
    print(markdown(["benchmark", "figure", "baseline", "ratio", "target", "met"], rows))
    met = sum(1 for cells in rows if cells[5] == "yes")
    with_target = sum(1 for cells in rows if cells[5] in ("yes", "NO"))
    print(f"\n{met} of {with_target} targets met.")
    if unpaired:
        print("\n## Benchmarks that name no baseline\n")
        print(markdown(["benchmark", "figure"], unpaired))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
