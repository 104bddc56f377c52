# SPDX-License-Identifier: Apache-2.0
# cmake -DLIBRARY=<shared library> -DOBJDUMP=<objdump> -DPC_FILE=<velaaudiocodec.pc or empty>
#       -DCONFIG_FILE=<VelaAudioCodecConfig.cmake or empty> -DWITH_AAC=ON|OFF -DWITH_G729=ON|OFF
#       -P engine_links_test.cmake
#
# The library links faad2 exactly when built with the AAC decoder and
# bcg729 exactly when built with the G.729A coders, and the package files
# a host reads ask for them on the same terms, so that a build without them
# carries no GPL engine into its consumers.
cmake_policy(VERSION 3.16)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()
set(pc "")
if(PC_FILE)
  file(READ ${PC_FILE} pc)
endif()
set(config "")
if(CONFIG_FILE)
  file(READ ${CONFIG_FILE} config)
endif()

set(errors "")
# option, the library's file name, the pkg-config module
foreach(entry "WITH_AAC;libfaad;faad2" "WITH_G729;libbcg729;libbcg729")
  list(GET entry 0 option)
  list(GET entry 1 soname)
  list(GET entry 2 module)
  set(needed FALSE)
  if(dump MATCHES "NEEDED +${soname}[.]")
    set(needed TRUE)
  endif()
  set(asked FALSE)
  if(pc MATCHES "Requires[.]private:[^\n]*[ :]${module}( |\n|$)")
    set(asked TRUE)
  endif()
  set(configured FALSE)
  if(config MATCHES "[;\"]${module}[;\"]")
    set(configured TRUE)
  endif()
  if(${option})
    if(NOT needed)
      string(APPEND errors "  built ${option}, yet the library does not link ${soname}\n")
    endif()
  else()
    if(needed)
      string(APPEND errors "  built without ${option}, yet the library links ${soname}\n")
    endif()
    if(asked)
      string(APPEND errors "  built without ${option}, yet velaaudiocodec.pc requires ${module}\n")
    endif()
    if(configured)
      string(APPEND errors "  built without ${option}, yet the CMake package looks for ${module}\n")
    endif()
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "engines linked against the build's options:\n${errors}")
endif()
