#!/usr/bin/env bash
# The one test command: install what is missing, configure, build everything
# and run every test.
#   ./test.sh           normal build in build/
#   ./test.sh --asan    AddressSanitizer + UBSan build in build-asan/
#   ./test.sh --tsan    ThreadSanitizer build in build-tsan/
# A normal run also builds the fuzz targets with clang in build-fuzz/, beside
# the tests, then runs each for a bounded time (--fuzz-seconds=N; 0 skips
# fuzzing; by default 25 s on 15 cores or more, 10 s on fewer), as many side
# by side as there are cores; a finding stops the run.
# The area programs run their tests shuffled with a fixed seed
# (-DVANTU_TEST_SHUFFLE_SEED=N at configure time changes it).
set -euo pipefail
cd "$(dirname "$0")"

mode=""
fuzz_seconds=""
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --asan) mode=address ;;
    --tsan) mode=thread ;;
    --fuzz-seconds=*) fuzz_seconds=${arg#--fuzz-seconds=} ;;
    *) ctest_args+=("$arg") ;;
  esac
done

# Each step prints its wall time and the CPU time (user + sys) of the
# processes it ran. `times` counts the children of the shell it runs in: the
# tests and the fuzz build, which run side by side, each count theirs in a
# shell of their own and leave the figure in a file.
cpu_file=$(mktemp)
tests_times=$(mktemp)
trap 'rm -f "$cpu_file" "$tests_times"' EXIT
times_cpu() {
  awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$1"
}
cpu_seconds() { times >"$cpu_file"; cpu=$(times_cpu "$cpu_file"); }
step_start() { start=$(date +%s); cpu_seconds; start_cpu=$cpu; }
step_report() { echo "$1: $(( $(date +%s) - start )) s, CPU $2 s${3:+ $3}"; }
step_end() { cpu_seconds; step_report "$1" $(( cpu - start_cpu )) "${2:-}"; }

step_start
tools/install-deps.sh
step_end install

build_dir=build
case "$mode" in
  address) build_dir=build-asan ;;
  thread) build_dir=build-tsan ;;
esac

jobs=$(nproc)
if [[ -z "$fuzz_seconds" ]]; then
  # The targets run in rounds of one per core: on 15 cores six rounds of 25 s,
  # on a small machine ten or more rounds of 10 s, which keeps a newcomer's
  # first run within minutes.
  fuzz_seconds=$(( jobs >= 15 ? 25 : 10 ))
fi
step_start
cmake -S . -B "$build_dir" -G Ninja -DVANTU_SANITIZER="$mode" >/dev/null
cmake --build "$build_dir" -j "$jobs"
step_end build "on $jobs cores"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan-suppressions.txt}
# Mesa's software rasteriser runs its own threads, which ThreadSanitizer cannot
# see into and reports as races on every test that draws: render on one.
if [[ "$mode" == thread ]]; then export LP_NUM_THREADS=0; fi
# The managed runtime's collector stops the world with a signal to each
# thread and waits for every answer. ThreadSanitizer holds a signal back
# until the thread reaches a point it controls, and one held back while
# another handler runs can be lost: the collector then waits for ever. Told
# to, it sends the signal again to a thread that has not answered.
if [[ "$mode" == thread ]]; then export GC_RETRY_SIGNALS=1; fi
seed=$(sed -n 's/^VANTU_TEST_SHUFFLE_SEED:STRING=//p' "$build_dir/CMakeCache.txt")
echo "tests: each area's tests run in an order shuffled with seed $seed"
fuzzing=""
if [[ -z "$mode" && "$fuzz_seconds" != 0 ]]; then fuzzing=1; fi
# The fuzz build runs beside the tests, at the lowest priority: the long game
# runs leave most cores idle, and the tests' own timing keeps first call on
# them. Its output goes to a log, printed only when it fails.
fuzz_build_pid=""
if [[ -n $fuzzing ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTU_SANITIZER=fuzzer >/dev/null
  # Its own process group, so that a failed test run ends the whole build.
  rm -f build-fuzz/build.times
  setsid bash -c 'status=0; nice -n 19 cmake --build build-fuzz -j "$1" --target fuzz >build-fuzz/build.log 2>&1 || status=$?
    times >build-fuzz/build.times; exit $status' fuzz-build "$jobs" &
  fuzz_build_pid=$!
  fuzz_build_start=$(date +%s)
  trap 'rm -f "$cpu_file" "$tests_times"; if [[ -n $fuzz_build_pid ]]; then kill -- "-$fuzz_build_pid" 2>/dev/null; fi; true' EXIT
fi
step_start
(
  cd "$build_dir"
  status=0
  ctest --output-on-failure -j "$jobs" "${ctest_args[@]+"${ctest_args[@]}"}" || status=$?
  times >"$tests_times"
  exit $status
)
step_report tests "$(times_cpu "$tests_times")"

if [[ -n $fuzzing ]]; then
  step_start
  build_status=0
  wait "$fuzz_build_pid" || build_status=$?
  fuzz_build_pid=""
  if (( build_status != 0 )); then
    tail -80 build-fuzz/build.log
    echo "the fuzz build failed (build-fuzz/build.log)"
    exit 1
  fi
  step_report "fuzz build" "$(times_cpu build-fuzz/build.times)" \
    "(after the tests; $(( $(date +%s) - fuzz_build_start )) s since it began beside them)"
  mkdir -p build-fuzz/findings

  # One target: its corpus folder is kept between runs, so later runs go
  # deeper. Inputs that once found a fault are replayed by ctest, not fuzzed
  # from: some are slow on purpose (an archive of sixty thousand entries
  # takes seconds), and mutating them would starve the rest of the run.
  fuzz_one() {
    local fuzzer=$1 name
    name=$(basename "$fuzzer")
    local corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    local max_len=()
    # A web archive's header, directory and first blocks take more than the default.
    [[ $name == WebArchiveFuzzer ]] && max_len=(-max_len=262144)
    # Leaks are looked for here, input by input (the sanitizer test runs
    # leave them off for the runtime's own allocations kept at exit), except
    # where the managed heap holds the only pointers to the script wrappers'
    # native values, which leak detection cannot see.
    local leaks=1
    [[ $name == ScriptFieldsFuzzer ]] && leaks=0
    # exec: the job's process is the target itself, so a stop ends it. The
    # outer time limit only ends a fuzzer whose own machinery hangs (a leak
    # check that never gets the other threads stopped has been seen on a
    # loaded machine); a slow input is the fuzzer's own -timeout finding.
    exec timeout -s KILL $(( fuzz_seconds + 90 )) env ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 \
      "$fuzzer" "$corpus" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 \
      -timeout=30 -detect_leaks=$leaks "${max_len[@]+"${max_len[@]}"}" \
      -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 >"build-fuzz/$name.log" 2>&1
  }

  # The targets run side by side, as many at once as there are cores, each
  # for its own time: the whole takes about targets / cores times that.
  fuzzers=(build-fuzz/Fuzz/*Fuzzer)
  echo "fuzzing ${#fuzzers[@]} targets for $fuzz_seconds s each, $jobs at a time"
  step_start
  declare -A running=()
  failed=""
  finish_one() {
    local pid=$1 name=${running[$1]}
    unset "running[$pid]"
    local status=0
    wait "$pid" || status=$?
    if (( status == 0 )); then
      echo "$name: $(grep -hE "^stat::number_of_executed_units" "build-fuzz/$name.log" | tr -s ' ')"
    elif (( status == 137 )) && ! ls build-fuzz/findings/"$name"-* >/dev/null 2>&1; then
      echo "$name: stopped after $(( fuzz_seconds + 90 )) s without a finding (the fuzzer itself hung)"
    else
      failed=$name
    fi
  }
  for fuzzer in "${fuzzers[@]}"; do
    [[ -n $failed ]] && break
    while (( ${#running[@]} >= jobs )); do
      wait -n -p done_pid "${!running[@]}" || true
      finish_one "$done_pid"
      [[ -n $failed ]] && break 2
    done
    fuzz_one "$fuzzer" &
    running[$!]=$(basename "$fuzzer")
  done
  # A finding stops the run: the targets still going are ended, and the
  # input that found the fault stays in build-fuzz/findings/.
  if [[ -n $failed ]]; then
    for pid in "${!running[@]}"; do kill "$pid" 2>/dev/null || true; done
  fi
  while (( ${#running[@]} > 0 )); do
    wait -n -p done_pid "${!running[@]}" || true
    if [[ -n $failed ]]; then unset "running[$done_pid]"; else finish_one "$done_pid"; fi
  done
  step_end fuzzing
  if [[ -n $failed ]]; then
    tail -60 "build-fuzz/$failed.log"
    ls build-fuzz/findings/"$failed"-* 2>/dev/null || true
    echo "fuzzing $failed found a fault: keep the input in Fuzz/Findings/$failed/ once it is mended"
    exit 1
  fi
fi
