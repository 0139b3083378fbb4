#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints the performance table (every action through
# the dataset against its SQLite floor), then the start-up and memory figures. The goods tables
# are generated on the first run and kept in bench/data/.
# Usage: bench/run.sh [--ten-million] [Google Benchmark flags, e.g. --benchmark_filter=REGEX]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKLAD_BUILD_TESTS=OFF -DSKLAD_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target sklad sklad-admin sklad-bench sklad-emptywindow firstpaint

ten_million=()
for arg in "$@"; do
  if [ "$arg" = "--ten-million" ]; then ten_million=(--ten-million); fi
done
if [ "${SKLAD_BENCH_TEN_MILLION:-}" = "1" ]; then ten_million=(--ten-million); fi

uptime
"$build/bench/sklad-bench" "$@"
echo
"$root/bench/startup.sh" "$build" "${ten_million[@]}"
