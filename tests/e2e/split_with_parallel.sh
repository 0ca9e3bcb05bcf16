#!/usr/bin/env bash
# A 10-frame sequence split into ranges run by GNU parallel gives the files of one run, byte for
# byte (the README's example). $1: the tessaline program.
set -euo pipefail
t="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
look=(single --size 160x90 --length 10 --key "Rotate UV@0=0" --key "Rotate UV@9=90" --quiet)
"$t" sequence "${look[@]}" -o "$dir/one/f_%04d.png" --frames 10
parallel --will-cite -q -j 3 "$t" sequence "${look[@]}" -o "$dir/split/f_%04d.png" --frames {} \
  ::: 0-3 4-6 7-9
test "$(ls "$dir/split" | wc -l)" -eq 10
diff -r "$dir/one" "$dir/split"
