# SPDX-License-Identifier: Apache-2.0
# vela_table_lines(<out> <source> <opening>): the lines between <opening>
# (a C++ table's first line, "... = {\n") and its closing "};" in <source>,
# which configures again when it changes.
function(vela_table_lines out source opening)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(FIND "${text}" "${opening}" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "${source}: no table opening with ${opening}")
  endif()
  string(LENGTH "${opening}" length)
  math(EXPR begin "${begin} + ${length}")
  string(SUBSTRING "${text}" ${begin} -1 text)
  string(FIND "${text}" "\n};" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# vela_read_codec_rows(<out>): the codec rows of factory/factory.cpp
# (kCodecRows), the one list of the library's codecs, as the flat list
# <enumerator> <short name> <has encoder 0/1> <has decoder 0/1> per row.
# A coder built only with an option (kDecoderIf<VELA_WITH_AAC, ...>) counts
# when that option is on; vela_read_codec_rows(<out> <left_out>) also
# gives the enumerators of the codecs whose coders this build leaves out.
# The tool's codec names and the fuzz targets come from it.
function(vela_read_codec_rows out)
  set(source ${PROJECT_SOURCE_DIR}/factory/factory.cpp)
  vela_table_lines(lines ${source} "constexpr CodecRow kCodecRows[] = {\n")
  set(rows "")
  set(left_out_codecs "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^{(AUDIO_CODEC_[A-Z0-9_]+), \"([a-z0-9-]+)\", (.+)},$")
      message(FATAL_ERROR "${source}: a kCodecRows row is not one line of the form "
                          "{AUDIO_CODEC_..., \"name\", encoder, decoder}: ${line}")
    endif()
    set(codec ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(makers "${CMAKE_MATCH_3}")
    set(encoder 0)
    set(decoder 0)
    set(left_out 0)
    # The same rule for both sides: kEncoder<...> / kDecoder<...> always,
    # kEncoderIf<VELA_WITH_X, ...> / kDecoderIf<...> when X is on.
    foreach(side IN ITEMS Encoder Decoder)
      string(TOLOWER ${side} flag)
      if(makers MATCHES "k${side}<")
        set(${flag} 1)
      endif()
      if(makers MATCHES "k${side}If<(VELA_WITH_[A-Z0-9_]+),")
        if(${CMAKE_MATCH_1})
          set(${flag} 1)
        else()
          set(left_out 1)
        endif()
      endif()
    endforeach()
    list(APPEND rows ${codec} ${name} ${encoder} ${decoder})
    if(left_out)
      list(APPEND left_out_codecs ${codec})
    endif()
  endforeach()
  if(NOT rows)
    message(FATAL_ERROR "${source}: kCodecRows has no rows")
  endif()
  set(${out} ${rows} PARENT_SCOPE)
  if(ARGC GREATER 1)
    set(${ARGV1} ${left_out_codecs} PARENT_SCOPE)
  endif()
endfunction()

# vela_read_coder_folders(<out>): the folders whose headers the factory
# table includes ("adapters/gsm0610_coders.h" names adapters), in the order
# of the includes. Each is a component of its own name; the build adds
# them and links the factory to them, so a codec in a new folder needs its
# include and its row in factory/factory.cpp and nothing outside its folder.
function(vela_read_coder_folders out)
  set(source ${PROJECT_SOURCE_DIR}/factory/factory.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} includes REGEX "^#include \"[a-z0-9_]+/")
  set(folders "")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z0-9_]+)/.*" "\\1" folder "${line}")
    if(NOT folder STREQUAL "factory")
      list(APPEND folders ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# vela_count_packet_type_rows(<out>): the number of rows of the packet-type
# table in catalogue/catalogue.cpp (kPacketTypes, one row a line, each
# starting with "{k"), the count the installed VelaCodecFacts.h tells hosts.
# catalogue.cpp holds the count to the table with a static_assert.
function(vela_count_packet_type_rows out)
  set(source ${PROJECT_SOURCE_DIR}/catalogue/catalogue.cpp)
  vela_table_lines(lines ${source} "constexpr PacketTypeRow kPacketTypes[] = {\n")
  set(count 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^{k")
      math(EXPR count "${count} + 1")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${source}: a kPacketTypes row is not one line starting with {k: ${line}")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()
