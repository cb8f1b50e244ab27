#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${NUVREL_BUILD_DIR:-build}
cmake -S . -B "$build" -DNUVREL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

# Fuzzing and sanitizers over the core, in their own build folders. Bounded:
# a short fuzz run per target (NUVREL_FUZZ_SECONDS), the unit tests under
# ASan/UBSan, the threaded parts under TSan. NUVREL_SKIP_SANITIZERS=1 skips both.
cd "$OLDPWD"
if [[ "${NUVREL_SKIP_SANITIZERS:-0}" != 1 ]]; then
  bash scripts/fuzz.sh "${NUVREL_FUZZ_SECONDS:-10}"
  bash scripts/sanitize.sh
fi
