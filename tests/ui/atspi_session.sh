#!/usr/bin/env bash
# Runs an accessibility client (a python3-pyatspi script) against the built program as a screen
# reader meets it: under a real X server, on a private session bus with the accessibility bus
# started on it. Exits 77, which the test counts as skipped, where the X server, the session bus
# or the accessibility bus cannot start or the client library is missing.
#   atspi_session.sh SCRIPT ARGUMENT...
set -uo pipefail
script="$1"
shift
launcher=/usr/libexec/at-spi-bus-launcher
skip() {
  echo "skipped: $1"
  exit 77
}
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session"
[ -x "$launcher" ] || skip "no $launcher (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no python3-pyatspi"

work="$(mktemp -d)"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM
export PYTHONDONTWRITEBYTECODE=1

# On the private session bus: the accessibility bus first, then the client.
dbus-run-session -- bash -c '
  launcher="$1" script="$2"
  shift 2
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    echo "skipped: the accessibility bus did not start"
    kill "$launcher_pid" 2>/dev/null
    exit 77
  fi
  /usr/bin/python3 "$script" "$@"
  status=$?
  kill "$launcher_pid" 2>/dev/null
  exit "$status"
' atspi-session "$launcher" "$script" "$@" 2> >(grep -v "^dbus-daemon\[" >&2)
