#!/usr/bin/env bash
# Configures and builds Sklad with clang into build-sanitize/: a debug build (the cursor's
# invariants asserted after every operation) with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets, and the benchmarks (built only, so that a
# change that breaks them is seen by the tests' run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DSKLAD_BUILD_TESTS=ON -DSKLAD_SANITIZE=ON -DSKLAD_FUZZ=ON -DSKLAD_BUILD_BENCHMARKS=ON "$@" >/dev/null
cmake --build "$root/build-sanitize" --parallel "$(nproc)"
