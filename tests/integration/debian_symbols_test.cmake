# SPDX-License-Identifier: Apache-2.0
cmake_policy(VERSION 3.16)
# debian/libvelaaudiocodec1.symbols names every symbol the shared library
# exports, and nothing else, so that each new export is listed with the
# version that brings it (dpkg-gensymbols only warns about an unlisted one).
# Variables: LIBRARY, NM, SYMBOLS (the symbols file).
include("${CMAKE_CURRENT_LIST_DIR}/symbol_lists.cmake")

vela_listing_of(listing ${NM} -D --defined-only "${LIBRARY}")
vela_matches_by_line(exported "${listing}" "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")

# " _Z17GetAudioCodecTypePKc@Base 1.0.0" -> the symbol.
file(STRINGS "${SYMBOLS}" entries REGEX "^ [^ ]+@Base ")
set(listed "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^ ([^ @]+)@Base ")
    list(APPEND listed "${CMAKE_MATCH_1}")
  endif()
endforeach()

vela_require_same_symbols(exported listed
  "debian/libvelaaudiocodec1.symbols and the library differ"
  "exported but not listed (add them with the next version)" "listed but not exported")
list(LENGTH listed count)
message(STATUS "${count} symbols, each listed in the Debian symbols file")
