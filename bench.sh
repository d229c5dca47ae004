#!/usr/bin/env bash
# Builds and runs the Google Benchmark executables, then prints one line per
# compared pair: "ratio <Case> = <R>" (our time / the peer's, same run).
#   ./bench.sh [filter]     filter is a benchmark name regex
set -euo pipefail
cd "$(dirname "$0")"
filter=${1:-.}

tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTU_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j "$(nproc)"

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for exe in build-bench/Benchmarks/*Benchmarks; do
  [[ -x "$exe" ]] || continue
  "$exe" --benchmark_filter="$filter" --benchmark_out="$results.part" --benchmark_out_format=csv
  # Keep the data rows only (the csv starts with a header line).
  grep -E '^"' "$results.part" >>"$results" || true
done
rm -f "$results.part"

echo
# name,iterations,real_time,cpu_time,time_unit,...  A pair is <Case>_Ours and
# <Case>_Peer with the same arguments.
awk -F, '
  function ns(t, unit) { return unit == "s" ? t * 1e9 : unit == "ms" ? t * 1e6 : unit == "us" ? t * 1e3 : t }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|median|stddev|cv)$/) next
    split(name, parts, "/"); head = parts[1]; rest = substr(name, length(head) + 1)
    if (head ~ /_Ours$/) { key = substr(head, 1, length(head) - 5) rest; ours[key] = ns($3, $5); order[++n] = key }
    else if (head ~ /_Peer$/) { key = substr(head, 1, length(head) - 5) rest; peer[key] = ns($3, $5) }
  }
  END {
    for (i = 1; i <= n; i++) { k = order[i]; if (k in peer && peer[k] > 0) printf "ratio %s = %.3f\n", k, ours[k] / peer[k] }
  }' "$results"
