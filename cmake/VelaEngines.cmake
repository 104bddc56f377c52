# The four standard codec engines the adapters drive. Each one is required;
# a missing one stops the configure step naming the Debian package to
# install (scripts/install-deps.sh installs them all).
#
# The installed CMake package includes this file too when the library is a
# static archive, so that a consumer links the same engines.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(vela_require_pkg target module debian)
  if(TARGET PkgConfig::${target})
    return()
  endif()
  pkg_check_modules(${target} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${debian} "
                        "(scripts/install-deps.sh installs every dependency)")
  endif()
endfunction()

vela_require_pkg(VELA_FAAD faad2 libfaad-dev)
vela_require_pkg(VELA_AMRNB opencore-amrnb libopencore-amrnb-dev)
vela_require_pkg(VELA_BCG729 libbcg729 libbcg729-dev)

# libgsm ships no pkg-config file.
if(NOT TARGET vela_gsm)
  find_path(VELA_GSM_INCLUDE_DIR gsm.h PATH_SUFFIXES gsm)
  find_library(VELA_GSM_LIBRARY gsm)
  if(NOT VELA_GSM_INCLUDE_DIR OR NOT VELA_GSM_LIBRARY)
    message(FATAL_ERROR "libgsm not found: install the Debian package libgsm1-dev "
                        "(scripts/install-deps.sh installs every dependency)")
  endif()
  add_library(vela_gsm INTERFACE IMPORTED GLOBAL)
  set_target_properties(vela_gsm PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VELA_GSM_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${VELA_GSM_LIBRARY}")
endif()

set(VELA_ENGINE_TARGETS PkgConfig::VELA_FAAD PkgConfig::VELA_AMRNB PkgConfig::VELA_BCG729 vela_gsm)
set(VELA_PC_LIBS_PRIVATE "-lfaad -lopencore-amrnb -lbcg729 -lgsm -lpthread -lstdc++")
