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

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
status=0
for exe in build-bench/Benchmarks/*Benchmarks; do
  [[ -x "$exe" ]] || continue
  "$exe" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/$(basename "$exe").json" --benchmark_out_format=json || status=1
done

echo
tools/bench-ratios.py "$results"/*.json
exit $status
