#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints the performance table (every action through
# the dataset against its SQLite floor), then the start-up and memory figures. The goods tables
# are generated on the first run and kept in bench/data/. Then goods imported from a workbook
# against CSV, a delivery received against an import of as many rows, and the printed goods
# list.
# With --server the same on a private PostgreSQL server started for the run (against raw libpq),
# then the server's plans and the copy of a million goods to it against psql's COPY of a CSV.
# With --server --rtt MS every action on the server is measured twice, directly and through
# sklad-delayproxy delaying each round trip by MS milliseconds, and the table shows the round
# trips each took; the goods are copied to the server directly.
# Usage: bench/run.sh [--ten-million] [--server [--rtt MS]] [Google Benchmark flags, e.g. --benchmark_filter=REGEX]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKLAD_BUILD_TESTS=OFF -DSKLAD_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target sklad sklad-admin sklad-bench sklad-report-bench sklad-emptywindow firstpaint

ten_million=()
server=""
for arg in "$@"; do
  if [ "$arg" = "--ten-million" ]; then ten_million=(--ten-million); fi
  if [ "$arg" = "--server" ]; then server=yes; fi
done
if [ "${SKLAD_BENCH_TEN_MILLION:-}" = "1" ]; then ten_million=(--ten-million); fi

uptime
if [ -n "$server" ]; then
  state="$(mktemp -d /tmp/sklad-bench-server-XXXXXX)"
  # A page cache that holds the 10M goods' table and indexes, as a server that serves them would
  # have, in huge pages as such a server is set up: a session then maps the cache in pages of 2 MB
  # rather than 4 kB, and its first read of a page of the cache costs no page fault of its own.
  # The 1,700 huge pages (3.3 GB) are reserved for the run and given back after it; without root
  # or sudo the run goes on without them.
  huge_pages=()
  huge_pages_before="$(cat /proc/sys/vm/nr_hugepages)"
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }
  if as_root sysctl -q -w vm.nr_hugepages=1700 2>/dev/null && [ "$(cat /proc/sys/vm/nr_hugepages)" -ge 1700 ]; then
    huge_pages=(--huge-pages)
  else
    echo "bench/run.sh: 1,700 huge pages could not be reserved; the server's page cache is in 4 kB pages" >&2
  fi
  trap '"$root/scripts/pg-test-cluster.sh" remove "$state"; as_root sysctl -q -w vm.nr_hugepages="$huge_pages_before" 2>/dev/null || true' EXIT
  "$root/scripts/pg-test-cluster.sh" start "$state" --durable --shared-buffers 3GB "${huge_pages[@]}"
  SKLAD_BENCH_SERVER="$(cat "$state/uri")"
  export SKLAD_BENCH_SERVER
  "$build/bench/sklad-bench" "$@"
  echo
  "$root/bench/servercopy.sh" "$build" "$("$build/bench/sklad-bench" --prepare-only | sed -n 2p)" "$SKLAD_BENCH_SERVER"
  exit 0
fi
"$build/bench/sklad-bench" "$@"
echo
"$root/bench/startup.sh" "$build" "${ten_million[@]}"
echo
"$root/bench/imports.sh" "$build"
echo
# The printed list: the preview's first page and sklad-admin report, beside their floor.
"$build/bench/sklad-report-bench" "${ten_million[@]}"
