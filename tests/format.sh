#!/usr/bin/env bash
# Every tracked C++ source laid out as .clang-format says: SOURCE_DIR is the checkout to check.
# Outside a git checkout there is no list of tracked files, and the test is skipped.
set -euo pipefail
source_dir="$1"
# The checkout may belong to another user than the one testing (root testing a user's clone).
git_in() { git -c safe.directory="$source_dir" -C "$source_dir" "$@"; }
if ! git_in rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format: $source_dir is not a git checkout"
  exit 77
fi
cd "$source_dir"
git_in ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
