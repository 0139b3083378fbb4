#!/usr/bin/env bash
# Runs every fuzz target for as long as asked: scripts/fuzz.sh [SECONDS-EACH] (default 60).
# Inputs that find something new are kept in build-sanitize/fuzz/corpus-<target>; the seed
# corpora in fuzz/corpus/ are read, never written; a crashing input is saved beside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/install-deps.sh"
"$root/scripts/build-sanitized.sh"
status=0
for target in numbers_fuzz findkeys_fuzz aliases_fuzz collation_fuzz logpages_fuzz address_fuzz terminaltext_fuzz \
  workbook_fuzz; do
  scratch="$root/build-sanitize/fuzz/corpus-$target"
  mkdir -p "$scratch"
  echo "== $target, $seconds s"
  "$root/build-sanitize/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch" "$root/fuzz/corpus/$target" || status=1
done
exit "$status"
