#!/bin/sh
# install-cross-deps.sh ARCH [tool] [sanitize]: installs what a cross build
# for the Debian architecture ARCH (arm64, s390x) needs to build and to run
# its tests under qemu-user: the cross compiler, the emulator and the
# multiarch (ARCH) packages of the codec engines and of GoogleTest; with
# "tool" also those of the tool (libsndfile, libsoxr), with "sanitize" the
# sanitizer runtimes. Adds ARCH to dpkg's architectures when it is missing.
# Idempotent: nothing is touched when everything is there.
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
    # The next install runs apt-get update, which fetches the new lists.
fi

PACKAGES="crossbuild-essential-$arch qemu-user pkg-config cmake"
for pkg in libfaad-dev libopencore-amrnb-dev libbcg729-dev libgsm1-dev libgtest-dev libgmock-dev libstdc++6; do
    PACKAGES="$PACKAGES $pkg:$arch"
done
for extra in "$@"; do
    case $extra in
    tool) PACKAGES="$PACKAGES libcli11-dev libsndfile1-dev:$arch libsoxr-dev:$arch" ;;
    sanitize) PACKAGES="$PACKAGES libasan8:$arch libubsan1:$arch libtsan2:$arch" ;;
    *) echo "$(basename "$0"): unknown extra '$extra'" >&2; exit 2 ;;
    esac
done

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
