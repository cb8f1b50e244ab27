#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) and runs each
# for the given number of seconds, starting from its seed corpus. Fails on
# the first finding; the input that caused it is kept in build-fuzz/findings/.
# Warnings are not errors here: clang warns about things the CI compiler does not.
#   bash scripts/fuzz.sh [seconds-per-target]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${NUVREL_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${NUVREL_JOBS:-2}

cmake -S . -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUVREL_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
  -DNUVREL_BUILD_HOST=OFF -DNUVREL_BUILD_TESTS=OFF -DNUVREL_BUILD_BENCH=OFF \
  -DNUVREL_BUILD_FUZZ=ON -DNUVREL_WERROR=OFF >/dev/null
# The build-time tools are sanitized too; their exit-time leaks are not ours to find here.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$jobs" --target fuzz_targets

targets=(ipc_request ipc_message window_config url asset commands)
mkdir -p "$build/findings"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  echo "== fuzz_$t: ${seconds}s" >&2
  # New inputs go to the work folder; the committed seeds are only read.
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
      "$work" "fuzz/corpus/$t" >"$build/findings/$t.log" 2>&1; then
    echo "fuzz_$t: finding; see $build/findings/$t.log" >&2
    grep -E "ERROR|invariant|SUMMARY|detail|Test unit written" "$build/findings/$t.log" | head -20 >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added|cov:" "$build/findings/$t.log" |
      tail -3 >&2
  fi
done
exit $status
