#!/usr/bin/env bash
# Runs recorder_check.exe against the recording winmm.dll under the session's Wine and
# compares the log it leaves with expected.log.
# usage: check_recorder.sh SESSION_DIR CHECK_EXE WINMM_DLL RUN_DIR
set -euo pipefail
session=$1 check_exe=$2 winmm_dll=$3 run_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../session/env.sh"
source "$here/../lib/fenu.sh"

rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$check_exe" "$winmm_dll" "$run_dir/"
FENU_WINMM_DEVICES=$(windows_path "$here/devices.txt") FENU_WINMM_LOG=$(windows_path "$run_dir/calls.log") \
  WINEDLLOVERRIDES=winmm=n timeout 60 wine "$run_dir/$(basename "$check_exe")" </dev/null | tr -d '\r'
if ! diff -u "$here/expected.log" "$run_dir/calls.log"; then
  echo "FAIL: the log differs from expected.log (- expected, + logged)"
  exit 1
fi
echo "ok: the log is as expected"
