#!/usr/bin/env bash
# The one test command: install what is missing, configure, build everything
# and run every test.
#   ./test.sh           normal build in build/
#   ./test.sh --asan    AddressSanitizer + UBSan build in build-asan/
#   ./test.sh --tsan    ThreadSanitizer build in build-tsan/
set -euo pipefail
cd "$(dirname "$0")"

mode=""
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --asan) mode=address ;;
    --tsan) mode=thread ;;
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
cd "$build_dir"
ctest --output-on-failure -j "$jobs" "${ctest_args[@]+"${ctest_args[@]}"}"
