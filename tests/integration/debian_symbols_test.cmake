cmake_policy(VERSION 3.16)
# debian/libvelaaudiocodec1.symbols names every symbol the shared library
# exports, and nothing else, so that each new export is listed with the
# version that brings it (dpkg-gensymbols only warns about an unlisted one).
# Variables: LIBRARY, NM, SYMBOLS (the symbols file).
execute_process(COMMAND ${NM} -D --defined-only "${LIBRARY}"
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

# " _Z17GetAudioCodecTypePKc@Base 1.0.0" -> the symbol.
file(STRINGS "${SYMBOLS}" entries REGEX "^ [^ ]+@Base ")
set(listed "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^ ([^ @]+)@Base ")
    list(APPEND listed "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(unlisted ${exported})
if(listed)
  list(REMOVE_ITEM unlisted ${listed})
endif()
set(gone ${listed})
if(exported)
  list(REMOVE_ITEM gone ${exported})
endif()
if(unlisted OR gone)
  string(REPLACE ";" "\n  " unlisted "${unlisted}")
  string(REPLACE ";" "\n  " gone "${gone}")
  message(FATAL_ERROR "debian/libvelaaudiocodec1.symbols and the library differ\n"
                      "exported but not listed (add them with the next version):\n  ${unlisted}\n"
                      "listed but not exported:\n  ${gone}")
endif()
list(LENGTH listed count)
message(STATUS "${count} symbols, each listed in the Debian symbols file")
