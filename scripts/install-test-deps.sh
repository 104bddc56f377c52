#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs everything `make test` needs beyond what scripts/install-deps.sh
# installs for the library and the tool: GoogleTest, the fixture makers and
# cross-checks (FFmpeg, sox), clang for the fuzzers, GStreamer's
# development files, tools and plugins for the plugin and its tests, the
# Debian packaging and ABI tools, pytest and matplotlib for the Python
# module's tests and examples, and the cross builds' toolchains,
# emulators and Wine. Idempotent, like install-deps.sh.
set -eu

here=$(dirname "$0")
"$here/install-deps.sh"

PACKAGES="
libgtest-dev
libgmock-dev
ffmpeg
espeak-ng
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
mandoc
man-db
dh-python
abigail-tools
python3-pytest
python3-matplotlib
"

# shellcheck disable=SC2086
"$here/apt-install-missing.sh" $PACKAGES

# The cross builds make test runs under qemu-user: aarch64 against the
# multiarch arm64 packages (the tool's and the sanitizer runtimes too), and
# big-endian s390x, whose engine packages are unpacked into the build tree
# (scripts/unpack-cross-root.sh), so only its toolchain is installed.
"$here/install-cross-deps.sh" arm64 tool sanitize
"$here/install-cross-deps.sh" s390x toolchain

# The Windows build: mingw-w64, Wine, and what building the engines from
# Debian's source packages takes (with a deb-src entry).
"$here/install-windows-deps.sh"
