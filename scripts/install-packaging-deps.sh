#!/bin/sh
# Installs the Debian packages that make deb, make deb-install-test and
# make abi-check need beyond the build's own (install-deps.sh lists them
# too, so make test has them). Idempotent.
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
