cmake_policy(VERSION 3.16)
# The shared library exports the public interface and nothing else.
# Variables: LIBRARY, NM, EXPECTED (a file of demangled names, one a line);
# for a DLL OBJDUMP, CXXFILT and WORK_FILE (a scratch file) instead of NM.
# A DLL has no dynamic symbol table for nm: its names are in the export
# table (objdump -p), in their mangled form.
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p "${LIBRARY}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${err}")
  endif()
  # "\t[  16] _Z17GetAudioCodecName14TalkAudioCodec" in the name table.
  string(REPLACE "\n" ";" lines "${listing}")
  set(mangled "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\t\[ *[0-9]+\] ([A-Za-z_][A-Za-z0-9_@$]*)$")
      list(APPEND mangled "${CMAKE_MATCH_1}")
    endif()
  endforeach()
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
  execute_process(COMMAND ${NM} -D --defined-only -C "${LIBRARY}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
  endif()

  # "0000000000001aa0 T GetAudioCodecName(TalkAudioCodec)" -> the name.
  string(REPLACE "\n" ";" lines "${listing}")
  set(exported "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

file(STRINGS "${EXPECTED}" expected)
list(SORT expected)

set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
if(extra OR missing)
  string(REPLACE ";" "\n  " extra "${extra}")
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "exported symbols differ from the public interface\n"
                      "exported but not public:\n  ${extra}\npublic but not exported:\n  ${missing}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exported symbols, all of them public interface")
