# SPDX-License-Identifier: Apache-2.0
# A static archive of C++ code linked by a C compiler driver (a C host)
# needs the C++ runtime on the link line: the libraries the C++ driver adds
# to a link and the C driver does not (libstdc++ and libm with GCC). The
# static target's link interface and velaaudiocodec.pc's Libs.private name
# them.
set(VELA_CXX_RUNTIME_LIBS ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES VELA_CXX_RUNTIME_LIBS)
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM VELA_CXX_RUNTIME_LIBS ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
if(NOT BUILD_SHARED_LIBS)
  foreach(lib IN LISTS VELA_CXX_RUNTIME_LIBS)
    target_link_libraries(VelaAudioCodec INTERFACE "$<INSTALL_INTERFACE:${lib}>")
  endforeach()
endif()

install(TARGETS VelaAudioCodec EXPORT VelaAudioCodecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  # The engines' DLLs ship beside VelaAudioCodec.dll (faad2's DRM variant
  # is not used).
  set(VELA_SHIPPED_ENGINE_DLLS ${VELA_WINDOWS_ENGINE_DLLS})
  list(FILTER VELA_SHIPPED_ENGINE_DLLS EXCLUDE REGEX "_drm")
  install(FILES ${VELA_SHIPPED_ENGINE_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(BUILD_SHARED_LIBS)
    install(FILES ${PROJECT_BINARY_DIR}/VelaAudioCodec.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/VelaAudioCodec.h
              ${PROJECT_SOURCE_DIR}/include/VelaAudioCodec_c.h
              ${PROJECT_SOURCE_DIR}/include/VelaAudioCodec_export.h
              # Header-only facts and the talk table, for hosts.
              ${PROJECT_SOURCE_DIR}/include/VelaCodecFacts.h
              ${VELA_PUBLIC_HEADER_DIR}/VelaPacketTypeCount.h
              ${PROJECT_SOURCE_DIR}/include/VelaTalkCodecs.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(VELA_INSTALL_CMAKE_PACKAGE)
  set(VELA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelaAudioCodec)
  install(EXPORT VelaAudioCodecTargets NAMESPACE VelaAudioCodec:: DESTINATION ${VELA_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelaAudioCodecConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VelaAudioCodecConfig.cmake INSTALL_DESTINATION ${VELA_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelaAudioCodecConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/VelaAudioCodecConfig.cmake
                ${PROJECT_BINARY_DIR}/VelaAudioCodecConfigVersion.cmake
          DESTINATION ${VELA_CMAKE_DIR})
endif()

if(VELA_INSTALL_PKGCONFIG)
  # Paths relative to the .pc file, so that the package works wherever
  # `cmake --install --prefix` puts it.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(VELA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(VELA_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(VELA_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  else()
    file(RELATIVE_PATH VELA_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    set(VELA_PC_PREFIX "\${pcfiledir}/${VELA_PC_UP}")
    set(VELA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(VELA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  # The engines by their own .pc files; libgsm has none. A static link also
  # needs the C++ runtime and the thread library where it is not part of
  # the C library. The Windows prefix holds no engine .pc files (only the
  # engines' DLLs, beside the library's), so there the engines are named by
  # their libraries, and the file is usable on its own.
  set(VELA_PC_LIBS_PRIVATE "-lgsm")
  if(WIN32)
    set(VELA_PC_REQUIRES_PRIVATE "")
    list(LENGTH VELA_CONFIG_ENGINES n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      list(GET VELA_CONFIG_ENGINES ${i} name)
      foreach(lib IN LISTS VELA_ENGINE_${name}_LIBRARIES)
        string(APPEND VELA_PC_LIBS_PRIVATE " -l${lib}")
      endforeach()
    endforeach()
    string(APPEND VELA_PC_LIBS_PRIVATE " -lmsacm32")
  else()
    string(REPLACE ";" " " VELA_PC_REQUIRES_PRIVATE "${VELA_PC_ENGINE_MODULES}")
  endif()
  foreach(lib IN LISTS VELA_CXX_RUNTIME_LIBS)
    string(APPEND VELA_PC_LIBS_PRIVATE " -l${lib}")
  endforeach()
  string(STRIP "${VELA_PC_LIBS_PRIVATE} ${CMAKE_THREAD_LIBS_INIT}" VELA_PC_LIBS_PRIVATE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/velaaudiocodec.pc.in
    ${PROJECT_BINARY_DIR}/velaaudiocodec.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/velaaudiocodec.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
