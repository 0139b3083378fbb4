#!/bin/bash
# Remakes the workbooks LibreOffice saved of the workbook test's cases (one .xlsx and one .ods a
# case), which that test reads on machines without LibreOffice. Needs soffice
# (apt-get install --no-install-recommends libreoffice-calc-nogui) and a build with the tests:
#   tests/goodsfiles/libreoffice/remake.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
command -v soffice >/dev/null || { echo "remake.sh: soffice is not installed" >&2; exit 1; }
rm -f "$here"/*.xlsx "$here"/*.ods
SKLAD_KEEP_LIBREOFFICE_FILES=1 "$build/tests/goodsfiles/workbooks_test" \
    --gtest_filter=Workbooks.whatLibreOfficeSavesImportsTheSame
ls -l "$here"
