#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the built Debian packages on this machine with apt, builds the
# example programs of examples/ (C++ and C) against the system install
# through find_package and through pkg-config, runs them,
# /usr/bin/vela-audio, (when built) the GStreamer plugin from the system
# plugin folder and the velaaudio Python module, and removes the packages
# again, whatever happens.
#
# Needs root on Debian; elsewhere it says why it is skipped and succeeds.
# Usage: scripts/deb-install-test.sh DEB_DIR WORK_DIR
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
debs=$1
work=$2
case $debs in /*) ;; *) debs=$PWD/$debs ;; esac
case $work in /*) ;; *) work=$PWD/$work ;; esac

# One run at a time on a machine: a second run would find the packages
# installed, or lose them to the first run's removal.
if [ -z "${VELA_DEB_INSTALL_TEST_LOCKED:-}" ] && command -v flock >/dev/null && [ -d /run/lock ] && [ -w /run/lock ]; then
  VELA_DEB_INSTALL_TEST_LOCKED=1 exec flock /run/lock/velaaudiocodec-deb-install-test "$0" "$@"
fi

skip() {
  echo "deb-install-test: skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "installing packages system-wide needs root"
[ -r /etc/debian_version ] && command -v apt-get >/dev/null && command -v dpkg-query >/dev/null ||
  skip "not a Debian system (no apt-get, dpkg-query or /etc/debian_version)"

packages=""
files=""
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || { echo "deb-install-test: no packages in $debs (make deb builds them)" >&2; exit 1; }
  packages="$packages $(dpkg-deb -f "$deb" Package)"
  files="$files $deb"
done
for p in $packages; do
  if dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -q '^installed$'; then
    skip "$p is installed already; the test leaves the system's own packages alone"
  fi
done

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y "$@"
}
cleanup() {
  status=$?
  trap - EXIT INT TERM
  # shellcheck disable=SC2086
  if ! apt_get remove --purge $packages >"$work/remove.log" 2>&1; then
    cat "$work/remove.log" >&2
    echo "deb-install-test: removing$packages failed" >&2
    status=1
  fi
  for p in $packages; do
    if dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -q '^installed$'; then
      echo "deb-install-test: $p is still installed" >&2
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "deb-install-test: packages removed again"
  exit "$status"
}

rm -rf "$work"
mkdir -p "$work"
trap cleanup EXIT
trap 'exit 130' INT TERM
# shellcheck disable=SC2086
apt_get install --no-install-recommends $files >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
echo "deb-install-test: installed$packages"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(dpkg-query -W -f='${Version}' libvelaaudiocodec-dev)
examples=$top/examples

# find_package, with nothing but the system's default search paths: the
# example programs, the C one in a project without C++.
for example in c cpp; do
  cmake -S "$examples/$example" -B "$work/cmake-$example" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; exit 1; }
  found=$(sed -n 's/^VelaAudioCodec_DIR:PATH=//p' "$work/cmake-$example/CMakeCache.txt")
  [ "$found" = "/usr/lib/$multiarch/cmake/VelaAudioCodec" ] ||
    { echo "deb-install-test: find_package found $found, not the installed package" >&2; exit 1; }
  cmake --build "$work/cmake-$example" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; exit 1; }
done

# pkg-config, likewise.
[ "$(pkg-config --modversion velaaudiocodec)" = "$version" ] ||
  { echo "deb-install-test: pkg-config reports $(pkg-config --modversion velaaudiocodec), the package is $version" >&2; exit 1; }
flags=$(pkg-config --cflags --libs velaaudiocodec)
# shellcheck disable=SC2086
c++ -std=c++17 "$examples/cpp/vela_example.cpp" -o "$work/pkgconfig_example_cpp" $flags
# shellcheck disable=SC2086
cc -std=c89 -pedantic-errors "$examples/c/vela_example.c" -o "$work/pkgconfig_example_c" $flags

for program in cmake-c/vela_example_c cmake-cpp/vela_example_cpp pkgconfig_example_c pkgconfig_example_cpp; do
  # Through a file, not a pipe: a failing ldd must not pass for "no library".
  ldd "$work/$program" >"$work/ldd.txt"
  library=$(sed -n 's/^.*libVelaAudioCodec\.so\.[0-9]* => \([^ ]*\).*$/\1/p' "$work/ldd.txt")
  # With a merged /usr, the loader may name /lib for /usr/lib.
  [ -n "$library" ] && [ "$(realpath "$library")" = "$(realpath "/usr/lib/$multiarch/libVelaAudioCodec.so.1")" ] ||
    { echo "deb-install-test: $program loads '$library', not the installed library" >&2; exit 1; }
  "$work/$program" >"$work/run.txt" || { echo "deb-install-test: $program failed" >&2; exit 1; }
  echo "deb-install-test: $program: $(tr '\n' ' ' <"$work/run.txt")"
done

[ "$(command -v vela-audio)" = /usr/bin/vela-audio ] ||
  { echo "deb-install-test: vela-audio is not /usr/bin/vela-audio" >&2; exit 1; }
/usr/bin/vela-audio describe 0x1003 >"$work/describe.txt"
grep -q '^maps back to  0x1003$' "$work/describe.txt" ||
  { cat "$work/describe.txt" >&2; echo "deb-install-test: vela-audio describe 0x1003 is wrong" >&2; exit 1; }
/usr/bin/vela-audio demo --seconds 0.2 --out "$work/demo" >"$work/demo.txt" ||
  { cat "$work/demo.txt" >&2; exit 1; }
echo "deb-install-test: /usr/bin/vela-audio describes 0x1003 and runs its demo"

case " $packages " in
  *" python3-velaaudio "*)
    # Debian's interpreter, with no search path of the caller's.
    env -u PYTHONPATH -u PYTHONHOME /usr/bin/python3 -I -c '
import sys
import numpy as np
import velaaudio
assert velaaudio.__file__.startswith("/usr/lib/python3/dist-packages/velaaudio/"), velaaudio.__file__
assert velaaudio.describe(0x1003).codec == "g726"
with velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
    payload = encoder.encode(np.arange(-8000, 8000, 100, dtype=np.int16))
    assert encoder.packet_type == 0x4003
with velaaudio.Decoder(0x4003) as decoder:
    pcm = decoder.decode(payload)
assert pcm.shape == (160, 1) and pcm.dtype == np.int16
print(velaaudio.__file__)
' >"$work/python.txt" 2>&1 ||
      { cat "$work/python.txt" >&2; echo "deb-install-test: the installed velaaudio module does not work" >&2; exit 1; }
    echo "deb-install-test: python3 imports velaaudio from $(cat "$work/python.txt") and runs an encode-decode"
    ;;
esac

case " $packages " in
  *" gstreamer1.0-velaaudio "*)
    if ! command -v gst-inspect-1.0 >/dev/null || ! command -v gst-launch-1.0 >/dev/null; then
      echo "deb-install-test: the GStreamer plugin is not tried: gstreamer1.0-tools is not installed"
      exit 0
    fi
    # The system plugin folder only, and a registry of the test's own.
    plugin=/usr/lib/$multiarch/gstreamer-1.0/libgstvelaaudio.so
    gst() {
      env -u GST_PLUGIN_PATH -u GST_PLUGIN_PATH_1_0 -u GST_PLUGIN_SYSTEM_PATH -u GST_PLUGIN_SYSTEM_PATH_1_0 \
        GST_REGISTRY_1_0="$work/gst-registry.bin" "$@"
    }
    gst gst-inspect-1.0 velaaudio >"$work/gst-inspect.txt" 2>&1 ||
      { cat "$work/gst-inspect.txt" >&2; echo "deb-install-test: gst-inspect-1.0 finds no velaaudio plugin" >&2; exit 1; }
    loaded=$(sed -n 's/^ *Filename *//p' "$work/gst-inspect.txt")
    [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$plugin")" ] ||
      { cat "$work/gst-inspect.txt" >&2; echo "deb-install-test: velaaudio does not load from $plugin" >&2; exit 1; }
    gst gst-launch-1.0 -q audiotestsrc num-buffers=20 ! audio/x-raw,format=S16LE,rate=8000,channels=1 \
      ! velaaudioenc ! velaaudiodec ! fakesink >"$work/gst-launch.txt" 2>&1 ||
      { cat "$work/gst-launch.txt" >&2; echo "deb-install-test: the velaaudio pipeline failed" >&2; exit 1; }
    echo "deb-install-test: the velaaudio plugin loads from $plugin and runs an encode-decode pipeline"
    ;;
esac
