#!/usr/bin/env bash
# A table file copied to a server with `sklad-admin copy`, against the fastest load a user could
# make by hand with psql: a goods table made by `sklad-admin create` with its indexes taken away,
# psql's COPY of a CSV file of the same rows into it, then the indexes built again, in one
# transaction: seconds of each, median of $RUNS runs (default 3) in turns, and their ratio.
# Usage: bench/servercopy.sh BUILD_DIR TABLE_FILE SERVER_URI
set -euo pipefail
build="$1"
table="$2"
server="$3"
runs="${RUNS:-3}"
admin="$build/tools/sklad-admin"
csv="$(mktemp /tmp/sklad-copy-XXXXXX.csv)"
trap 'rm -f "$csv" "$load" "$load.indexes"; psql "$server" -qc "DROP SCHEMA IF EXISTS copy_ours CASCADE; DROP SCHEMA IF EXISTS copy_csv CASCADE" 2>/dev/null' EXIT

sqlite3 -csv "$table" "SELECT Number, Name, Kol, Cena, Itogo FROM records ORDER BY Number" >"$csv"
in_schema() { echo "$server?options=-c%20search_path%3D$1"; }
fresh_schema() { psql "$server" -qc "DROP SCHEMA IF EXISTS $1 CASCADE; CREATE SCHEMA $1" 2>/dev/null; }
seconds() { local start; start="$(date +%s%N)"; "$@" >/dev/null || return 1; echo "$(( $(date +%s%N) - start ))" | awk '{ printf "%.2f\n", $1 / 1e9 }'; }
median() { LC_ALL=C sort -n | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Takes the indexes off the goods table in `schema` and writes into `rebuild` the statements that
# make them again, as the server defines them (the primary key's as a unique index).
take_indexes_off() {
  local at indexes
  at="$(in_schema "$1")"
  indexes="FROM pg_indexes i LEFT JOIN pg_constraint c ON c.conname = i.indexname AND c.contype = 'p'
             AND c.conrelid = '\"Sklad.DB\"'::regclass
           WHERE i.schemaname = '$1' AND i.tablename = 'Sklad.DB'"
  psql "$at" -Atqc "SELECT i.indexdef || ';' $indexes" >"$2"
  psql "$at" -Atqc "SELECT CASE WHEN c.conname IS NULL THEN 'DROP INDEX ' || quote_ident(i.indexname)
                    ELSE 'ALTER TABLE \"Sklad.DB\" DROP CONSTRAINT ' || quote_ident(c.conname) END || ';' $indexes" |
    psql "$at" -q -v ON_ERROR_STOP=1
}

load="$(mktemp /tmp/sklad-load-XXXXXX.sql)"
ours=()
floor=()
for _ in $(seq "$runs"); do
  fresh_schema copy_ours
  ours+=("$(seconds "$admin" copy "$table" "$(in_schema copy_ours)")")
  fresh_schema copy_csv
  "$admin" create "$(in_schema copy_csv)" >/dev/null
  take_indexes_off copy_csv "$load.indexes"
  {
    echo "\\copy \"Sklad.DB\" (\"Number\", \"Name\", \"Kol\", \"Cena\", \"Itogo\") FROM '$csv' CSV"
    cat "$load.indexes"
  } >"$load"
  floor+=("$(seconds psql "$(in_schema copy_csv)" -1 -q -v ON_ERROR_STOP=1 -f "$load")")
done
ours_s="$(printf '%s\n' "${ours[@]}" | median)"
floor_s="$(printf '%s\n' "${floor[@]}" | median)"
LC_ALL=C awk -v o="$ours_s" -v f="$floor_s" -v runs="$runs" -v rows="$(wc -l <"$csv")" 'BEGIN {
  printf "Copy of %d goods from a table file to the server, median of %d runs:\n", rows, runs
  printf "  sklad-admin copy                                   %6.2f s\n", o
  printf "  psql COPY of the same rows (CSV), then the indexes %6.2f s\n", f
  printf "  ratio                                              %6.2f\n", o / f
}'
