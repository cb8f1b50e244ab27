#!/usr/bin/env bash
# Builds the core and its unit tests under AddressSanitizer + UBSan and runs
# them all, then the threaded parts' tests under ThreadSanitizer. Any report
# stops the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NUVREL_JOBS:-2}
asan=${NUVREL_ASAN_BUILD_DIR:-build-asan}
tsan=${NUVREL_TSAN_BUILD_DIR:-build-tsan}

# Warnings are not errors here: GCC's flow warnings (-Wrestrict and the like)
# misfire on sanitizer-instrumented code; the plain CI build keeps -Werror.
configure() {  # dir sanitizers
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVREL_SANITIZE="$2" \
    -DNUVREL_BUILD_HOST=OFF -DNUVREL_BUILD_BENCH=OFF -DNUVREL_WERROR=OFF >/dev/null
}

run_all() {  # dir executables...
  local dir=$1 failed=0
  shift
  for exe in "$@"; do
    echo "== $exe" >&2
    if ! "$dir/tests/$exe" --gtest_brief=1; then
      echo "$exe: FAILED" >&2
      failed=1
    fi
  done
  return $failed
}

status=0

# Address + undefined behaviour: every unit test of the core.
configure "$asan" address,undefined
mapfile -t units < <(cd tests/unit && for d in */; do
  compgen -G "$d*.cpp" >/dev/null && echo "unit_${d%/}"
done)
# The build-time tools run sanitized too; their exit-time leaks are not the program's.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$asan" -j "$jobs" --target "${units[@]}"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_all "$asan" "${units[@]}" || status=1

# Threads: the queue, the hub, the authority and the router, and the tests
# of their areas.
threaded=(unit_concurrency unit_bridge unit_events unit_access)
configure "$tsan" thread
cmake --build "$tsan" -j "$jobs" --target "${threaded[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_all "$tsan" "${threaded[@]}" || status=1

exit $status
