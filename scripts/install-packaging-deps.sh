#!/bin/sh
# Installs the Debian packages that make deb, make deb-install-test and
# make abi-check need beyond those of install-deps.sh. Idempotent.
set -eu

PACKAGES="
debhelper
dpkg-dev
fakeroot
lintian
abigail-tools
"

# shellcheck disable=SC2086
exec "$(dirname "$0")/apt-install-missing.sh" $PACKAGES
