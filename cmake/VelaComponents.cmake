# SPDX-License-Identifier: Apache-2.0
# The library is built from components, one OBJECT library each, that
# depend on one another only downward:
#
#   base/             fixed-point arithmetic, the CPU switch, parameter names
#   engines/*         the in-house engines: G.711, G.722.1, G.726, IMA ADPCM,
#                     the Microsoft ADPCM block
#   platform/acm/     the codec manager and its Microsoft ADPCM driver
#   catalogue/        the packet-type table and codec names
#   coders/           the coder framework and the PCM coders
#   waveform/, adpcm/, adapters/   the coders
#   factory/          the factory tables, which know every coder
#
# vela_add_component(<name> <source>... [LINKS <dependency>...])
#
# A dependency is another component (by name) or an imported target with a
# namespace (VelaAudioCodec::faad2): a component sees the include folders
# of the engines it links and nothing else. The folders of a component are
# those of its sources; every #include "<folder>/..." in them must name one
# of its own folders or one of a component it links, directly or through
# others, or the build stops (cmake/VelaCheckIncludes.cmake).
# Where the header-only tables for programs outside the library go
# (vela_host_headers, base/CMakeLists.txt).
set(VELA_HOST_HEADER_DIR ${PROJECT_BINARY_DIR}/generated/host)
# Where the public headers generated from the tables go (installed with
# those of include/).
set(VELA_PUBLIC_HEADER_DIR ${PROJECT_BINARY_DIR}/generated/include)

# What the build knows of a component is kept on its target
# (VelaAudioCodec_<name>): VELA_COMPONENT_LINKS, the components it links;
# VELA_COMPONENT_FOLDERS, its folders; VELA_COMPONENT_ENGINES, the imported
# targets it links. vela_collect_components finds the components from the
# folders that define them.
function(vela_add_component name)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  set(target VelaAudioCodec_${name})
  add_library(${target} OBJECT ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/include ${VELA_PUBLIC_HEADER_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE vela_flags)
  # The library's own sources: on Windows they export the public interface.
  target_compile_definitions(${target} PRIVATE VELA_BUILDING_LIBRARY)

  set(components "")
  set(engines "")
  foreach(dep IN LISTS arg_LINKS)
    if(dep MATCHES "::")
      target_link_libraries(${target} PRIVATE ${dep})
      list(APPEND engines ${dep})
    else()
      target_link_libraries(${target} PRIVATE VelaAudioCodec_${dep})
      list(APPEND components ${dep})
    endif()
  endforeach()

  set(folders "")
  foreach(src IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    list(APPEND folders ${rel})
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set_target_properties(${target} PROPERTIES
    VELA_COMPONENT_NAME ${name}
    VELA_COMPONENT_LINKS "${components}"
    VELA_COMPONENT_FOLDERS "${folders}"
    VELA_COMPONENT_ENGINES "${engines}")
endfunction()

# The component targets the given source folders (and the folders below
# them) define, in the order given, into out.
function(vela_collect_components out)
  set(found "")
  set(queue "")
  foreach(dir IN LISTS ARGN)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    list(APPEND queue ${abs})
  endforeach()
  while(queue)
    list(POP_FRONT queue dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_property(name TARGET ${target} PROPERTY VELA_COMPONENT_NAME)
      if(name)
        list(APPEND found ${target})
      endif()
    endforeach()
    get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND queue ${below})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folders of a component and of everything below it.
function(vela_component_reach name out)
  set(seen "")
  set(queue ${name})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET VelaAudioCodec_${current})
      message(FATAL_ERROR "component ${name} links ${current}, which is no component")
    endif()
    list(APPEND seen ${current})
    get_property(links TARGET VelaAudioCodec_${current} PROPERTY VELA_COMPONENT_LINKS)
    list(APPEND queue ${links})
  endwhile()
  set(folders "")
  foreach(c IN LISTS seen)
    get_property(f TARGET VelaAudioCodec_${c} PROPERTY VELA_COMPONENT_FOLDERS)
    list(APPEND folders ${f})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Called once every component exists, with their targets: gives each one a
# build step that checks its #include lines against what it links.
function(vela_check_layering)
  foreach(target IN LISTS ARGN)
    get_property(name TARGET ${target} PROPERTY VELA_COMPONENT_NAME)
    vela_component_reach(${name} allowed)
    get_property(own TARGET ${target} PROPERTY VELA_COMPONENT_FOLDERS)
    set(files "")
    foreach(folder IN LISTS own)
      file(GLOB found CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
      list(APPEND files ${found})
    endforeach()
    set(stamp ${PROJECT_BINARY_DIR}/layering/${name}.checked)
    string(REPLACE ";" "," allowed_arg "${allowed}")
    string(REPLACE ";" "," files_arg "${files}")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DCOMPONENT=${name} "-DALLOWED=${allowed_arg}"
              "-DFILES=${files_arg}" -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/VelaCheckIncludes.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/VelaCheckIncludes.cmake
      COMMENT "Checking the includes of component ${name}"
      VERBATIM)
    add_custom_target(VelaAudioCodec_${name}_layering DEPENDS ${stamp})
    add_dependencies(VelaAudioCodec_${name} VelaAudioCodec_${name}_layering)
  endforeach()
endfunction()
