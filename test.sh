#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: in the normal build, then in
# a debug build under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, which also
# runs each fuzz target for a few seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
SKLAD_BUILD_TESTS=ON "$root/scripts/build.sh"
"$root/scripts/build-sanitized.sh"

export QT_QPA_PLATFORM=offscreen
status=0
(cd "$root/build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
(cd "$root/build-sanitize" &&
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900) || status=1
exit "$status"
