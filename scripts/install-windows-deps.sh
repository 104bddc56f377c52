#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# install-windows-deps.sh: installs what the Windows cross build and its
# tests need: Debian's mingw-w64 cross compilers, wine64 and the wine
# launchers to run the test programs (64-bit only: no i386 architecture),
# GoogleTest's sources, the autotools and dpkg-dev for building the codec
# engines from Debian's source packages. Adds a deb-src entry for each deb entry of the
# Debian sources when there is none, so that `apt-get source` works.
# Idempotent: nothing is touched when everything is there.
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# add_entries FILE SED-ARGUMENTS...: writes sed's output as the new sources
# file FILE (through a file of its own, not a pipe: /bin/sh has no pipefail,
# and a failing sed must not leave an empty sources file behind).
add_entries() {
    target=$1
    shift
    tmp=$(mktemp)
    sed "$@" >"$tmp"
    $SUDO install -m 644 "$tmp" "$target"
    rm -f "$tmp"
}

sources=/etc/apt/sources.list.d/debian.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
   ! grep -rqs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f "$sources" ]; then
        echo "$(basename "$0"): adding deb-src entries mirroring $sources"
        add_entries /etc/apt/sources.list.d/vela-debian-src.sources 's/^Types: deb$/Types: deb-src/' "$sources"
    elif grep -qs '^deb ' /etc/apt/sources.list; then
        echo "$(basename "$0"): adding deb-src entries mirroring /etc/apt/sources.list"
        add_entries /etc/apt/sources.list.d/vela-debian-src.list -n 's/^deb /deb-src /p' /etc/apt/sources.list
    else
        echo "$(basename "$0"): no Debian sources found to mirror for deb-src" >&2
        exit 1
    fi
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

exec "$(dirname "$0")/apt-install-missing.sh" \
    g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 wine64 wine googletest \
    autoconf automake libtool make cmake pkg-config dpkg-dev xz-utils
