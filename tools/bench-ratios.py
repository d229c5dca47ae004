#!/usr/bin/env python3
"""Prints "ratio <Case> = <R>" for every <Case>_Ours / <Case>_Peer pair found in
Google Benchmark JSON outputs: our median real time over the peer's, both from
the same run. With one repetition there are no medians and the plain rows count.
A <Case>_Bound is no competitor but a lower bound (a memcpy of the bytes and the
like): those pairs follow in a list of their own, as "bound <Case> = <R>", so a
bound is never read as a peer.

JSON rather than CSV: the CSV reporter aborts the whole program when a later
benchmark reports a counter the first one did not, and with random
interleaving which benchmark comes first changes from run to run."""
import json
import sys

NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main(paths):
    order, value, from_median = [], {}, set()
    for path in paths:
        with open(path) as f:
            try:
                rows = json.load(f).get("benchmarks", [])
            except json.JSONDecodeError:
                # A program that crashed leaves a cut file; its pairs are missing.
                continue
        for row in rows:
            if row.get("error_occurred"):
                continue
            median = row.get("run_type") == "aggregate"
            if median and row.get("aggregate_name") != "median":
                continue
            head, slash, rest = row.get("run_name", row["name"]).partition("/")
            side = {"_Ours": "ours", "_Peer": "peer"}.get(head[-5:])
            if side is None and head.endswith("_Bound"):
                side = "bound"
            if side is None:
                continue
            key = head[: -len("_Bound") if side == "bound" else -5] + slash + rest
            if key not in order:
                order.append(key)
            if median or (side, key) not in from_median:
                value[side, key] = row["real_time"] * NANOSECONDS[row.get("time_unit", "ns")]
                if median:
                    from_median.add((side, key))
    for side, label in (("peer", "ratio"), ("bound", "bound")):
        for key in order:
            ours, other = value.get(("ours", key)), value.get((side, key))
            if ours is not None and other:
                print("%s %s = %.3f" % (label, key, ours / other))


if __name__ == "__main__":
    main(sys.argv[1:])
