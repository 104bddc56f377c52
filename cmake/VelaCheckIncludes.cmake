# SPDX-License-Identifier: Apache-2.0
# cmake -DCOMPONENT=<name> -DALLOWED=<folder,...> -DFILES=<file,...>
#       -DSTAMP=<file> -P VelaCheckIncludes.cmake
#
# Fails when a file of the component includes "<folder>/<header>" from a
# folder that is neither its own nor one of a component it links: such an
# include points up or sideways, past what the component declares it uses.
# Headers named without a folder are the public header or the component's
# own neighbours; <...> includes are system and engine headers.
cmake_policy(VERSION 3.16)

string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" files "${FILES}")
set(errors "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    get_filename_component(folder ${header} DIRECTORY)
    if(folder STREQUAL "")
      continue()
    endif()
    if(NOT folder IN_LIST allowed)
      string(APPEND errors "  ${file}: #include \"${header}\"\n")
    endif()
  endforeach()
endforeach()
if(errors)
  string(REPLACE ";" ", " reach "${allowed}")
  message(FATAL_ERROR "component ${COMPONENT} includes from a folder it does not link "
                      "(it reaches ${reach}):\n${errors}"
                      "Link the component that owns the header (vela_add_component ... LINKS), "
                      "if that keeps the arrows pointing down.")
endif()
file(WRITE ${STAMP} "")
