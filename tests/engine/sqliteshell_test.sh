#!/usr/bin/env bash
# The stock sqlite3 shell reads, counts, checks and changes a table file once it has loaded the
# collation extension, and the engine then finds the file sound.
set -uo pipefail
admin="$1"
extension="${2%.so}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
failures=0
check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1 (expected '$3', got '$2')"; failures=$((failures + 1)); fi
}
shell() { sqlite3 -batch -cmd ".load $extension" "$work/Sklad.DB" "$@" 2>&1; }

"$admin" demo "$work" >/dev/null
check "without the extension nothing can be stored: the indexes need the collation" \
  "$(sqlite3 -batch "$work/Sklad.DB" "INSERT INTO records (Name, Kol, Cena) VALUES ('x', 1, 2)" 2>&1)" \
  "Error: in prepare, no such collation sequence: RUNOCASE"
check "integrity check" "$(shell "PRAGMA integrity_check")" "ok"
check "count" "$(shell "SELECT count(*) FROM records")" "20"
shell "INSERT INTO records (Name, Kol, Cena) VALUES ('ёлка', 1, 2)" >/dev/null
check "first by name, Ё right after Е" \
  "$(shell "SELECT Name FROM records WHERE Name >= 'Е' COLLATE RUNOCASE ORDER BY Name COLLATE RUNOCASE LIMIT 2" | tr '\n' ' ')" \
  "ёлка Ёрш "
check "the engine finds the changed file sound" "$("$admin" check "$work" 2>&1)" "$work/Sklad.DB: ok"
[ "$failures" -eq 0 ]
