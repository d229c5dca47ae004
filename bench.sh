#!/usr/bin/env bash
# Builds the Google Benchmark executables in Release and runs them, then
# prints one line per compared pair: "ratio <Case> = <R>", the median of our
# repetitions over the median of the peer's, from the same run (below 1 means
# we are faster).
#   ./bench.sh [filter]     filter is a benchmark name regex
# BENCH_REPETITIONS (default 5) sets the repetitions; they run randomly
# interleaved, so that a noisy moment of the shared machine falls on both
# sides of a pair. Pin the runs with taskset for steadier figures, e.g.
#   taskset -c 2,3 ./bench.sh NewDelete
set -euo pipefail
cd "$(dirname "$0")"
filter=${1:-.}
repetitions=${BENCH_REPETITIONS:-5}

tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTU_BENCHMARKS=ON >/dev/null
# The benchmark programs and what they link, not the tests.
cmake --build build-bench -j "$(nproc)" --target benchmarks

results=$(mktemp)
trap 'rm -f "$results" "$results.part"' EXIT
for exe in build-bench/Benchmarks/*Benchmarks; do
  [[ -x "$exe" ]] || continue
  "$exe" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_out="$results.part" --benchmark_out_format=csv
  # Keep the data rows only (the csv starts with a header line).
  grep -E '^"' "$results.part" >>"$results" || true
done

echo
# name,iterations,real_time,cpu_time,time_unit,...  A pair is <Case>_Ours and
# <Case>_Peer with the same arguments; each side is its median row.
awk -F, '
  function ns(t, unit) { return unit == "s" ? t * 1e9 : unit == "ms" ? t * 1e6 : unit == "us" ? t * 1e3 : t }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|stddev|cv)$/) next
    # One repetition gives plain rows only; more give a median row per case.
    median = name ~ /_median$/
    if (median) name = substr(name, 1, length(name) - 7)
    split(name, parts, "/"); head = parts[1]; rest = substr(name, length(head) + 1)
    side = head ~ /_Ours$/ ? "ours" : head ~ /_Peer$/ ? "peer" : ""
    if (side == "") next
    key = substr(head, 1, length(head) - 5) rest
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    if (median || !((side, key) in fromMedian)) { value[side, key] = ns($3, $5); if (median) fromMedian[side, key] = 1 }
  }
  END {
    for (i = 1; i <= n; i++) {
      k = order[i]
      if (("ours", k) in value && ("peer", k) in value && value["peer", k] > 0)
        printf "ratio %s = %.3f\n", k, value["ours", k] / value["peer", k]
    }
  }' "$results"
