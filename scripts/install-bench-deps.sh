#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what `make bench` adds to the build dependencies: Google
# Benchmark, the anchors the comparison benchmarks run beside the library
# (spandsp and FFmpeg's libavcodec, both optional to the build: the
# benchmark leaves their rows out when they are missing) and Python for the
# report. Idempotent.
set -eu

PACKAGES="
libbenchmark-dev
libspandsp-dev
libavcodec-dev
python3
"

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
