# SPDX-License-Identifier: Apache-2.0
# The sources of vela-audio's readers (WAV header, ADTS and .amr framing,
# payload cutting), which the tool and its fuzz target both build.
set(VELA_TOOL_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/byte_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wav_format.cpp)
