#!/usr/bin/env bash
# The test command: builds everything and runs the whole test suite: the Linux build first,
# then the 32-bit Windows build under wine (scripts/test_win32.sh; TESSALINE_SKIP_WIN32=1 skips it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSALINE_BUILD_DIR:-$root/build/default}"
bash "$root/scripts/build.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
if [ "${TESSALINE_SKIP_WIN32:-0}" != 1 ]; then
  bash "$root/scripts/test_win32.sh"
fi
