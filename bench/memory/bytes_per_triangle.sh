#!/usr/bin/env bash
# What one triangle costs a render: peak resident size of two renders of "Tessaline Up" that
# differ only in their triangle count (Wire, the draw mode that costs the engine most; one engine
# thread), divided by the difference in triangles. The store, the flattened arrays and the
# engine's per-triangle data all grow with the count; the rest of the process does not.
#   bash bench/memory/bytes_per_triangle.sh [build/default/bin/tessaline]
set -euo pipefail
t="${1:-build/default/bin/tessaline}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
measure() {  # Depend on Interval -> "triangles kilobytes"
    /usr/bin/time -f "rss %M" "$t" render up -o "$dir/out.png" --size 320x180 --downsample 4 \
        --threads 1 --stats --set "Rendering Mode=Wire" --set Dispersion=770.22 \
        --set "Depend on Interval=$1" 2>&1 |
        awk '/stats: triangles/ {gsub(",", "", $3); n = $3} /^rss/ {k = $2} END {print n, k}'
}
read -r n1 k1 < <(measure 200)
read -r n2 k2 < <(measure 584.53)
echo "triangles $n1: ${k1} KB peak; triangles $n2: ${k2} KB peak"
awk -v n1="$n1" -v k1="$k1" -v n2="$n2" -v k2="$k2" \
    'BEGIN {printf "bytes per triangle: %.0f\n", (k2 - k1) * 1024 / (n2 - n1)}'
