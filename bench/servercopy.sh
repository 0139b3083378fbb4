#!/usr/bin/env bash
# A table file copied to a server with `sklad-admin copy`, against psql's COPY of a CSV file of
# the same rows into a goods table made by `sklad-admin create` (the same columns and indexes):
# seconds of each, median of $RUNS runs (default 3) in turns, and their ratio.
# Usage: bench/servercopy.sh BUILD_DIR TABLE_FILE SERVER_URI
set -euo pipefail
build="$1"
table="$2"
server="$3"
runs="${RUNS:-3}"
admin="$build/tools/sklad-admin"
csv="$(mktemp /tmp/sklad-copy-XXXXXX.csv)"
trap 'rm -f "$csv"; psql "$server" -qc "DROP SCHEMA IF EXISTS copy_ours CASCADE; DROP SCHEMA IF EXISTS copy_csv CASCADE" 2>/dev/null' EXIT

sqlite3 -csv "$table" "SELECT Number, Name, Kol, Cena, Itogo FROM records ORDER BY Number" >"$csv"
in_schema() { echo "$server?options=-c%20search_path%3D$1"; }
fresh_schema() { psql "$server" -qc "DROP SCHEMA IF EXISTS $1 CASCADE; CREATE SCHEMA $1" 2>/dev/null; }
seconds() { local start; start="$(date +%s%N)"; "$@" >/dev/null; echo "$(( $(date +%s%N) - start ))" | awk '{ printf "%.2f\n", $1 / 1e9 }'; }
median() { LC_ALL=C sort -n | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=()
floor=()
for _ in $(seq "$runs"); do
  fresh_schema copy_ours
  ours+=("$(seconds "$admin" copy "$table" "$(in_schema copy_ours)")")
  fresh_schema copy_csv
  "$admin" create "$(in_schema copy_csv)" >/dev/null
  floor+=("$(seconds psql "$(in_schema copy_csv)" -qc \
    "\\copy \"Sklad.DB\" (\"Number\", \"Name\", \"Kol\", \"Cena\", \"Itogo\") FROM '$csv' CSV")")
done
ours_s="$(printf '%s\n' "${ours[@]}" | median)"
floor_s="$(printf '%s\n' "${floor[@]}" | median)"
LC_ALL=C awk -v o="$ours_s" -v f="$floor_s" -v runs="$runs" -v rows="$(wc -l <"$csv")" 'BEGIN {
  printf "Copy of %d goods from a table file to the server, median of %d runs:\n", rows, runs
  printf "  sklad-admin copy                 %6.2f s\n", o
  printf "  psql COPY of the same rows (CSV) %6.2f s\n", f
  printf "  ratio                            %6.2f\n", o / f
}'
