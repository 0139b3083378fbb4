#!/usr/bin/env bash
# Installs what is missing, builds, provisions the demo goods table on first run, starts Sklad.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
SKLAD_BUILD_TESTS=OFF "$root/scripts/build.sh"

admin="$root/build/tools/sklad-admin"
data="${XDG_DATA_HOME:-$HOME/.local/share}/sklad"
if ! "$admin" alias | grep -q '^DBDEMOS='; then
  "$admin" alias DBDEMOS "$data"
fi
directory="$("$admin" alias | sed -n 's/^DBDEMOS=//p')"
if [ ! -e "$directory/Sklad.DB" ]; then
  mkdir -p "$directory"
  "$admin" demo "$directory"
fi
exec "$root/build/app/sklad"
