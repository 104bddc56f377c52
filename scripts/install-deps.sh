#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the library, the vela-audio tool and
# its demo need to build and run (`make deps`, `make demo`), with the
# velaaudio Python module (its headers, pybind11 and NumPy). What the tests
# add is installed by scripts/install-test-deps.sh (`make test`).
# Idempotent: packages already present are left alone, and apt is not
# touched at all when nothing is missing.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
libfaad-dev
libopencore-amrnb-dev
libbcg729-dev
libgsm1-dev
libcli11-dev
libsndfile1-dev
libsoxr-dev
python3-dev
pybind11-dev
python3-numpy
"

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
