# SPDX-License-Identifier: Apache-2.0
cmake_policy(VERSION 3.16)
# The shared library exports the public interface and nothing else.
# Variables: LIBRARY, NM, EXPECTED (a file of demangled names, one a line);
# for a DLL OBJDUMP, CXXFILT and WORK_FILE (a scratch file) instead of NM.
# A DLL has no dynamic symbol table for nm: its names are in the export
# table (objdump -p), in their mangled form.
include("${CMAKE_CURRENT_LIST_DIR}/symbol_lists.cmake")

if(OBJDUMP)
  vela_listing_of(listing ${OBJDUMP} -p "${LIBRARY}")
  # "\t[  16] _Z17GetAudioCodecName14TalkAudioCodec" in the name table.
  vela_matches_by_line(mangled "${listing}" "^\t\[ *[0-9]+\] ([A-Za-z_][A-Za-z0-9_@$]*)$")
  string(REPLACE ";" "\n" mangled_lines "${mangled}")
  file(WRITE "${WORK_FILE}" "${mangled_lines}\n")
  execute_process(COMMAND ${CXXFILT} INPUT_FILE "${WORK_FILE}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE demangled ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed: ${err}")
  endif()
  string(STRIP "${demangled}" demangled)
  string(REPLACE "\n" ";" exported "${demangled}")
else()
  vela_listing_of(listing ${NM} -D --defined-only -C "${LIBRARY}")
  # "0000000000001aa0 T GetAudioCodecName(TalkAudioCodec)" -> the name.
  vela_matches_by_line(exported "${listing}" "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
endif()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

file(STRINGS "${EXPECTED}" expected)
list(SORT expected)

vela_require_same_symbols(exported expected "exported symbols differ from the public interface"
  "exported but not public" "public but not exported")
list(LENGTH exported count)
message(STATUS "${count} exported symbols, all of them public interface")
