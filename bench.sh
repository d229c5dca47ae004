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
# BENCH_KEEP=<folder> keeps each program's JSON output (every repetition and
# counter) there; otherwise it is removed at the end.
set -euo pipefail
cd "$(dirname "$0")"
filter=${1:-.}
repetitions=${BENCH_REPETITIONS:-5}

tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTU_BENCHMARKS=ON >/dev/null
# The benchmark programs and what they link, not the tests.
cmake --build build-bench -j "$(nproc)" --target benchmarks

results=$(mktemp -d)
trap 'if [[ -n ${BENCH_KEEP:-} ]]; then mkdir -p "$BENCH_KEEP" && cp "$results"/*.json "$BENCH_KEEP"/; fi; rm -rf "$results"' EXIT
status=0
for exe in build-bench/Benchmarks/*Benchmarks; do
  [[ -x "$exe" ]] || continue
  "$exe" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/$(basename "$exe").json" --benchmark_out_format=json || status=1
done

echo
tools/bench-ratios.py "$results"/*.json

# The game's frame cost: each level of the game's written data folder (with
# the frame-cost driver's content), headless on two cores (FRAME_COST_CORES,
# default 2,3), a fresh home folder per run; one "frame" line per level and
# size, its split on the "frame-split" line after it.
if [[ FrameCost =~ $filter ]]; then
  cores=${FRAME_COST_CORES:-2,3}
  bundle="$results/frame-cost"
  build-bench/tools/DataFolderWriter/write-data-folder "$bundle" --content Content --content Scripts/Tests/FrameCostContent \
    build-bench/Managed/VantuEngine.dll build-bench/Managed/GameScripts.dll \
    build-bench/Managed/GameScriptsTests.dll >"$results/frame-cost-writer.log" 2>&1 ||
    { cat "$results/frame-cost-writer.log"; exit 1; }
  echo
  for size in 640x480 1280x720; do
    for level in mainmenu meadow outpost arena lobby; do
      home=$(mktemp -d "$results/home.XXXXXX")
      env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" MESA_SHADER_CACHE_DISABLE=true \
        taskset -c "$cores" build-bench/Benchmarks/FrameCost --data "$bundle" --level "$level" \
        --width "${size%x*}" --height "${size#*x}" --frames 600 2>"$results/frame-cost.log" |
        grep '^frame' || { echo "frame $level $size failed:"; tail -5 "$results/frame-cost.log"; status=1; }
    done
  done
fi
exit $status
