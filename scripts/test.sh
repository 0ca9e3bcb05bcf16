#!/usr/bin/env bash
# The test command: builds everything and runs the whole test suite; then the same suite built
# with AddressSanitizer + UndefinedBehaviorSanitizer (build/address), and the engine's thread
# tests built with ThreadSanitizer (build/thread). TESSALINE_SANITIZERS=0 skips the two.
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
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/address --output-on-failure -j "$jobs"
  cmake --preset thread >/dev/null
  cmake --build build/thread -j "$jobs" --target engine_tests
  TSAN_OPTIONS=halt_on_error=1 build/thread/tests/engine_tests --gtest_filter='Threads.*'
fi
