# SPDX-License-Identifier: Apache-2.0
# Installs the build into a scratch prefix, as `make install PREFIX=...`
# does, and uses it from there as a host would: the example programs of
# examples/ (C++, and C89 in a C-only project) and the consumers of
# tests/integration/consumer (which also use the host headers) built with
# find_package(VelaAudioCodec) and with the flags pkg-config gives for
# velaaudiocodec, each run and checked; the tool run from the prefix's
# bin/; the GStreamer plugin found by gst-inspect-1.0 with nothing but
# GST_PLUGIN_PATH set; and on Windows the module-definition file accepted
# by dlltool and pkg-config asked with the prefix's own .pc files alone.
#
# Variables: BUILD_DIR, WORK_DIR, SOURCE_DIR (the consumers),
# EXAMPLES_DIR, LIBDIR, CC, CXX, PKG_CONFIG, SANITIZE, SHARED, and for a
# cross build TOOLCHAIN (the toolchain file) and EMULATOR (the launcher of
# its programs, "|" between the words); TOOL when the tool is installed
# too, WINDOWS and DLLTOOL for a DLL, GST_INSPECT when the plugin is.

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

set(installed include/VelaAudioCodec.h include/VelaAudioCodec_c.h include/VelaAudioCodec_export.h
              include/VelaCodecFacts.h include/VelaPacketTypeCount.h
              ${LIBDIR}/pkgconfig/velaaudiocodec.pc
              ${LIBDIR}/cmake/VelaAudioCodec/VelaAudioCodecConfig.cmake
              ${LIBDIR}/cmake/VelaAudioCodec/VelaAudioCodecConfigVersion.cmake)
if(TOOL)
  list(APPEND installed bin/vela-audio)
endif()
if(WINDOWS)
  list(APPEND installed bin/VelaAudioCodec.dll ${LIBDIR}/VelaAudioCodec.def)
endif()
if(GST_INSPECT)
  list(APPEND installed ${LIBDIR}/gstreamer-1.0/libgstvelaaudio.so)
endif()
foreach(file IN LISTS installed)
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

# Where the programs go and how they find the library: on Linux through
# an rpath; on Windows, as a host ships them, beside the DLLs in bin/ (the
# mingw runtime DLLs they use come from the launcher's search path).
set(rpath "-Wl,-rpath,${prefix}/${LIBDIR}")
set(out_dir "${WORK_DIR}/bin")
set(exe "")
if(WINDOWS)
  set(rpath "")
  set(out_dir "${prefix}/bin")
  set(exe ".exe")
endif()

# CMake package: the consumers (their project also checks what
# find_package defines), then the examples, the C one in a project that
# enables no C++.
set(cmake_args ${toolchain} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_FLAGS=${flags} -DCMAKE_CXX_FLAGS=${flags}
    -DCMAKE_EXE_LINKER_FLAGS=${flags} -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${out_dir})
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/cmake-consumer" ${cmake_args})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-consumer")
foreach(program consumer c_consumer)
  run(${emulator} "${out_dir}/${program}${exe}")
  message(STATUS "find_package ${program}: ${run_output}")
endforeach()
foreach(example c cpp)
  run(${CMAKE_COMMAND} -S "${EXAMPLES_DIR}/${example}" -B "${WORK_DIR}/cmake-${example}" ${cmake_args})
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-${example}")
  run(${emulator} "${out_dir}/vela_example_${example}${exe}")
  message(STATUS "find_package, ${example} example:\n${run_output}")
endforeach()

# pkg-config. On Windows with the prefix's .pc files alone: the engines are
# inside the DLL or beside it.
set(pc_env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig")
if(WINDOWS)
  set(pc_env "PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig" PKG_CONFIG_PATH=)
endif()
set(pc_args --cflags --libs)
if(NOT SHARED)
  list(APPEND pc_args --static)
endif()
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} ${pc_args} velaaudiocodec)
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
separate_arguments(extra UNIX_COMMAND "${flags}")
# The C example is linked by the C driver: with a static archive, only
# Libs.private brings the C++ runtime. The C header must stay strict C89.
run(${CXX} -std=c++17 ${extra} "${EXAMPLES_DIR}/cpp/vela_example.cpp" -o "${out_dir}/pkgconfig_example_cpp${exe}"
    ${pc_flags} ${rpath})
run(${CC} -std=c89 -pedantic-errors -Wall -Wextra ${extra} "${EXAMPLES_DIR}/c/vela_example.c"
    -o "${out_dir}/pkgconfig_example_c${exe}" ${pc_flags} ${rpath})
run(${CXX} -std=c++17 ${extra} "${SOURCE_DIR}/consumer.cpp" -o "${out_dir}/pkgconfig_consumer${exe}"
    ${pc_flags} ${rpath})
run(${CC} -std=c89 -pedantic-errors -Wall -Wextra ${extra} "${SOURCE_DIR}/consumer.c"
    -o "${out_dir}/pkgconfig_c_consumer${exe}" ${pc_flags} ${rpath})
foreach(program example_c example_cpp consumer c_consumer)
  run(${emulator} "${out_dir}/pkgconfig_${program}${exe}")
  message(STATUS "pkg-config ${program}:\n${run_output}")
endforeach()

# The tool from the prefix, finding the prefix's library by its RUNPATH.
if(TOOL)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${emulator} "${prefix}/bin/vela-audio${exe}" codecs)
  if(NOT run_output MATCHES "g711 +[0-9]+ +yes +yes")
    message(FATAL_ERROR "vela-audio codecs from the prefix printed:\n${run_output}")
  endif()
endif()

# The plugin from the prefix: GST_PLUGIN_PATH is all a user sets (the
# registry file is the test's own, and the system's plugins are left out
# to keep the scan short); the plugin finds the library by its RUNPATH.
if(GST_INSPECT)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "GST_PLUGIN_PATH=${prefix}/${LIBDIR}/gstreamer-1.0"
      "GST_REGISTRY=${WORK_DIR}/gst-registry.bin" GST_PLUGIN_SYSTEM_PATH_1_0= GST_PLUGIN_SYSTEM_PATH=
      ${GST_INSPECT} velaaudio)
  foreach(element velaaudiodec velaaudioautodec velaaudioenc)
    if(NOT run_output MATCHES "${element}:")
      message(FATAL_ERROR "gst-inspect-1.0 velaaudio does not list ${element}:\n${run_output}")
    endif()
  endforeach()
endif()

# A host built with Microsoft's tools makes its import library from the
# .def file (lib /def:); dlltool reads the same file.
if(WINDOWS AND DLLTOOL)
  run(${DLLTOOL} -d "${prefix}/${LIBDIR}/VelaAudioCodec.def" -l "${WORK_DIR}/VelaAudioCodec.lib")
  file(STRINGS "${prefix}/${LIBDIR}/VelaAudioCodec.def" first LIMIT_COUNT 1)
  if(NOT first STREQUAL "LIBRARY VelaAudioCodec.dll")
    message(FATAL_ERROR "VelaAudioCodec.def begins with: ${first}")
  endif()
endif()
