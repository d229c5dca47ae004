#!/usr/bin/env bash
# The one test command: install what is missing, configure, build everything
# and run every test.
#   ./test.sh           normal build in build/
#   ./test.sh --asan    AddressSanitizer + UBSan build in build-asan/
#   ./test.sh --tsan    ThreadSanitizer build in build-tsan/
# A normal run then builds the fuzz targets with clang in build-fuzz/ and runs
# each for a bounded time (--fuzz-seconds=N, default 30; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")"

mode=""
fuzz_seconds=30
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --asan) mode=address ;;
    --tsan) mode=thread ;;
    --fuzz-seconds=*) fuzz_seconds=${arg#--fuzz-seconds=} ;;
    *) ctest_args+=("$arg") ;;
  esac
done

tools/install-deps.sh

build_dir=build
case "$mode" in
  address) build_dir=build-asan ;;
  thread) build_dir=build-tsan ;;
esac

jobs=$(nproc)
cmake -S . -B "$build_dir" -G Ninja -DVANTU_SANITIZER="$mode" >/dev/null
start=$(date +%s)
cmake --build "$build_dir" -j "$jobs"
echo "build: $(( $(date +%s) - start )) s on $jobs cores"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Mesa's software rasteriser runs its own threads, which ThreadSanitizer cannot
# see into and reports as races on every test that draws: render on one.
if [[ "$mode" == thread ]]; then export LP_NUM_THREADS=0; fi
(cd "$build_dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]+"${ctest_args[@]}"}")

if [[ -z "$mode" && "$fuzz_seconds" != 0 ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTU_SANITIZER=fuzzer >/dev/null
  start=$(date +%s)
  cmake --build build-fuzz -j "$jobs" --target fuzz
  echo "fuzz build: $(( $(date +%s) - start )) s"
  mkdir -p build-fuzz/findings
  for fuzzer in build-fuzz/Fuzz/*Fuzzer; do
    name=$(basename "$fuzzer")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    # Inputs that once found a fault are replayed by ctest, not fuzzed from:
    # some are slow on purpose (an archive of sixty thousand entries takes
    # seconds), and mutating them would starve the rest of the run.
    max_len=()
    # A web archive's header, directory and first blocks take more than the default.
    [[ $name == WebArchiveFuzzer ]] && max_len=(-max_len=262144)
    # Leak detection cannot see the managed heap, which holds the only
    # pointers to the script wrappers' native values.
    leaks=1
    [[ $name == ScriptFieldsFuzzer ]] && leaks=0
    echo "fuzzing $name for $fuzz_seconds s"
    # The corpus folder is kept between runs, so later runs go deeper. Leaks
    # are looked for here, input by input (the sanitizer test runs leave
    # them off for the runtime's own allocations kept at exit).
    ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 \
      "$fuzzer" "$corpus" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 \
      -timeout=30 -detect_leaks=$leaks "${max_len[@]+"${max_len[@]}"}" \
      -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 2>"build-fuzz/$name.log" \
      || { tail -60 "build-fuzz/$name.log"
           echo "fuzzing $name found a fault: keep the input in Fuzz/Findings/$name/ once it is mended"; exit 1; }
    grep -E "^(stat::number_of_executed_units|Done|#[0-9]+ +DONE)" "build-fuzz/$name.log" || true
  done
fi
