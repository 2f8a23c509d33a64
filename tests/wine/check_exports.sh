#!/usr/bin/env bash
# The recording DLL must offer exactly the seven operations, undecorated, and lean on no
# DLL that Wine's own winmm would bring.
# usage: check_exports.sh OBJDUMP WINMM_DLL
set -euo pipefail
headers=$("$1" -p "$2")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
want=$(printf '%s\n' midiOutClose midiOutGetDevCapsW midiOutGetNumDevs midiOutOpen midiOutReset \
  midiOutSetVolume midiOutShortMsg)
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort | tr '\n' ' ')
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $imports"
[ "$exports" = "$want" ] || { echo "FAIL: expected the exports $(tr '\n' ' ' <<<"$want")"; exit 1; }
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "FAIL: expected imports of KERNEL32 and msvcrt only"; exit 1; }
echo "ok"
