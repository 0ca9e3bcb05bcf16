#!/usr/bin/env bash
# What one triangle costs a render: peak resident size of two runs of "Tessaline Up" that differ
# only in their triangle count, divided by the difference in triangles. The store, the flattened
# arrays and the engine's per-triangle data all grow with the count; the rest of the process
# does not. Up keeps its mesh in store nodes before flattening it, the costlier way.
# Every draw mode, the fill modes ("Rough", "Flat", "Phong") and the line modes ("Line",
# "Wire"), at one engine thread and at all of them, for one render; then one mode of each
# family over a three-frame sequence, where the engine still holds the last frame's data while
# the next mesh is built.
#   bash bench/memory/bytes_per_triangle.sh [build/default/bin/tessaline]
set -euo pipefail
t="${1:-build/default/bin/tessaline}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
common=(--size 320x180 --downsample 4 --set Dispersion=770.22)
triangles() {  # Depend on Interval -> triangles of that mesh
    "$t" render up -o "$dir/out.png" "${common[@]}" --stats --set "Depend on Interval=$1" 2>&1 |
        awk '/stats: triangles/ {gsub(",", "", $3); print $3}'
}
peak() {  # render|sequence, mode, threads, Depend on Interval -> peak kilobytes
    local what=(render up -o "$dir/out.png")
    [[ $1 == sequence ]] && what=(sequence up -o "$dir/f_%04d.png" --frames 3)
    /usr/bin/time -f "rss %M" "$t" "${what[@]}" "${common[@]}" --quiet --threads "$3" \
        --set "Rendering Mode=$2" --set "Depend on Interval=$4" 2>&1 | awk '/^rss/ {print $2}'
}
n1=$(triangles 200)
n2=$(triangles 584.53)
echo "meshes of $n1 and $n2 triangles; bytes per triangle:"
report() {  # render|sequence, mode, threads
    local k1 k2
    k1=$(peak "$1" "$2" "$3" 200)
    k2=$(peak "$1" "$2" "$3" 584.53)
    awk -v what="$1" -v mode="$2" -v th="$3" -v n1="$n1" -v k1="$k1" -v n2="$n2" -v k2="$k2" \
        'BEGIN {printf "  %-8s %-5s threads %-3s %6.1f  (%d KB, %d KB peak)\n", what, mode,
                (th == 0 ? "all" : th), (k2 - k1) * 1024 / (n2 - n1), k1, k2}'
}
for mode in Rough Flat Phong Line Wire; do
    for threads in 1 0; do report render "$mode" "$threads"; done
done
for mode in Phong Wire; do
    for threads in 1 0; do report sequence "$mode" "$threads"; done
done
