# SPDX-License-Identifier: Apache-2.0
# Reading a tool's listing of a library's symbols and comparing two symbol
# lists, for the exported-symbols checks run with cmake -P.

# Runs a command (the arguments after OUT) and puts what it prints in OUT;
# stops the script if it fails.
function(vela_listing_of out)
  execute_process(COMMAND ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed: ${err}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# The first group caught by REGEX in each line of TEXT that it matches.
function(vela_matches_by_line out text regex)
  string(REPLACE "\n" ";" lines "${text}")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${regex}")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Stops the script with HEADLINE and the names in only one of the lists
# named by HAVE and WANT (under ONLY_HAVE and ONLY_WANT) where they differ.
function(vela_require_same_symbols have want headline only_have only_want)
  set(have_only ${${have}})
  if(${want})
    list(REMOVE_ITEM have_only ${${want}})
  endif()
  set(want_only ${${want}})
  if(${have})
    list(REMOVE_ITEM want_only ${${have}})
  endif()
  if(have_only OR want_only)
    string(REPLACE ";" "\n  " have_only "${have_only}")
    string(REPLACE ";" "\n  " want_only "${want_only}")
    message(FATAL_ERROR "${headline}\n${only_have}:\n  ${have_only}\n${only_want}:\n  ${want_only}")
  endif()
endfunction()
