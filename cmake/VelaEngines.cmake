# The four standard codec engines the adapters drive, as the imported
# targets VelaAudioCodec::faad2, ::opencore_amrnb, ::bcg729 and ::gsm. Each
# one is required; a missing one stops the configure step naming the
# Debian package to install (scripts/install-deps.sh installs them all).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(vela_require_pkg name module debian)
  if(TARGET VelaAudioCodec::${name})
    return()
  endif()
  pkg_check_modules(VELA_ENGINE_${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT VELA_ENGINE_${name}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${debian} "
                        "(scripts/install-deps.sh installs every dependency)")
  endif()
  add_library(VelaAudioCodec::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(VelaAudioCodec::${name} PROPERTIES
    INTERFACE_LINK_LIBRARIES PkgConfig::VELA_ENGINE_${name})
endfunction()

vela_require_pkg(faad2 faad2 libfaad-dev)
vela_require_pkg(opencore_amrnb opencore-amrnb libopencore-amrnb-dev)
vela_require_pkg(bcg729 libbcg729 libbcg729-dev)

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

set(VELA_PC_LIBS_PRIVATE "-lfaad -lopencore-amrnb -lbcg729 -lgsm -lpthread -lstdc++")
