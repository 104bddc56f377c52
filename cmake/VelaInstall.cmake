install(TARGETS VelaAudioCodec EXPORT VelaAudioCodecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/VelaAudioCodec.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
  configure_file(${PROJECT_SOURCE_DIR}/cmake/velaaudiocodec.pc.in
    ${PROJECT_BINARY_DIR}/velaaudiocodec.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/velaaudiocodec.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
