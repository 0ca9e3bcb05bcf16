#!/usr/bin/env bash
# The Windows half of the test command: cross-builds the 32-bit DLLs and the Windows suites
# (preset win32) and runs them under wine, each test with a time limit. Installs what it needs
# on a fresh machine (scripts/setup_win32.sh). The wine prefix lives in the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSALINE_WIN32_BUILD_DIR:-$root/build/win32}"
export TESSALINE_WIN32_PREFIX="${TESSALINE_WIN32_PREFIX:-$root/build/win32-deps}"
bash "$root/scripts/setup_win32.sh"

jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
# The Linux build that the Windows one is compared with (made by the test command first).
linux_build="${TESSALINE_BUILD_DIR:-$root/build/default}"
[ -x "$linux_build/bin/tessaline" ] || linux_build=""
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DTESSALINE_WIN32_PREFIX="$TESSALINE_WIN32_PREFIX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_BENCH=OFF -DTESSALINE_LINUX_BUILD_DIR="$linux_build" >/dev/null
cmake --build "$build" -j "$jobs"

export WINEPREFIX="${WINEPREFIX:-$build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine installers
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test_win32: making the wine prefix $WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w
fi
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 120 || status=$?
timeout 30 wineserver -k 2>/dev/null || true
WINEPREFIX="$build/wine-display" timeout 30 wineserver -k 2>/dev/null || true
exit "$status"
