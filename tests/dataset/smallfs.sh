#!/usr/bin/env bash
# Runs a test program with SKLAD_SMALL_FS naming the folder of a fresh 2 MiB file system: a
# tmpfs mounted directly as root, or in a user namespace of its own otherwise. Where neither is
# allowed, the test is skipped (exit code 77).
set -uo pipefail
program="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
run='mount -t tmpfs -o size=2m sklad-small "$0" && SKLAD_SMALL_FS="$0" "$1"'
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  exec unshare -m sh -c "$run" "$folder" "$program"
elif unshare -Urm true 2>/dev/null; then
  exec unshare -Urm sh -c "$run" "$folder" "$program"
fi
echo "skipped: no file system of our own can be mounted here"
exit 77
