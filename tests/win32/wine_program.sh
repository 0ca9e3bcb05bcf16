#!/usr/bin/env bash
# Runs a Windows program of the build under wine as the Linux scripts run the Linux one:
#   wine_program.sh PROGRAM.exe ARGS...
# Its output lines lose the carriage returns of Windows text output. Each run has a time limit.
# Until the engine's pool stops without joining at exit (a pool with workers hangs the exit
# under wine), `--threads N` is passed on as `--threads 1` and a render without it gets it; the
# images do not depend on the thread count.
set -uo pipefail
program="$1"; shift
args=()
threads_given=0
render=0
if [ "${1:-}" = render ] || [ "${1:-}" = sequence ]; then render=1; fi
while [ $# -gt 0 ]; do
  if [ "$1" = --threads ] && [ $# -ge 2 ]; then
    args+=(--threads 1); shift 2; threads_given=1; continue
  fi
  args+=("$1"); shift
done
[ "$render" = 1 ] && [ "$threads_given" = 0 ] && args+=(--threads 1)
export WINEDEBUG=-all
timeout "${TESSALINE_WINE_TIMEOUT:-300}" wine "$program" "${args[@]}" | tr -d '\r'
exit "${PIPESTATUS[0]}"
