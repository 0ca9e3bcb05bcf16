#!/usr/bin/env bash
# The Windows build against the Linux build, case by case:
#   compare_with_linux.sh LINUX_TESSALINE LINUX_PIXEL_HASH WINDOWS_TESSALINE(wrapper)
# - `info MODULE --json` prints the same JSON (the module path aside) for the three plug-ins;
# - every render case of tests/reference/cases.txt gives byte-identical points.bin,
#   triangles.bin and scene.json and the same decoded pixels on both. Each case renders over
#   the same input file (the "input" case's image at 1920 x 1080, made by the Linux build), since the host's
#   built-in background is drawn with the C library's float sine, whose last bits differ
#   between the two systems' libraries; the plug-ins and the engine are what is compared here.
#   A case without its own --threads renders with 4 engine threads on both sides.
set -euo pipefail
linux="$1"; pixel_hash="$2"; windows="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../reference" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

for m in basement up single; do
  "$linux" info "$m" --json | grep -v '"module":' > "$work/info_linux.json"
  "$windows" info "$m" --json | grep -v '"module":' > "$work/info_windows.json"
  if cmp -s "$work/info_linux.json" "$work/info_windows.json"; then
    echo "info $m: same JSON"
  else
    echo "FAIL info $m: the JSON differs" >&2; diff "$work/info_linux.json" "$work/info_windows.json" >&2 || true
    failures=$((failures + 1))
  fi
done

# The "input" case's picture at full size: the mask cases' paths are in 1920 x 1080 pixels.
input_args="$(grep '^input |' "$here/cases.txt" | cut -d'|' -f2 | sed 's/--size [0-9]*x[0-9]*/--size 1920x1080/')"
eval "set -- $input_args"
"$linux" render "$@" -o "$work/input.png" 2> "$work/input.err"
cases=0
while IFS='|' read -r name args; do
  name="$(echo "$name" | xargs)"
  case "$name" in ''|'#'*|input) continue ;; esac
  args="${args//@in/$work/input.png}"
  args="${args//@mask/$here/wave_mask.json}"
  eval "set -- $args"
  module="$1"; shift
  extra=()
  [[ " $* " == *" -i "* ]] || extra=(-i "$work/input.png")
  # Both sides render with several engine threads unless the case sets its own count.
  [[ " $* " == *" --threads "* ]] || extra+=(--threads 4)
  for side in linux windows; do
    program="$linux"; [ "$side" = windows ] && program="$windows"
    if ! "$program" render "$module" -o "$work/$name.$side.png" --capture "$work/$name.$side" \
         "${extra[@]}" "$@" 2> "$work/$name.$side.err"; then
      echo "FAIL $name: the $side render failed: $(cat "$work/$name.$side.err")" >&2
      failures=$((failures + 1)); continue 2
    fi
  done
  same=1
  for f in points.bin triangles.bin scene.json; do
    if ! cmp -s "$work/$name.linux/$f" "$work/$name.windows/$f"; then
      echo "FAIL $name: $f differs" >&2; same=0
    fi
  done
  a="$("$pixel_hash" "$work/$name.linux.png")"; b="$("$pixel_hash" "$work/$name.windows.png")"
  if [ "$a" != "$b" ]; then echo "FAIL $name: decoded pixels differ ($a, $b)" >&2; same=0; fi
  [ "$same" = 1 ] && echo "$name: points, triangles, scene and pixels identical ($a)"
  [ "$same" = 1 ] || failures=$((failures + 1))
  cases=$((cases + 1))
done < "$here/cases.txt"

[ "$cases" -gt 0 ] || { echo "no render case was compared" >&2; exit 1; }
if [ "$failures" -ne 0 ]; then echo "$failures comparisons failed" >&2; exit 1; fi
echo "info of 3 plug-ins and $cases render cases identical on Linux and Windows"
