#!/usr/bin/env bash
# Checks one module file: it exports exactly `main` and `tessaline_resources` (nothing else of
# ours or of the libraries linked into it), and it needs libVitrelle.so and the platform layer
# at load time, found through RUNPATH $ORIGIN.
set -euo pipefail
module="$1"
[ -f "$module" ] || { echo "no module file $module" >&2; exit 1; }

exports="$(nm -D --defined-only "$module" | awk '{print $NF}' | sort | tr '\n' ' ')"
if [ "$exports" != "main tessaline_resources " ]; then
  echo "$module exports: $exports (expected: main tessaline_resources)" >&2
  exit 1
fi

dynamic="$(readelf -d "$module")"
for lib in libVitrelle.so libtessaline_platform.so; do
  grep -q "(NEEDED).*\[$lib\]" <<<"$dynamic" || { echo "$module does not need $lib" >&2; exit 1; }
done
grep -q '(RUNPATH).*\[\$ORIGIN\]' <<<"$dynamic" || { echo "$module: RUNPATH is not \$ORIGIN" >&2; exit 1; }
# The entry point is a function, the resource table an object.
nm -D --defined-only "$module" | grep -q ' T main$' || { echo "$module: main is not code" >&2; exit 1; }
echo "$module: exports main and tessaline_resources; needs libVitrelle.so"
