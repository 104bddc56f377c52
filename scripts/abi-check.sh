#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares the ABI of libVelaAudioCodec.so, built from SOURCE with debug
# information, against the committed baseline, with libabigail's abidiff.
#
#   no change                       passes
#   additions only (new functions)  passes, and says a minor version is due
#   anything else (a removed or changed function or variable, a changed
#   type behind them)               fails with abidiff's report
#
# Usage: scripts/abi-check.sh SOURCE BUILD_DIR BASELINE [JOBS]
#        scripts/abi-check.sh --update SOURCE BUILD_DIR BASELINE [JOBS]
# --update writes a new baseline instead of comparing.
set -eu

update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
src=$1
build=$2
baseline=$3
jobs=${4:-2}

mkdir -p "$build"
# Only the library, at -O0: the debug information describes the same types
# and functions at every optimisation level, and this is the quickest build.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_TOOLS=OFF \
  -DVELA_BUILD_GSTREAMER=OFF -Wno-dev >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target VelaAudioCodec >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }
library=$(find "$build" -maxdepth 1 -name 'libVelaAudioCodec.so.*.*.*' | head -n 1)
[ -n "$library" ] || { echo "abi-check: no libVelaAudioCodec.so.X.Y.Z in $build" >&2; exit 1; }

# Only what the public headers declare, and no paths of this machine.
dump() {
  abidw --headers-dir "$src/include" --drop-private-types --exported-interfaces-only --no-corpus-path --no-comp-dir-path \
    --short-locs --out-file "$2" "$1"
}

if [ "$update" = 1 ]; then
  dump "$library" "$baseline"
  echo "abi-check: wrote $baseline from $(basename "$library")"
  exit 0
fi

current=$build/current.abi
dump "$library" "$current"
arch() { sed -n "1,3s/.*<abi-corpus [^>]*architecture='\([^']*\)'.*/\1/p" "$1" | head -n 1; }
if [ "$(arch "$baseline")" != "$(arch "$current")" ]; then
  echo "abi-check: skipped: the baseline describes $(arch "$baseline"), this build is $(arch "$current")"
  exit 0
fi
report=$build/abidiff.txt
set +e
abidiff --no-show-locs "$baseline" "$current" >"$report" 2>&1
status=$?
set -e

# abidiff's exit status is a bit set: 1 error, 2 usage error, 4 the ABI
# changed, 8 the change is incompatible. A change that only adds counts as
# compatible; every summary line must then show nothing removed or changed.
if [ "$status" -eq 0 ]; then
  echo "abi-check: the ABI of $(basename "$library") matches the baseline"
  exit 0
fi
if [ "$status" -eq 4 ] && ! grep -Eq '(^|[ :])[1-9][0-9]* (Removed|Changed)' "$report"; then
  cat "$report"
  echo "abi-check: compatible addition to the ABI of $(basename "$library"): raise the minor version and renew the baseline"
  exit 0
fi
cat "$report"
if [ $((status & 3)) -ne 0 ]; then
  echo "abi-check: abidiff failed (exit status $status)" >&2
else
  echo "abi-check: INCOMPATIBLE change to the ABI of $(basename "$library") (abidiff exit status $status):" \
       "restore it, or bump the SONAME and renew the baseline" >&2
fi
exit 1
