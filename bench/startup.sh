#!/usr/bin/env bash
# Start-up and memory of the built program on a display of its own (Xvfb):
#  - milliseconds from exec to the first painted window, median of $RUNS runs each (default 15),
#    in turns: the program on the demo goods, the smallest and the largest bench table, against
#    plain Qt windows of the same size (sklad-emptywindow): the target is the one showing a label
#    and a table view of nine rows; the empty one and the one with only the label are context;
#  - the program's peak resident memory (VmHWM) after opening a goods table and browsing it
#    (PageDown a few times, Ctrl+End, Ctrl+Home), on the smallest and the largest bench table.
# Usage: bench/startup.sh BUILD_DIR [--ten-million]
set -euo pipefail
build="$(cd "${1:?Usage: startup.sh BUILD_DIR [--ten-million]}" && pwd)"
shift
runs="${RUNS:-15}"
admin="$build/tools/sklad-admin"
work="$(mktemp -d /tmp/sklad-startup-XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    # Waited for: a server still going away would answer the next run's check for its display.
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
# A black root window: the probe takes the first non-black pixel of a window as its first paint.
# -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
Xvfb ":$display" -screen 0 1280x1024x24 -br -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "startup.sh: Xvfb did not start on $DISPLAY" >&2
  exit 1
fi

# The program finds its table through the DBDEMOS alias, kept here in a configuration of our own.
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
tables="$("$build/bench/sklad-bench" --prepare-only "$@")"
smallest="$(dirname "$(head -n 1 <<<"$tables")")"
demo="$work/demo"
mkdir "$demo"
"$admin" demo "$demo" >/dev/null
largest="$(dirname "$(tail -n 1 <<<"$tables")")"
size_of() { basename "$1" | sed 's/^goods-//'; }

median() { LC_ALL=C sort -n | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds to the first paint of each program in turn, one line per program per run.
time_startups() {
  "$admin" alias DBDEMOS "$smallest" >/dev/null
  "$build/bench/firstpaint" "$build/app/sklad" >/dev/null
  "$build/bench/firstpaint" "$build/bench/sklad-emptywindow" >/dev/null
  for _ in $(seq "$runs"); do
    "$admin" alias DBDEMOS "$demo" >/dev/null
    echo "demo $("$build/bench/firstpaint" "$build/app/sklad")"
    echo "table $("$build/bench/firstpaint" "$build/bench/sklad-emptywindow" --table)"
    "$admin" alias DBDEMOS "$smallest" >/dev/null
    echo "small $("$build/bench/firstpaint" "$build/app/sklad")"
    echo "empty $("$build/bench/firstpaint" "$build/bench/sklad-emptywindow")"
    echo "label $("$build/bench/firstpaint" "$build/bench/sklad-emptywindow" --label)"
    "$admin" alias DBDEMOS "$largest" >/dev/null
    echo "large $("$build/bench/firstpaint" "$build/app/sklad")"
  done
}

# Opens the program on a table, browses it from the keyboard, prints its peak RSS in kB.
peak_rss() {
  "$admin" alias DBDEMOS "$1" >/dev/null
  "$build/app/sklad" &
  local pid=$!
  local window
  window="$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)"
  xdotool windowfocus --sync "$window"
  # A click on a row of the grid gives it the keyboard.
  xdotool mousemove --window "$window" 100 80 click 1
  sleep 0.3
  xdotool key --delay 150 Next Next Next Next Next ctrl+End ctrl+Home
  sleep 0.5
  if [ -n "${SCREENSHOT_DIR:-}" ]; then import -window root "$SCREENSHOT_DIR/browsed-$(size_of "$1").png"; fi
  sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

times="$(time_startups)"
median_of() { awk -v name="$1" '$1 == name { print $2 }' <<<"$times" | median; }
small_kb="$(peak_rss "$smallest")"
large_kb="$(peak_rss "$largest")"

LC_ALL=C awk -v runs="$runs" -v e="$(median_of empty)" -v t="$(median_of label)" -v b="$(median_of table)" \
  -v d="$(median_of demo)" -v s="$(median_of small)" -v l="$(median_of large)" \
  -v sn="$(size_of "$smallest")" -v ln="$(size_of "$largest")" -v sk="$small_kb" -v lk="$large_kb" 'BEGIN {
  printf "Start-up, exec to first painted window (Xvfb), median of %d runs:\n", runs
  printf "  plain Qt window, empty                  %7.1f ms\n", e
  printf "  plain Qt window with a label            %7.1f ms\n", t
  printf "  plain Qt window with a label and table  %7.1f ms  (the yardstick: sklad within 1.10x)\n", b
  printf "  sklad, demo goods                       %7.1f ms  (%.2fx the yardstick)\n", d, d / b
  printf "  sklad, %8d goods                  %7.1f ms  (%.2fx the yardstick)\n", sn, s, s / b
  printf "  sklad, %8d goods                  %7.1f ms  (%.2fx the yardstick)\n", ln, l, l / b
  printf "Peak RSS (VmHWM) after opening and browsing:\n"
  printf "  %8d goods   %7.1f MB\n", sn, sk / 1024
  printf "  %8d goods   %7.1f MB  (%+.1f MB)\n", ln, lk / 1024, (lk - sk) / 1024
}'
