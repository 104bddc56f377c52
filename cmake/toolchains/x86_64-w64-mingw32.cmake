# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Windows with Debian's mingw-w64 compilers
# (g++-mingw-w64-x86-64), in their posix thread model: the win32 model's
# C++ library has no std::thread, which the tests use. The codec engines
# come from scripts/build-windows-engines.sh; VELA_WINDOWS_ENGINES names its
# prefix (default: engines/prefix beside the build folder). Test programs run
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR (cmake/VelaWindows.cmake
# makes the launcher when none is given).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VELA_WINDOWS_ENGINES)
  get_filename_component(VELA_WINDOWS_ENGINES "${CMAKE_BINARY_DIR}/../engines/prefix" ABSOLUTE)
endif()
set(VELA_WINDOWS_ENGINES "${VELA_WINDOWS_ENGINES}" CACHE PATH "Prefix of the engines built for Windows")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VELA_WINDOWS_ENGINES}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also from a prefix given outright (CMAKE_PREFIX_PATH).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the engines' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${VELA_WINDOWS_ENGINES}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The test projects of try_compile read this file again: same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELA_WINDOWS_ENGINES)
