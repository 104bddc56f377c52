# SPDX-License-Identifier: Apache-2.0
cmake_policy(VERSION 3.16)
# The one version number: the project's, as the Debian changelog, the
# people's changelog and the generated pkg-config file state it.
# Variables: VERSION (PROJECT_VERSION), SOURCE_DIR, PC_FILE (may be empty).

file(STRINGS "${SOURCE_DIR}/debian/changelog" debian LIMIT_COUNT 1)
# "velaaudiocodec (1.0.0) unstable; urgency=medium", or 1.0.0-2 for a
# Debian revision of the same release.
if(NOT debian MATCHES "^velaaudiocodec \\(([0-9.]+)(-[0-9A-Za-z.+~]+)?\\) ")
  message(FATAL_ERROR "debian/changelog does not start with a velaaudiocodec entry: ${debian}")
endif()
set(found "debian/changelog=${CMAKE_MATCH_1}")

file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" people REGEX "^## ")
list(GET people 0 latest)
if(NOT latest MATCHES "^## ([0-9.]+)")
  message(FATAL_ERROR "CHANGELOG.md's first release heading has no version: ${latest}")
endif()
list(APPEND found "CHANGELOG.md=${CMAKE_MATCH_1}")

if(PC_FILE)
  file(STRINGS "${PC_FILE}" pc REGEX "^Version: ")
  string(REGEX REPLACE "^Version: *" "" pc "${pc}")
  list(APPEND found "velaaudiocodec.pc=${pc}")
endif()

foreach(entry IN LISTS found)
  string(REGEX REPLACE "^[^=]*=" "" v "${entry}")
  if(NOT v STREQUAL VERSION)
    message(FATAL_ERROR "version ${VERSION} in CMakeLists.txt, but ${entry}")
  endif()
endforeach()
message(STATUS "version ${VERSION} everywhere: ${found}")
