#!/usr/bin/env bash
# Runs a Windows program of the build under wine as the Linux scripts run the Linux one:
#   wine_program.sh PROGRAM.exe ARGS...
# The arguments go through unchanged (`--threads N` included). Its output lines lose the
# carriage returns of Windows text output. Each run has a time limit.
set -uo pipefail
program="$1"; shift
export WINEDEBUG=-all
timeout "${TESSALINE_WINE_TIMEOUT:-300}" wine "$program" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
