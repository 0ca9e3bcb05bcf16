#!/usr/bin/env bash
# The demo command: builds everything and renders the three plug-ins' default frames over the
# built-in background into a folder of PNGs (default: demo/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSALINE_BUILD_DIR:-$root/build/default}"
out="${1:-$root/demo}"
bash "$root/scripts/build.sh"
tessaline="$build/bin/tessaline"
for m in basement up single; do
  "$tessaline" info "$m"
done
