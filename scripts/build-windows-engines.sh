#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# build-windows-engines.sh DIR: builds the four codec engines for 64-bit
# Windows with Debian's mingw-w64 cross compilers, from Debian's source
# packages of the release this machine runs (scripts/install-windows-deps.sh
# adds the deb-src entry and the tools). Sources go to DIR/src, the results
# to DIR/prefix: faad2 and bcg729 as DLLs with import libraries and
# pkg-config files (faad2's header marks its functions dllexport on Windows,
# so a static faad2 would export them from the library's DLL);
# opencore-amrnb (whose encoder the tests use) and libgsm as static
# libraries (libgsm's Makefile makes shared libraries for ELF only). Only the libraries are built, no
# programs, the four at once. An engine whose DIR/stamps/<name> exists is
# not built again.
#
# When the Debian part of a source package can't be fetched, the engine is
# built from the package's original tarball alone, and the script says so.
set -eu

# Internally each engine is built by a run of its own, so that set -e
# holds for it: build-windows-engines.sh --one ENGINE DIR.
one=""
if [ $# -eq 3 ] && [ "$1" = "--one" ]; then
    one=$2
    shift 2
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
mkdir -p "$1"
top=$(cd "$1" && pwd)
src=$top/src
prefix=$top/prefix
stamps=$top/stamps
host=x86_64-w64-mingw32
jobs=${JOBS:-2}
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/toolchains/$host.cmake
mkdir -p "$src" "$prefix" "$stamps"

say() { echo "$(basename "$0"): $*"; }

# fetch PACKAGE VERSION: unpacks the source package into $src/PACKAGE-VERSION.
fetch() {
    package=$1
    version=$2
    dir=$src/$package-$version
    if [ -d "$dir" ]; then
        return 0
    fi
    (
        cd "$src"
        if ! apt-get source --download-only -qq "$package" >/dev/null 2>&1; then
            say "$package: apt-get source could not fetch every part of the source package"
        fi
        dsc=$(ls "$package"_*.dsc 2>/dev/null | head -n 1 || true)
        debian=$(ls "$package"_*.debian.tar.* 2>/dev/null | head -n 1 || true)
        orig=$(ls "$package"_"$version".orig.tar.* 2>/dev/null | head -n 1 || true)
        if [ -n "$dsc" ] && [ -n "$debian" ]; then
            dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
        elif [ -n "$orig" ]; then
            say "$package: building from the original tarball $orig, without the Debian changes"
            mkdir -p "$dir.tmp"
            tar -xf "$orig" -C "$dir.tmp"
            mv "$dir.tmp"/* "$dir"
            rmdir "$dir.tmp"
        else
            say "$package: no source could be fetched"
            exit 1
        fi
    )
}

# The version of Debian's source package (without the Debian revision).
version_of() {
    # The first Version line, without a pipe that would hide a failing
    # apt-cache (/bin/sh has no pipefail).
    records=$(apt-cache showsrc "$1")
    printf '%s\n' "$records" | sed -n '/^Version: /{s/^Version: \([0-9.]*\).*/\1/p;q;}'
}

build_faad2() {
    v=$(version_of faad2)
    fetch faad2 "$v"
    cd "$src/faad2-$v"
    [ -x configure ] || ./bootstrap
    ./configure -q --host=$host --prefix="$prefix" --enable-shared --disable-static \
        --disable-dependency-tracking
    # libfaad only, without its DRM variant.
    make -s -j"$jobs" -C libfaad lib_LTLIBRARIES=libfaad.la install
}

build_opencore() {
    v=$(version_of opencore-amr)
    fetch opencore-amr "$v"
    cd "$src/opencore-amr-$v"
    [ -x configure ] || autoreconf -fi
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --disable-amrwb-decoder --disable-examples --disable-dependency-tracking
    make -s -j"$jobs" -C amrnb install
}

build_bcg729() {
    v=$(version_of bcg729)
    fetch bcg729 "$v"
    cmake -S "$src/bcg729-$v" -B "$src/bcg729-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=YES -DENABLE_STATIC=NO -DENABLE_TESTS=NO
    cmake --build "$src/bcg729-build" -j "$jobs"
    cmake --install "$src/bcg729-build"
}

build_gsm() {
    v=$(version_of libgsm)
    fetch libgsm "$v"
    cd "$src/libgsm-$v"
    make -s -j"$jobs" CC="$host-gcc" AR="$host-ar" RANLIB="$host-ranlib" ./lib/libgsm.a
    mkdir -p "$prefix/include/gsm" "$prefix/lib"
    cp inc/gsm.h "$prefix/include/gsm/gsm.h"
    cp lib/libgsm.a "$prefix/lib/libgsm.a"
}

if [ -n "$one" ]; then
    build_$one
    exit 0
fi

# The sources first, one package at a time (apt), then the four builds at
# once: their configure steps are single-threaded.
for engine in faad2 opencore bcg729 gsm; do
    if [ ! -f "$stamps/$engine" ]; then
        case $engine in
        faad2) package=faad2 ;;
        opencore) package=opencore-amr ;;
        bcg729) package=bcg729 ;;
        gsm) package=libgsm ;;
        esac
        fetch $package "$(version_of $package)"
    fi
done

pids=""
for engine in faad2 opencore bcg729 gsm; do
    if [ -f "$stamps/$engine" ]; then
        continue
    fi
    say "building $engine for $host"
    (
        start=$(date +%s)
        # The engines' own output and warnings go to the log; it is shown
        # when a build fails.
        if ! "$0" --one "$engine" "$top" >"$top/$engine.log" 2>&1; then
            tail -n 40 "$top/$engine.log" >&2
            say "$engine failed; the whole log is $top/$engine.log"
            exit 1
        fi
        touch "$stamps/$engine"
        say "$engine built in $(( $(date +%s) - start )) s"
    ) &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
exit $status
