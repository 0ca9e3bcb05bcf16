#!/usr/bin/env bash
# The demo command: builds everything and renders the three plug-ins' default frames over the
# built-in background into a folder of PNGs: basement.png, up.png and single.png in the folder
# given as the first argument (default: demo/ in the repository, which git ignores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSALINE_BUILD_DIR:-$root/build/default}"
out="${1:-$root/demo}"
bash "$root/scripts/build.sh"
"$build/bin/tessaline" demo -o "$out" >/dev/null
echo "The three default frames are in $out:"
for name in basement up single; do
  echo "  $out/$name.png"
done
