# SPDX-License-Identifier: Apache-2.0
# The four standard codec engines the adapters drive, as the imported
# targets VelaAudioCodec::faad2, ::opencore_amrnb, ::bcg729 and ::gsm. Each
# one the build uses is required (faad2 with VELA_WITH_AAC, bcg729 with
# VELA_WITH_G729); a missing one stops the configure step naming the
# Debian package to install (scripts/install-deps.sh installs them all).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# target name, pkg-config module (Debian's .pc file), Debian package. The
# installed package files (velaaudiocodec.pc, VelaAudioCodecConfig.cmake)
# name the same modules.
set(VELA_PC_ENGINES "")
if(VELA_WITH_AAC)
  list(APPEND VELA_PC_ENGINES faad2 faad2 libfaad-dev)
endif()
list(APPEND VELA_PC_ENGINES opencore_amrnb opencore-amrnb libopencore-amrnb-dev)
if(VELA_WITH_G729)
  list(APPEND VELA_PC_ENGINES bcg729 libbcg729 libbcg729-dev)
endif()

set(VELA_PC_ENGINE_MODULES "")  # for velaaudiocodec.pc
set(VELA_CONFIG_ENGINES "")     # target name and module, for the CMake package
list(LENGTH VELA_PC_ENGINES n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR m "${i} + 1")
  math(EXPR d "${i} + 2")
  list(GET VELA_PC_ENGINES ${i} name)
  list(GET VELA_PC_ENGINES ${m} module)
  list(GET VELA_PC_ENGINES ${d} debian)
  list(APPEND VELA_PC_ENGINE_MODULES ${module})
  list(APPEND VELA_CONFIG_ENGINES ${name} ${module})
  if(TARGET VelaAudioCodec::${name})
    continue()
  endif()
  pkg_check_modules(VELA_ENGINE_${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT VELA_ENGINE_${name}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${debian} "
                        "(scripts/install-deps.sh installs every dependency)")
  endif()
  add_library(VelaAudioCodec::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(VelaAudioCodec::${name} PROPERTIES
    INTERFACE_LINK_LIBRARIES PkgConfig::VELA_ENGINE_${name})
endforeach()

# libgsm ships no pkg-config file.
if(NOT TARGET VelaAudioCodec::gsm)
  find_path(VELA_GSM_INCLUDE_DIR gsm.h PATH_SUFFIXES gsm)
  find_library(VELA_GSM_LIBRARY gsm)
  if(NOT VELA_GSM_INCLUDE_DIR OR NOT VELA_GSM_LIBRARY)
    message(FATAL_ERROR "libgsm not found: install the Debian package libgsm1-dev "
                        "(scripts/install-deps.sh installs every dependency)")
  endif()
  add_library(VelaAudioCodec::gsm INTERFACE IMPORTED GLOBAL)
  set_target_properties(VelaAudioCodec::gsm PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VELA_GSM_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${VELA_GSM_LIBRARY}")
endif()
