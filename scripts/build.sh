#!/usr/bin/env bash
# Configures and builds Sklad into build/ (tests included unless SKLAD_BUILD_TESTS=OFF).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKLAD_BUILD_TESTS="${SKLAD_BUILD_TESTS:-ON}" >/dev/null
cmake --build "$root/build" --parallel "$(nproc)"
