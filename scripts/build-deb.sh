#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages from a clean copy of the source tree: the files
# git tracks or would track (as they are in the working tree, so nothing
# ignored such as build folders), or, outside a git checkout, everything but
# the build folders. The packages land in OUT (build/deb).
#
# Usage: scripts/build-deb.sh [OUT] [JOBS]
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build/deb}
jobs=${2:-2}
case $out in /*) ;; *) out=$top/$out ;; esac

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src=$out/velaaudiocodec-$version

rm -rf "$out"
mkdir -p "$src"
# Through files, not pipes: /bin/sh has no pipefail, and a pipe would hide
# a failing git or tar behind the last command's status.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard >"$out/files"
  tar -C "$top" --null -T "$out/files" -cf "$out/source.tar" --ignore-failed-read
else
  tar -C "$top" --exclude=./build --exclude='./build-*' --exclude=./.git -cf "$out/source.tar" .
fi
tar -xf "$out/source.tar" -C "$src"
rm -f "$out/files" "$out/source.tar"

# nocheck: the test suite runs from the source tree (make test), not in the
# package build. noddebs: no debug-symbol packages.
cd "$src"
DEB_BUILD_OPTIONS="nocheck noddebs parallel=$jobs" dpkg-buildpackage -us -uc -b

rm -rf "$src"
ls -1 "$out"/*.deb
