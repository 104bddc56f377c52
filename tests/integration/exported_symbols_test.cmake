cmake_policy(VERSION 3.16)
# The shared library exports the public interface and nothing else.
# Variables: LIBRARY, NM, EXPECTED (a file of demangled names, one a line).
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
