#!/usr/bin/env bash
# Renders the handbook's pictures from the real program: builds it, makes the demo goods in a
# folder of its own, starts the window under a private Xvfb in Russian and drives it with
# xdotool, one picture per step, into doc/images/. Run it again whenever the window changes.
#   scripts/screenshots.sh [DISPLAY_NUMBER]     (default: the first free one from :90)
# The build keeps SKLAD_BUILD_TESTS as given (OFF when unset, as run.sh builds).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
images="$root/doc/images"
"$root/scripts/install-deps.sh"
SKLAD_BUILD_TESTS="${SKLAD_BUILD_TESTS:-OFF}" "$root/scripts/build.sh"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

number="${1:-90}"
while [ -z "${1:-}" ] && [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# The program's aliases and goods live in the temporary folder, apart from the user's own.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/none"
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
unset QT_QPA_PLATFORM
admin="$root/build/tools/sklad-admin"
mkdir -p "$work/goods"
"$admin" alias DBDEMOS "$work/goods" >/dev/null
"$admin" demo "$work/goods" >/dev/null

# The window whose title begins with $1, once it shows (at most 10 s).
shownWindow() {
  local found=""
  for _ in $(seq 100); do
    found="$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  echo "screenshots.sh: no window \"$1\" appeared" >&2
  return 1
}

"$root/build/app/sklad" &
pids+=($!)
window="$(shownWindow 'Программа складского учета')"

# Clicks go to the middle of a control; the controls' places are those of the window's
# definition, below the menu bar.
menuBar=18
click() { xdotool mousemove --window "$window" "$1" $((menuBar + $2)) click 1; sleep 0.3; }
typeInto() { click "$1" "$2"; xdotool key ctrl+a; xdotool type --delay 30 "$3"; sleep 0.2; }
shoot() { sleep 0.6; import -window "$1" "$images/$2"; echo "doc/images/$2"; }
post() { xdotool key Tab; click 196 196; }      # the navigator's "Post edit"

mkdir -p "$images"
shoot "$window" window.png

typeInto 568 178 "гв"                           # Edit2, then "Найти по наименованию -->"
click 464 180
shoot "$window" find.png

typeInto 204 226 "10"                           # Edit3 and Edit4, then "Показать" (по ценам)
typeInto 204 258 "100"
click 340 236
shoot "$window" range.png

# Two saved changes of the current product give its history lines of its own.
typeInto 532 74 "15,5"                          # the price box
post
typeInto 532 42 "650"                           # the quantity box
post
xdotool mousemove --window "$window" 140 8 click 1 # the menu "Правка"
sleep 0.4
xdotool mousemove --window "$window" 213 50 click 1 # "История записи…"
shoot "$(shownWindow 'История записи')" history.png

# A count of the demo goods: the window beside the main one, three quantities typed.
xdotool key Escape                                  # the history closes
click 340 268                                       # "Вернуться": all the goods, in price order
xdotool mousemove --window "$window" 187 8 click 1  # the menu "Отчёты"
sleep 0.4
xdotool mousemove --window "$window" 230 72 click 1 # "Пересчёт…"
count="$(shownWindow 'Пересчёт')"
for quantity in 11950 8000 "2512,5"; do xdotool type --delay 30 "$quantity"; xdotool key Return; sleep 0.3; done
shoot "$count" count.png
