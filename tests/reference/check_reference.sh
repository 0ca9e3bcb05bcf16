#!/usr/bin/env bash
# Renders every case of cases.txt with the tessaline program and compares what the engine was
# given (points.bin, triangles.bin, scene.json) and the decoded pixels with the committed
# hashes in reference_hashes.txt. With --update it writes that file instead.
#   check_reference.sh TESSALINE PIXEL_HASH [--update]
set -euo pipefail
tessaline="$1"; pixel_hash="$2"; mode="${3:-check}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
results="$work/results.txt"
: > "$results"
while IFS='|' read -r name args; do
  name="$(echo "$name" | xargs)"
  case "$name" in ''|'#'*) continue ;; esac
  args="${args//@in/$work/input.png}"
  args="${args//@mask/$here/wave_mask.json}"
  eval "set -- $args"
  module="$1"; shift
  mkdir -p "$work/$name"
  if ! "$tessaline" render "$module" -o "$work/$name.png" --capture "$work/$name" "$@" \
       2> "$work/$name.err"; then
    echo "FAIL $name: render failed: $(cat "$work/$name.err")" >&2
    exit 1
  fi
  h() { sha256sum "$1" | cut -c1-16; }
  echo "$name $(h "$work/$name/points.bin") $(h "$work/$name/triangles.bin")" \
       "$(h "$work/$name/scene.json") $("$pixel_hash" "$work/$name.png")" >> "$results"
done < "$here/cases.txt"

if [ "$mode" = --update ]; then
  { echo "# case points triangles scene pixels (written by check_reference.sh --update)"
    cat "$results"; } > "$here/reference_hashes.txt"
  echo "reference hashes written: $here/reference_hashes.txt"
  exit 0
fi
if diff <(grep -v '^#' "$here/reference_hashes.txt") "$results"; then
  echo "all $(wc -l < "$results") cases match their reference hashes"
else
  echo "renders differ from the reference hashes (lines above: < reference, > now)" >&2
  exit 1
fi
