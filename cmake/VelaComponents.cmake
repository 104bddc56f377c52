# vela_add_component(<name> <sources>...): one OBJECT library per
# subsystem, collected into the shared library and the internal archive.
function(vela_add_component name)
  set(target VelaAudioCodec_${name})
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  foreach(engine IN LISTS VELA_ENGINE_TARGETS)
    target_include_directories(${target} PRIVATE
      $<TARGET_PROPERTY:${engine},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VELA_OBJECT_LIBS ${target})
endfunction()
