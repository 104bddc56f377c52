#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# apt-install-missing.sh PACKAGE...: installs the Debian packages of the list
# that are not installed yet. Idempotent: apt is not touched at all when
# nothing is missing. Runs apt through sudo when not root.
set -eu

missing=""
for pkg in "$@"; do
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

echo "$(basename "$0"): installing$missing"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing
