# SPDX-License-Identifier: Apache-2.0
# Installs the build into a scratch prefix and builds the consumers, in C++
# and in C, against it twice: with find_package(VelaAudioCodec), and with the
# compiler flags pkg-config gives for velaaudiocodec. All four programs must
# run and succeed.
#
# Variables: BUILD_DIR, WORK_DIR, SOURCE_DIR (the consumer), LIBDIR,
# CC, CXX, PKG_CONFIG, SANITIZE, SHARED, and for a cross build TOOLCHAIN (the
# toolchain file) and EMULATOR (the launcher of its programs, "|" between
# the words); TOOL when the tool is installed too, WINDOWS for a DLL.

cmake_policy(VERSION 3.16)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(file include/VelaAudioCodec.h include/VelaAudioCodec_c.h include/VelaAudioCodec_export.h
             ${LIBDIR}/pkgconfig/velaaudiocodec.pc
             ${LIBDIR}/cmake/VelaAudioCodec/VelaAudioCodecConfig.cmake
             ${LIBDIR}/cmake/VelaAudioCodec/VelaAudioCodecConfigVersion.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
set(shipped "")
if(TOOL)
  list(APPEND shipped bin/vela-audio)
endif()
if(WINDOWS)
  list(APPEND shipped bin/VelaAudioCodec.dll)
endif()
foreach(file IN LISTS shipped)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The CMake package is its own three files (the targets file per
# configuration besides): it finds the engines itself and installs none of
# this project's build scripts.
set(package_dir "${prefix}/${LIBDIR}/cmake/VelaAudioCodec")
file(GLOB package_files RELATIVE "${package_dir}" "${package_dir}/*")
foreach(file IN LISTS package_files)
  if(NOT file MATCHES "^VelaAudioCodec(Config|ConfigVersion|Targets|Targets-[a-z]+)\\.cmake$")
    message(FATAL_ERROR "the CMake package installs ${file}")
  endif()
endforeach()

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()

# Where the consumers go and how they find the library: on Linux through
# an rpath; on Windows, as a host ships them, beside the DLLs in bin/ (the
# mingw runtime DLLs they use come from the launcher's search path).
set(link_flags "${flags}")
set(rpath "-Wl,-rpath,${prefix}/${LIBDIR}")
set(cmake_out "${WORK_DIR}/cmake-consumer")
set(pc_out "${WORK_DIR}")
set(exe "")
if(WINDOWS)
  set(rpath "")
  set(cmake_out "${prefix}/bin")
  set(pc_out "${prefix}/bin")
  set(exe ".exe")
endif()

# CMake package.
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/cmake-consumer"
    ${toolchain} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_C_FLAGS=${flags} -DCMAKE_CXX_FLAGS=${flags} "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${cmake_out})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-consumer")
foreach(program consumer c_consumer)
  run(${emulator} "${cmake_out}/${program}${exe}")
  message(STATUS "find_package ${program}: ${run_output}")
endforeach()

# pkg-config.
set(pc_args --cflags --libs)
if(NOT SHARED)
  list(APPEND pc_args --static)
endif()
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig" ${PKG_CONFIG} ${pc_args} velaaudiocodec)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(include_dir "")
foreach(flag IN LISTS pc_flags)
  if(flag MATCHES "^-I(.+)$")
    get_filename_component(include_dir "${CMAKE_MATCH_1}" REALPATH)
  endif()
endforeach()
get_filename_component(expected_include "${prefix}/include" REALPATH)
if(NOT include_dir STREQUAL expected_include)
  message(FATAL_ERROR "pkg-config does not point into the installed prefix: ${pc_flags}")
endif()
separate_arguments(extra UNIX_COMMAND "${link_flags}")
run(${CXX} -std=c++17 ${extra} "${SOURCE_DIR}/consumer.cpp" -o "${pc_out}/pkgconfig-consumer${exe}"
    ${pc_flags} ${rpath})
run(${emulator} "${pc_out}/pkgconfig-consumer${exe}")
message(STATUS "pkg-config consumer: ${run_output}")
# The C header must stay strict C89; a static archive needs the C++ runtime
# on the C link.
set(c_runtime "")
if(NOT SHARED)
  set(c_runtime -lstdc++)
endif()
run(${CC} -std=c89 -pedantic-errors -Wall -Wextra ${extra} "${SOURCE_DIR}/consumer.c"
    -o "${pc_out}/pkgconfig-c-consumer${exe}" ${pc_flags} ${c_runtime} ${rpath})
run(${emulator} "${pc_out}/pkgconfig-c-consumer${exe}")
message(STATUS "pkg-config C consumer: ${run_output}")
