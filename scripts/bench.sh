#!/usr/bin/env bash
# Builds the core benchmarks optimised and runs them; the figures are printed
# and written to bench/results/core.json. Extra arguments go to the
# benchmark binary (e.g. --benchmark_filter=Emit). Warnings are not errors:
# GCC 12 raises false -Wrestrict alarms at -O3; the CI build keeps -Werror.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NUVREL_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREL_BUILD_HOST=OFF \
  -DNUVREL_BUILD_TESTS=OFF -DNUVREL_BUILD_BENCH=ON -DNUVREL_WERROR=OFF >/dev/null
cmake --build "$build" -j "${NUVREL_JOBS:-2}" --target bench_core
mkdir -p bench/results
"$build/bench/bench_core" --benchmark_out=bench/results/core.json --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
