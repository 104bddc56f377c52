# SPDX-License-Identifier: Apache-2.0
# vela_flags: the compile and link options every binary of this project
# builds with (the library's components, the library, the tests, the tool,
# the plugin, the benchmarks and the fuzzers), as one INTERFACE target that
# each of them links, so that no option leaks into the engines or into
# third-party code built alongside (GoogleTest's sources on Windows).
#
#   warnings       -Wall -Wextra, and -Werror with VELA_WERROR
#   sanitizers     VELA_SANITIZE (address,undefined or thread), compile and
#                  link, with UBSan's findings fatal
#   platform       the Windows definitions and static runtimes
#                  (cmake/VelaWindows.cmake adds them)
#
# The AVX2 builds of the hot loops need no option: their functions carry a
# target attribute and the CPU switch (base/cpu_features.h) picks them.
add_library(vela_flags INTERFACE)
target_compile_options(vela_flags INTERFACE -Wall -Wextra)
if(VELA_WERROR)
  target_compile_options(vela_flags INTERFACE -Werror)
endif()
if(VELA_SANITIZE)
  target_compile_options(vela_flags INTERFACE -fsanitize=${VELA_SANITIZE} -fno-omit-frame-pointer -g)
  target_link_options(vela_flags INTERFACE -fsanitize=${VELA_SANITIZE})
  if(VELA_SANITIZE MATCHES "undefined")
    # Named on its own so that no toolchain's idea of "undefined" can leave
    # it out: a coder that casts a host's buffer to int16_t* must fail the
    # tests, which hand over buffers at odd addresses.
    target_compile_options(vela_flags INTERFACE -fsanitize=alignment -fno-sanitize-recover=all)
    target_link_options(vela_flags INTERFACE -fsanitize=alignment)
  endif()
endif()
