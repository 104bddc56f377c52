#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what `make bench` adds to the build dependencies: Google
# Benchmark, the anchors the comparison benchmarks run beside the library
# (spandsp and FFmpeg's libavcodec, both optional to the build: the
# benchmark leaves their rows out when they are missing), Python for the
# report, and what the Python module's benchmark needs (the module is
# built with the benchmarks). Idempotent.
set -eu

PACKAGES="
libbenchmark-dev
libspandsp-dev
libavcodec-dev
python3
python3-dev
pybind11-dev
python3-numpy
"

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
