#!/usr/bin/env bash
# The test command: builds everything and runs the whole test suite: the Linux build first;
# then the same suite built with AddressSanitizer + UndefinedBehaviorSanitizer (build/address)
# and the engine's thread tests built with ThreadSanitizer (build/thread)
# (TESSALINE_SANITIZERS=0 skips the two); then the 32-bit Windows build under wine
# (scripts/test_win32.sh; TESSALINE_SKIP_WIN32=1 skips it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSALINE_BUILD_DIR:-$root/build/default}"
bash "$root/scripts/build.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${TESSALINE_SANITIZERS:-1}" != "0" ]; then
  cd "$root"
  cmake --preset address >/dev/null
  cmake --build build/address -j "$jobs"
  # ffmpeg and melt are not built with the sanitizer, so a sanitized filter cannot load into
  # them: the tests that run them stay in the plain build (the filters' own calls are tested
  # here through FilterDirect.*).
  # intercept_tls_get_addr=0: the leak checker's tracking of dynamic TLS crashes at exit once
  # threads have used the thread_local state of a module loaded with dlopen (the mesh builders'
  # generator and triangle counter: plain integers that hold no allocation).
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/address --output-on-failure -j "$jobs" \
      -E '^(ToolTest\.|Modules/FfmpegFilterTest\.|frei0r\.)'
  cmake --preset thread >/dev/null
  cmake --build build/thread -j "$jobs" --target engine_tests
  TSAN_OPTIONS=halt_on_error=1 build/thread/tests/engine_tests --gtest_filter='Threads.*'
fi

if [ "${TESSALINE_SKIP_WIN32:-0}" != 1 ]; then
  bash "$root/scripts/test_win32.sh"
fi
