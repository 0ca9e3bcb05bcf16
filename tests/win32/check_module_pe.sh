#!/usr/bin/env bash
# Checks one Windows module file with objdump -p: a 32-bit PE DLL that exports `main` (ordinal 1)
# and nothing else, imports Vitrelle.dll and otherwise only system DLLs (the C++ runtime and
# the threads library are linked in), and carries in .rsrc the PIPL 16000, the bitmaps 779 to
# 783, 999 and 1047, and the dialog 777.
# With "engine" as third argument it checks Vitrelle.dll instead: the engine's ten functions
# exported and nothing else, only system DLLs imported.
set -euo pipefail
objdump="$1"
module="$2"
kind="${3:-module}"
[ -f "$module" ] || { echo "no module file $module" >&2; exit 1; }
dump="$("$objdump" -p "$module")"
fail() { echo "$module: $*" >&2; exit 1; }

grep -q 'file format pei-i386' <<<"$dump" || fail "not a 32-bit PE file"
grep -qE '^Characteristics .*' <<<"$dump" && grep -q 'DLL' <<<"$(grep -A12 '^Characteristics' <<<"$dump")" \
  || fail "not a DLL"
grep -q '^Magic[[:space:]]*010b' <<<"$dump" || fail "not PE32 (optional header magic 010b)"

exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[/{print $NF; next} on{exit}' <<<"$dump" | tr '\n' ' ')"
imports="$(awk '/DLL Name:/{print $3}' <<<"$dump" | sort | tr '\n' ' ')"
if [ "$kind" = engine ]; then
  want="__GetDeep __RasterScene __RasterSolid __SetDeep __SetDrawMode __SetDubleSide __SetQuality __SetUseMultyRefract vitrelle_capture vitrelle_last_status vitrelle_set_abort_callback vitrelle_set_memory_limit vitrelle_set_progress_callback vitrelle_set_threads vitrelle_stop_threads "
  [ "$exports" = "$want" ] || fail "exports '$exports' (expected: $want)"
  for dll in $imports; do
    case "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" in
      kernel32.dll|msvcrt.dll) ;;
      *) fail "imports $dll, which is not a system DLL" ;;
    esac
  done
  echo "$module: PE32 DLL exporting the engine's ten functions; imports $imports"
  exit 0
fi
[ "$exports" = "main " ] || fail "exports '$exports' (expected: main)"
grep -q 'Export Address Table -- Ordinal Base 1' <<<"$dump" || fail "main is not ordinal 1"

grep -q 'Vitrelle.dll ' <<<"$imports" || fail "does not import Vitrelle.dll (imports: $imports)"
for dll in $imports; do
  case "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" in
    vitrelle.dll|kernel32.dll|user32.dll|gdi32.dll|shell32.dll|msvcrt.dll) ;;
    *) fail "imports $dll, which is neither the engine nor a system DLL" ;;
  esac
done

# The resource directory: type entries at two spaces, their ids at four.
resources="$(awk '
  /^[0-9a-f]+   Entry: name: .*: PIPL,/ {type="PIPL"; next}
  /^[0-9a-f]+   Entry: ID: / {type=$4; next}
  /^[0-9a-f]+     Entry: ID: / {print type, $4}' <<<"$dump" | sed 's/,//g' |
  while read -r type id; do printf '%s:%d\n' "$type" "$id"; done | sort | tr '\n' ' ')"
for want in PIPL:16000 0x000002:779 0x000002:780 0x000002:781 0x000002:782 0x000002:783 \
            0x000002:999 0x000002:1047 0x000005:777; do
  grep -q "$want " <<<"$resources " || fail "no resource $want in .rsrc (found: $resources)"
done
echo "$module: PE32 DLL exporting main; imports Vitrelle.dll and system DLLs ($imports);" \
     "resources PIPL 16000, BITMAP 779-783 999 1047, DIALOG 777"
