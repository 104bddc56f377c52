#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Shows that scripts/abi-check.sh tells a compatible change from a break:
# on a copy of the source tree it makes one change at a time to the public
# headers and checks the verdict.
#
#   an added C function                          passes as a compatible addition
#   a field inserted into VelaCodecInfo          fails
#   a function no longer exported                fails
#   a virtual function inserted before Release   fails (the vtables change)
#
# Usage: scripts/abi-selftest.sh WORK_DIR BASELINE [JOBS]
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
work=$1
baseline=$2
jobs=${3:-2}
case $work in /*) ;; *) work=$PWD/$work ;; esac
case $baseline in /*) ;; *) baseline=$PWD/$baseline ;; esac

src=$work/src
# A fresh build folder as well: the copy keeps the files' times, which an
# earlier run's objects, built from edited headers, would look newer than.
rm -rf "$src" "$work/build"
mkdir -p "$src"
# Through files, not pipes: /bin/sh has no pipefail, and a pipe would hide
# a failing git or tar behind the last command's status.
git -C "$top" ls-files -z --cached --others --exclude-standard >"$work/files"
tar -C "$top" --null -T "$work/files" -cf "$work/source.tar" --ignore-failed-read
tar -xf "$work/source.tar" -C "$src"
rm -f "$work/files" "$work/source.tar"

# edit FILE SED-SCRIPT: the change must apply.
edit() {
  cp "$src/$1" "$work/before"
  sed -i "$2" "$src/$1"
  if cmp -s "$src/$1" "$work/before"; then
    echo "abi-selftest: the edit of $1 did not apply: $2" >&2
    exit 1
  fi
}

restore() {
  for f in "$@"; do cp "$top/$f" "$src/$f"; done
}

failures=0
# expect pass|fail NAME: runs the check on the edited copy.
expect() {
  set +e
  "$top/scripts/abi-check.sh" "$src" "$work/build" "$baseline" "$jobs" >"$work/out.txt" 2>&1
  status=$?
  set -e
  if [ "$1" = pass ] && [ "$status" -eq 0 ] && grep -q "compatible addition" "$work/out.txt"; then
    echo "abi-selftest: $2: passes as a compatible addition, as it should"
  elif [ "$1" = fail ] && [ "$status" -ne 0 ] && grep -q "INCOMPATIBLE" "$work/out.txt"; then
    echo "abi-selftest: $2: fails, as it should; abidiff says:"
    grep -E "^\s+\[C\]|changed from|insertion|Removed function|[1-9][0-9]* Removed" "$work/out.txt" | head -n 4 | sed 's/^ */    /'
  else
    cat "$work/out.txt"
    echo "abi-selftest: $2: expected the check to $1, got exit status $status" >&2
    failures=$((failures + 1))
  fi
}

c_header=include/VelaAudioCodec_c.h
cxx_header=include/VelaAudioCodec.h
c_source=capi/c_interface.cpp

edit "$c_header" 's|^VELA_API void VelaEncoderRelease(VelaEncoder\* encoder);|&\nVELA_API int32_t VelaAbiSelfTestAddition(void);|'
edit "$c_source" '$a int32_t VelaAbiSelfTestAddition(void) { return 1; }'
expect pass "an added C function"
restore "$c_source"

restore "$c_header"
edit "$c_header" 's|^    int32_t auxCode; .*|&\n    int32_t inserted;|'
expect fail "a field inserted into VelaCodecInfo"

restore "$c_header"
edit "$c_header" 's|^VELA_API \(int32_t VelaGetTalkCodecType\)|\1|'
expect fail "VelaGetTalkCodecType no longer exported"

restore "$c_header"
edit "$cxx_header" 's|^    virtual void Release() = 0;|    virtual int Reset() { return 0; }\n&|'
expect fail "a virtual function inserted before Release"

[ "$failures" -eq 0 ] || exit 1
echo "abi-selftest: the check told every change correctly"
