#!/bin/sh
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
clang
libclang-rt-dev
"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "install-deps: installing$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
