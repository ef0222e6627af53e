#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything into build/ and runs
# the whole test suite; then builds and runs it once more under the
# address and undefined-behaviour sanitizers (build-asan/). Set
# KORVANE_SKIP_SANITIZED=1 to run only the first pass.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2
if [[ "${KORVANE_SKIP_SANITIZED:-0}" != 1 ]]; then
  scripts/test-sanitized.sh
fi
