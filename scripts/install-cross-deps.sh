#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# install-cross-deps.sh ARCH [tool] [sanitize] [toolchain]: installs what a
# cross build for the Debian architecture ARCH (arm64, s390x) needs to build
# and to run its tests under qemu-user: the cross compiler, the emulator and
# the multiarch (ARCH) packages of the codec engines and of GoogleTest; with
# "tool" also those of the tool (libsndfile, libsoxr), with "sanitize" the
# sanitizer runtimes; with "toolchain" only the compiler and the emulator.
# Adds ARCH to dpkg's architectures (and fetches its package lists) when it
# is missing. Idempotent: nothing is touched when everything is there.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 ARCH [tool] [sanitize]" >&2
    exit 2
fi
arch=$1
shift

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "$(basename "$0"): adding the $arch architecture"
    $SUDO dpkg --add-architecture "$arch"
fi
# The package lists must know ARCH (after an architecture was added, or on a
# machine whose lists were never fetched for it).
if ! apt-cache show "libgsm1:$arch" >/dev/null 2>&1; then
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

libs="libfaad-dev libopencore-amrnb-dev libbcg729-dev libgsm1-dev libgtest-dev libgmock-dev libstdc++6"
PACKAGES="crossbuild-essential-$arch qemu-user pkg-config cmake"
for extra in "$@"; do
    case $extra in
    tool) libs="$libs libsndfile1-dev libsoxr-dev"; PACKAGES="$PACKAGES libcli11-dev" ;;
    sanitize) libs="$libs libasan8 libubsan1 libtsan2" ;;
    toolchain) libs="" ;;
    *) echo "$(basename "$0"): unknown extra '$extra'" >&2; exit 2 ;;
    esac
done
for pkg in $libs; do
    PACKAGES="$PACKAGES $pkg:$arch"
done

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
