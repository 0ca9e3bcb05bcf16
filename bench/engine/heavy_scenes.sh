#!/usr/bin/env bash
# Captures the scenes users render with the built modules (`tessaline render --capture`) and
# times libVitrelle against llvmpipe on them, beside the synthetic slivers, at 1, 2 and all
# threads, quality low and high, with our peak resident memory.
#
#   bench/engine/heavy_scenes.sh BUILD_DIR [CAPTURE_DIR] [-- more vitrelle_vs_llvmpipe options]
#
# The scenes (1920x1080 unless said):
#   basement_bottom  Basement, Max Triangles 10, Max Iterations 4, Mask Kind Bottom (916,128)
#   basement_window  Basement, Max Triangles 7, Max Iterations 4, Mask Kind Window (1,085,728;
#                    with Max Triangles 10 the triangle store runs out and nothing is drawn)
#   up_interval      Up, Max Iterations 5, Minimal Interval 1 (2,762,681; more iterations run
#                    the store out)
#   up_small         Up at 320x180, downsample 4 (an 80x45 frame), Rendering Mode Flat,
#                    Dispersion 770.22, Depend on Interval 584.53 (1,724,854)
#   basement_default, up_default, single_default  each plug-in's defaults
# The captures run with a 4 GB triangle-store budget (TESSALINE_MEMORY_BUDGET, unless set).
# --compare LIB among the bench options times another engine build beside ours instead of
# llvmpipe (e.g. an older commit's libVitrelle.so).
set -euo pipefail
build="${1:?usage: heavy_scenes.sh BUILD_DIR [CAPTURE_DIR] [-- bench options]}"
shift
captures=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then captures="$1"; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
if [ -z "$captures" ]; then captures="$(mktemp -d)"; fi
tessaline="$build/bin/tessaline"
bench="$build/bench/vitrelle_vs_llvmpipe"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

capture() {  # NAME MODULE render-options...
  local name="$1" module="$2"
  shift 2
  if [ ! -f "$captures/$name/scene.json" ]; then
    # The heavy scenes hold more triangles than the default memory budget allows.
    TESSALINE_MEMORY_BUDGET="${TESSALINE_MEMORY_BUDGET:-4000000000}" \
      "$tessaline" render "$module" -o "$scratch/$name.png" --quality low \
      --capture "$captures/$name" "$@" >&2
  fi
  echo "--capture $captures/$name"
}

args=()
args+=($(capture basement_bottom basement --size 1920x1080 --set "Max Triangles=10" \
  --set "Max Iterations=4" --set "Mask Kind=Bottom"))
args+=($(capture basement_window basement --size 1920x1080 --set "Max Triangles=7" \
  --set "Max Iterations=4" --set "Mask Kind=Window"))
args+=($(capture up_interval up --size 1920x1080 --set "Max Iterations=5" --set "Minimal Interval=1"))
args+=($(capture up_small up --size 320x180 --downsample 4 --set "Rendering Mode=Flat" \
  --set "Dispersion=770.22" --set "Depend on Interval=584.53"))
args+=($(capture basement_default basement --size 1920x1080))
args+=($(capture up_default up --size 1920x1080))
args+=($(capture single_default single --size 1920x1080))
echo "captures in $captures" >&2
exec "$bench" --meshes 100000,1000000 --threads 1,2,all --quality 0,1 --reps 3 "${args[@]}" "$@"
