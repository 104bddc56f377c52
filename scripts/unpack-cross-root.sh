#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# unpack-cross-root.sh ARCH DIR: fetches the Debian ARCH packages of the
# codec engines and of GoogleTest with apt-get and unpacks them into DIR (a
# folder of the build tree), for a cross build that cannot install them as
# multiarch packages: multiarch needs the ARCH libc6 at the very version of
# the host's, and an archive whose security suite lists no ARCH packages
# (as for s390x on some mirrors) has only an older one. The C and C++
# runtimes come from the cross toolchain (crossbuild-essential-ARCH) in
# /usr/<triplet>, where qemu-user finds them with -L.
# Idempotent: a stamp names the packages and versions DIR holds.
set -eu

if [ $# -ne 2 ] || [ -z "$2" ]; then
    echo "usage: $0 ARCH DIR" >&2
    exit 2
fi
arch=$1
dir=$2

PACKAGES="libfaad2 libfaad-dev libopencore-amrnb0 libopencore-amrnb-dev libbcg729-0 libbcg729-dev
libgsm1 libgsm1-dev libgtest-dev libgmock-dev"

if ! apt-cache show "libgsm1:$arch" >/dev/null 2>&1; then
    echo "$(basename "$0"): the package lists know no $arch packages: run make deps" \
         "(scripts/install-cross-deps.sh $arch toolchain)" >&2
    exit 1
fi

# One apt-cache call for every candidate version (each call reads the lists).
qualified=""
for pkg in $PACKAGES; do
    qualified="$qualified $pkg:$arch"
done
# shellcheck disable=SC2086
wanted=$(apt-cache policy $qualified | awk '
    /^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) }
    /^ *Candidate:/ { printf " %s=%s", name, $2 }')
for pkg in $qualified; do
    case "$wanted " in
    *" $pkg="[!\(]*) ;;
    *) echo "$(basename "$0"): Debian has no $pkg" >&2; exit 1 ;;
    esac
done

stamp="$dir/.unpacked"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    exit 0
fi

echo "$(basename "$0"): unpacking$wanted into $dir"
rm -rf "$dir"
mkdir -p "$dir/debs"
# shellcheck disable=SC2086
(cd "$dir/debs" && apt-get download -qq $wanted)
for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir"
done
rm -rf "$dir/debs"
printf '%s' "$wanted" >"$stamp"
