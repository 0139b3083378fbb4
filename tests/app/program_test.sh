#!/usr/bin/env bash
# Runs the built program under a real X server (Xvfb) as a user would:
# a new user's first start with the system-wide alias file that the package installs (the fourth
# argument) makes the demo goods and shows them, and a later start that finds them lost fails;
# a normal start with no locale set maps the main window and "Выход" ends it with exit code 0;
# a start without its table shows "Application Error", never the main window, and ends with 1;
# the goods on the test server (whose state folder is the third argument) show the same way, and
# a server that does not answer fails the start as a missing table does.
set -uo pipefail
sklad="$1"
admin="$2"
server_state="$3"
system_aliases="$4"
work="$(mktemp -d)"
failures=0

# Xvfb picks a free display and writes its number once it accepts connections; -noreset keeps
# it accepting while it would otherwise reset after each program that disconnects.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM
# The program runs as a login without any locale set would; the window search reads titles as UTF-8.
unset LANG LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_MONETARY
xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }

# Prints the id of the first visible window whose title matches, waiting up to 15 s.
wait_for_window() {
  for _ in $(seq 150); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1 (expected '$3', got '$2')"; failures=$((failures + 1)); fi
}

# A start whose table cannot be opened: the failure box, no main window, exit code 1.
expect_start_failure() {
  local name="$1"
  "$sklad" &
  local pid=$!
  local box
  box="$(wait_for_window "Application Error")" || box=""
  check "$name: failure box shown" "$([ -n "$box" ] && echo yes || echo no)" yes
  check "$name: main window never shown" \
    "$(xdotool search --onlyvisible --name "Программа складского учета" 2>/dev/null | wc -l)" 0
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return
  fi
  wait "$pid"
  check "$name: exit code" "$?" 1
}

# A new user: nothing in the home folder, the package's alias file in the system's configuration.
mkdir -p "$work/system/sklad-engine"
cp "$system_aliases" "$work/system/sklad-engine/aliases.ini"
export XDG_CONFIG_HOME="$work/new-user/config" XDG_DATA_HOME="$work/new-user/data" XDG_CONFIG_DIRS="$work/system"
"$sklad" &
pid=$!
window="$(wait_for_window "Программа складского учета")" || window=""
check "first start shows the main window" "$([ -n "$window" ] && echo yes || echo no)" yes
check "first start made the demo goods" "$([ -f "$work/new-user/data/sklad/Sklad.DB" ] && echo yes || echo no)" yes
kill "$pid" 2>/dev/null
wait "$pid"

# Later starts of the same user: a lost table is not replaced by demo goods.
rm -f "$work/new-user/data/sklad/Sklad.DB"*
expect_start_failure "later start, table deleted"
check "no demo goods made again" "$([ -e "$work/new-user/data/sklad/Sklad.DB" ] && echo yes || echo no)" no
rm -rf "$work/new-user/data/sklad"
expect_start_failure "later start, its folder not there"
check "no folder made" "$([ -e "$work/new-user/data/sklad" ] && echo yes || echo no)" no
unset XDG_DATA_HOME

export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/no-system-config"
expect_start_failure "alias undefined"

"$admin" alias DBDEMOS "$work/data" >/dev/null
mkdir -p "$work/data"
expect_start_failure "table missing"

printf 'not a table at all, just text\n' > "$work/data/Sklad.DB"
before="$(sha256sum < "$work/data/Sklad.DB")"
expect_start_failure "damaged table"
check "damaged table left untouched" "$(sha256sum < "$work/data/Sklad.DB")" "$before"

rm "$work/data/Sklad.DB"
"$admin" demo "$work/data" >/dev/null
"$sklad" &
pid=$!
window="$(wait_for_window "Программа складского учета")" || window=""
check "main window shown" "$([ -n "$window" ] && echo yes || echo no)" yes
if [ -n "$window" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  check "client width" "$WIDTH" 605
  check "window icon given to the desktop" "$(xprop -id "$window" _NET_WM_ICON | grep -c 'Icon (')" 1
  # "Выход" stands on the menu bar right after "Сортировка".
  xdotool mousemove --window "$window" 100 10 click 1
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  check "program ended by Выход" running ended
  kill "$pid"
fi
wait "$pid"
check "exit code after Выход" "$?" 0

# The same goods on a server: one alias command, then the program as before.
"$admin" alias DBDEMOS "$(cat "$server_state/uri")" >/dev/null
"$admin" demo DBDEMOS >/dev/null
"$sklad" &
pid=$!
window="$(wait_for_window "Программа складского учета")" || window=""
check "main window shown on the server's goods" "$([ -n "$window" ] && echo yes || echo no)" yes
kill "$pid" 2>/dev/null
wait "$pid"

"$admin" alias DBDEMOS "postgresql://sklad@127.0.0.1:1/sklad" >/dev/null
expect_start_failure "server not answering"
"$admin" alias DBDEMOS "$work/data" >/dev/null

# A table the user may read but not write opens read-only, and the caption says so.
chmod -R a+rX "$work"
if [ "$(id -u)" -eq 0 ]; then
  reader=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
  chmod a-w "$work/data/Sklad.DB" "$work/data"
  reader=()
fi
"${reader[@]}" env HOME="$work" "$sklad" &
pid=$!
window="$(wait_for_window "Программа складского учета \\(только чтение\\)$")" || window=""
check "read-only table said in the caption" "$([ -n "$window" ] && echo yes || echo no)" yes
kill "$pid" 2>/dev/null
wait "$pid"
chmod u+w "$work/data"

[ "$failures" -eq 0 ]
