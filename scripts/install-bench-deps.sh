#!/bin/sh
# Installs what `make bench` adds to the build dependencies: the anchors the
# comparison benchmarks run beside the library (spandsp and FFmpeg's
# libavcodec, both optional to the build: the benchmark leaves their rows
# out when they are missing) and Python for the report. Idempotent.
set -eu

PACKAGES="
libspandsp-dev
libavcodec-dev
python3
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

echo "install-bench-deps: installing$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
