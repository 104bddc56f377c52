#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the build, the tests and the tool need.
# Idempotent: packages already present are left alone, and apt is not touched
# at all when nothing is missing.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
libgtest-dev
libgmock-dev
libbenchmark-dev
libfaad-dev
libopencore-amrnb-dev
libbcg729-dev
libgsm1-dev
libcli11-dev
libsndfile1-dev
libsoxr-dev
ffmpeg
sox
libsox-fmt-base
clang
libclang-rt-dev
libgstreamer1.0-dev
libgstreamer-plugins-base1.0-dev
libgstrtspserver-1.0-dev
gstreamer1.0-tools
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good
gstreamer1.0-plugins-bad
gstreamer1.0-plugins-ugly
gstreamer1.0-libav
debhelper
dpkg-dev
fakeroot
lintian
abigail-tools
"

# shellcheck disable=SC2086
"$(dirname "$0")/apt-install-missing.sh" $PACKAGES

# The cross builds make test runs under qemu-user: aarch64 against the
# multiarch arm64 packages (the tool's and the sanitizer runtimes too), and
# big-endian s390x, whose engine packages are unpacked into the build tree
# (scripts/unpack-cross-root.sh), so only its toolchain is installed.
"$(dirname "$0")/install-cross-deps.sh" arm64 tool sanitize
"$(dirname "$0")/install-cross-deps.sh" s390x toolchain

# The Windows build: mingw-w64, Wine, and what building the engines from
# Debian's source packages takes (with a deb-src entry).
"$(dirname "$0")/install-windows-deps.sh"
