#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it as a distribution would:
# lintian without errors or warnings, a valid desktop entry and AppStream metadata, stripped
# programs, and the run-time dependencies on the Qt platform plugin and libraries.
set -uo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1 (expected '$3', got '$2')"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/sklad_*.deb)"
dpkg-deb -x "$deb" "$work/root"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
check "lintian reports no error or warning" "$? $(grep -E '^[EW]:' "$work/lintian.log" | tr '\n' ' ')" "0 "
check "desktop entry valid" "$(desktop-file-validate "$work/root/usr/share/applications/sklad.desktop" 2>&1)" ""
appstreamcli validate --no-net "$work/root/usr/share/metainfo/ru.sklad.sklad.metainfo.xml" >"$work/appstream.log" 2>&1
check "AppStream metadata valid" "$?" "0"
for program in sklad sklad-admin; do
  check "$program stripped" "$(file -b "$work/root/usr/bin/$program" | grep -o 'not stripped')" ""
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in qt6-qpa-plugins qt6-translations-l10n libqt6widgets6 libsqlite3-0 libcsv3 libxlsxwriter4 libzip4 libpq5; do
  check "depends on $package" "$(echo "$depends" | grep -o "$package" | head -n 1)" "$package"
done
check "system-wide aliases marked as a configuration file" \
  "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null)" "/etc/xdg/sklad-engine/aliases.ini"
for size in 16x16 32x32 48x48 64x64 128x128 256x256 scalable; do
  check "icon $size" "$(ls "$work/root/usr/share/icons/hicolor/$size/apps/" 2>/dev/null | head -n 1 | cut -d. -f1)" "sklad"
done
check "the clerk's handbook installed with the program's data" "$(ls "$work/root/usr/share/sklad/" 2>/dev/null)" \
  "guide.ru.md
images"
check "the handbook's pictures installed beside it" \
  "$(ls "$work/root/usr/share/sklad/images/"*.png 2>/dev/null | wc -l)" \
  "$(ls "$(dirname "$0")/../../doc/images/"*.png | wc -l)"
[ "$failures" -eq 0 ]
