# SPDX-License-Identifier: Apache-2.0
# Programs a test starts itself (the tool in the CLI tests, the installed
# package's consumers) run through the launcher that CMake puts before test
# programs when they are built for another machine (qemu-user, Wine), so a
# cross build tests its own binaries throughout.
#   VELA_EMULATOR        the launcher as a list (empty for a native build)
#   VELA_EMULATOR_SHELL  the same, quoted for /bin/sh, with a trailing space
#   VELA_EMULATOR_ARG    the same, with "|" between the words: one argument
#                        for a `cmake -P` script (add_test splits at ";")
set(VELA_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
set(VELA_EMULATOR_SHELL "")
foreach(word IN LISTS VELA_EMULATOR)
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND VELA_EMULATOR_SHELL "'${word}' ")
endforeach()
string(REPLACE ";" "|" VELA_EMULATOR_ARG "${VELA_EMULATOR}")
