# SPDX-License-Identifier: Apache-2.0
# The readers (WAV header, ADTS and .amr framing, payload cutting, and
# their front, file_reader.h): one static, position-independent library
# that vela-audio and other hosts (a Python extension) link. The fuzz
# target builds the same sources with its own instrumentation.
set(VELA_TOOL_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/byte_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wav_format.cpp)

if(NOT TARGET vela_readers AND TARGET VelaAudioCodec)
  add_library(vela_readers STATIC ${VELA_TOOL_READER_SOURCES})
  set_target_properties(vela_readers PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(vela_readers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(vela_readers PUBLIC VelaAudioCodec PRIVATE vela_host_headers)
  target_link_libraries(vela_readers PRIVATE $<TARGET_NAME_IF_EXISTS:vela_flags>)
endif()
