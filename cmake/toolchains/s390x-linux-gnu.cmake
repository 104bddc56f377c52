# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit IBM Z Linux, a big-endian machine, with Debian's
# cross compiler (crossbuild-essential-s390x). The codec engines and
# GoogleTest come from Debian's s390x packages unpacked into VELA_CROSS_ROOT
# (scripts/unpack-cross-root.sh s390x DIR); the C and C++ runtimes are the
# cross toolchain's own, in /usr/s390x-linux-gnu, where qemu-user loads them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

if(NOT VELA_CROSS_ROOT)
  message(FATAL_ERROR "Set VELA_CROSS_ROOT to the folder of the unpacked s390x packages "
                      "(scripts/unpack-cross-root.sh s390x DIR)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELA_CROSS_ROOT)

set(CMAKE_FIND_ROOT_PATH "${VELA_CROSS_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
endif()

set(ENV{PKG_CONFIG_LIBDIR} "${VELA_CROSS_ROOT}/usr/lib/s390x-linux-gnu/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VELA_CROSS_ROOT}")
