# SPDX-License-Identifier: Apache-2.0
# The Windows build (mingw-w64, cmake/toolchains/x86_64-w64-mingw32.cmake):
# the library is VelaAudioCodec.dll beside the engines' DLLs
# (scripts/build-windows-engines.sh), every binary links the C and C++
# runtimes and winpthreads statically, and the ACM decoder uses the
# system's msacm32. Programs built for the tests run under Wine through a
# launcher generated into the build folder: headless, quiet, in a Wine
# prefix of the build's own, with the engines' DLLs and the library's on
# the DLL search path.

# windows.h without its min/max macros and rarely used parts; M_PI from
# math.h, which mingw-w64 gives only on request.
# These go with the project's flags (cmake/VelaFlags.cmake).
target_compile_definitions(vela_flags INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN _USE_MATH_DEFINES)

# Nothing but system DLLs and the engines' beside the library. (A full path
# import library such as the engines' is still used as given.)
target_link_options(vela_flags INTERFACE -static)

if(NOT TARGET VelaAudioCodec::msacm32)
  add_library(VelaAudioCodec::msacm32 INTERFACE IMPORTED GLOBAL)
  set_target_properties(VelaAudioCodec::msacm32 PROPERTIES INTERFACE_LINK_LIBRARIES msacm32)
endif()

# The engines' DLLs, which ship beside VelaAudioCodec.dll.
file(GLOB VELA_WINDOWS_ENGINE_DLLS "${VELA_WINDOWS_ENGINES}/bin/*.dll")

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELA_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT VELA_WINE)
    find_program(VELA_WINE NAMES wine64 wine)
  endif()
  find_program(VELA_WINEBOOT NAMES wineboot)
  find_program(VELA_WINESERVER NAMES wineserver)
  if(VELA_WINE AND VELA_WINEBOOT AND VELA_WINESERVER)
    set(VELA_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix")
    # A consumer program built outside this project uses the mingw
    # runtime DLLs.
    set(VELA_WINEPATH "Z:${VELA_WINDOWS_ENGINES}/bin;Z:${PROJECT_BINARY_DIR}")
    foreach(dll libstdc++-6.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${path}")
        get_filename_component(dir "${path}" DIRECTORY)
        string(APPEND VELA_WINEPATH ";Z:${dir}")
      endif()
    endforeach()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
      @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_BINARY_DIR}/wine-run.sh")
  else()
    message(WARNING "wine64 not found: the Windows test programs can be built but not run "
                    "(scripts/install-windows-deps.sh installs it)")
  endif()
endif()
