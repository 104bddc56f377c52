# SPDX-License-Identifier: Apache-2.0
# Installs the build into a scratch prefix and imports velaaudio from there
# with nothing of the build tree on the path: the package and the library
# it loads are both the installed ones.
#
# Variables: BUILD_DIR, WORK_DIR, PYTHON, PYTHON_DIR (the package folder,
# relative to the prefix), LIBDIR.
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
set(check [=[
import os, sys
import numpy as np
import velaaudio
prefix = os.path.realpath(sys.argv[1])
assert os.path.realpath(velaaudio.__file__).startswith(prefix), velaaudio.__file__
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libVelaAudioCodec" in line]
assert loaded and all(os.path.realpath(p).startswith(prefix) for p in loaded), loaded
with velaaudio.Decoder(0x4003) as decoder:
    assert decoder.decode(bytes(160)).shape == (160, 1)
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH "PYTHONPATH=${prefix}/${PYTHON_DIR}"
                        "LD_LIBRARY_PATH=${prefix}/${LIBDIR}" ${PYTHON} -c "${check}" "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed velaaudio does not import and decode:\n${out}\n${err}")
endif()
