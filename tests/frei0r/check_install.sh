#!/usr/bin/env bash
# An install of the filters works on its own: `cmake --install` into a fresh prefix, then
# ffmpeg finds each filter in <prefix>/lib/frei0r-1 and its frame equals tessaline render's.
#   check_install.sh BUILD_DIR TESSALINE PIXEL_HASH
set -euo pipefail
build="$1"; tessaline="$2"; pixel_hash="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib="$work/prefix/lib/frei0r-1"
for f in tessaline_basement.so tessaline_up.so tessaline_single.so tessaline/libtessaline_frei0r.so \
         tessaline/Tessaline.AEX tessaline/TessalineUp.AEX tessaline/TessalineSingle.AEX \
         tessaline/libVitrelle.so tessaline/libtessaline_platform.so; do
  [ -f "$lib/$f" ] || { echo "install lacks lib/frei0r-1/$f" >&2; exit 1; }
done
ffmpeg -y -v error -f lavfi -i testsrc=size=320x184:rate=30 -frames:v 1 -vf format=rgba "$work/in.png"
for m in basement up single; do
  FREI0R_PATH="$lib" ffmpeg -y -v error -f lavfi -i testsrc=size=320x184:rate=30 -frames:v 1 \
    -vf "format=rgba,frei0r=filter_name=tessaline_$m" "$work/$m.png" 2> "$work/$m.err"
  if [ -s "$work/$m.err" ]; then echo "tessaline_$m: $(cat "$work/$m.err")" >&2; exit 1; fi
  "$tessaline" render "$m" -i "$work/in.png" -o "$work/$m.ref.png"
  if [ "$("$pixel_hash" "$work/$m.png")" != "$("$pixel_hash" "$work/$m.ref.png")" ]; then
    echo "the installed tessaline_$m.so gives another frame than tessaline render" >&2; exit 1
  fi
done
# Without its module a filter refuses instances with one line, and the host goes on (ffmpeg
# stops with its own error, no crash).
rm "$lib/tessaline/TessalineSingle.AEX"
status=0
FREI0R_PATH="$lib" ffmpeg -y -v quiet -f lavfi -i testsrc=size=320x184:rate=30 -frames:v 1 \
  -vf "format=rgba,frei0r=filter_name=tessaline_single" "$work/none.png" 2> "$work/none.err" || status=$?
if [ "$status" -ne 1 ] || [ "$(grep -c . "$work/none.err")" -ne 1 ] ||
   ! grep -q '^tessaline_single: cannot load its module: .*TessalineSingle.AEX' "$work/none.err"; then
  echo "without its module: exit status $status, stderr: $(cat "$work/none.err")" >&2; exit 1
fi
echo "installed filters load from $lib and match tessaline render; without a module, one line"
