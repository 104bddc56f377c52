# SPDX-License-Identifier: Apache-2.0
# The anchors: other implementations of the library's own codecs that the
# comparison benchmarks run side by side with it. Both are optional; the
# benchmark builds without them (scripts/install-bench-deps.sh installs them).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VELA_BENCH_SPANDSP QUIET IMPORTED_TARGET spandsp)
  pkg_check_modules(VELA_BENCH_LIBAVCODEC QUIET IMPORTED_TARGET libavcodec libavutil)
endif()

if(VELA_BENCH_SPANDSP_FOUND)
  target_link_libraries(vela_bench PRIVATE PkgConfig::VELA_BENCH_SPANDSP)
  target_compile_definitions(vela_bench PRIVATE VELA_BENCH_HAVE_SPANDSP=1)
  message(STATUS "Benchmark anchor spandsp ${VELA_BENCH_SPANDSP_VERSION}: found")
else()
  message(STATUS "Benchmark anchor spandsp: not found (libspandsp-dev), its rows are left out")
endif()

if(VELA_BENCH_LIBAVCODEC_FOUND)
  target_link_libraries(vela_bench PRIVATE PkgConfig::VELA_BENCH_LIBAVCODEC)
  target_compile_definitions(vela_bench PRIVATE VELA_BENCH_HAVE_LIBAVCODEC=1)
  message(STATUS "Benchmark anchor libavcodec ${VELA_BENCH_LIBAVCODEC_libavcodec_VERSION}: found")
else()
  message(STATUS "Benchmark anchor libavcodec: not found (libavcodec-dev), its rows are left out")
endif()
