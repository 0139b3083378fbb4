#!/usr/bin/env bash
# Goods read from files into a table file: `sklad-admin import` of a workbook (xlsx, as export
# writes it: five columns, the total a formula) against the same goods from CSV, and `receive`
# of a delivery by article against the import of as many rows from CSV: seconds (median of $RUNS
# runs, default 3) and peak memory of each, and their ratios. Memory stays flat: it is the same
# at any number of rows.
# Usage: bench/imports.sh BUILD_DIR [ROWS [DELIVERY_ROWS]]   (defaults 1048575 and 100000)
set -euo pipefail
build="$1"
rows="${2:-1048575}"
delivery_rows="${3:-100000}"
runs="${RUNS:-3}"
admin="$build/tools/sklad-admin"
work="$(mktemp -d /tmp/sklad-imports-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Seconds and peak kilobytes of a command, on one line.
measured() {
  python3 -c 'import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print("%.2f %d" % (time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))' "$@"
}
median() { LC_ALL=C sort -n | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs `sklad-admin VERB FILE` into a fresh table (or a copy of BASE) $runs times: "seconds kb".
timed() {
  local verb="$1" file="$2" base="${3:-}" times=() peak=0 out
  for _ in $(seq "$runs"); do
    rm -rf "$work/target" && mkdir "$work/target"
    if [ -n "$base" ]; then cp "$base" "$work/target/Sklad.DB"; else "$admin" create "$work/target" >/dev/null; fi
    out="$(measured "$admin" "$verb" "$file" "$work/target")"
    times+=("${out% *}")
    peak=$(( ${out#* } > peak ? ${out#* } : peak ))
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $peak"
}

mkdir "$work/source"
"$admin" create "$work/source" >/dev/null
LC_ALL=C awk -v n="$rows" 'BEGIN { print "Name,Kol,Cena"; for (i = 0; i < n; i++) printf "Товар%d,%.1f,%.2f\n", i % 100000, i * 0.5, i % 977 + 0.25 }' >"$work/made.csv"
"$admin" import "$work/made.csv" "$work/source" >/dev/null
"$admin" export "$work/source" "$work/goods.csv" >/dev/null
"$admin" export "$work/source" "$work/goods.xlsx" >/dev/null
head -n "$((delivery_rows + 1))" "$work/goods.csv" >"$work/delivery-rows.csv"
LC_ALL=C awk -v n="$delivery_rows" 'BEGIN { print "Number,Kol"; for (i = 1; i <= n; i++) printf "%d,1.5\n", i }' >"$work/delivery.csv"

read -r csv_s csv_kb <<<"$(timed import "$work/goods.csv")"
read -r xlsx_s xlsx_kb <<<"$(timed import "$work/goods.xlsx")"
read -r rows_s rows_kb <<<"$(timed import "$work/delivery-rows.csv" "$work/source/Sklad.DB")"
read -r receive_s receive_kb <<<"$(timed receive "$work/delivery.csv" "$work/source/Sklad.DB")"
LC_ALL=C awk -v rows="$rows" -v d="$delivery_rows" -v runs="$runs" -v cs="$csv_s" -v ck="$csv_kb" -v xs="$xlsx_s" \
  -v xk="$xlsx_kb" -v is="$rows_s" -v ik="$rows_kb" -v rs="$receive_s" -v rk="$receive_kb" 'BEGIN {
  printf "Goods from files into a table file of %d goods, median of %d runs, peak memory:\n", rows, runs
  printf "  import of %d goods from CSV                %6.2f s %7.1f MB\n", rows, cs, ck / 1024
  printf "  import of the same goods from a workbook     %6.2f s %7.1f MB   ratio %.2f\n", xs, xk / 1024, xs / cs
  printf "  import of %d rows from CSV into it          %6.2f s %7.1f MB\n", d, is, ik / 1024
  printf "  receive of %d rows by article (CSV)         %6.2f s %7.1f MB   ratio %.2f\n", d, rs, rk / 1024, rs / is
}'
