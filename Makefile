# SPDX-License-Identifier: Apache-2.0
# Front door: `make demo` builds the library and the tool and runs the demo,
# `make test` runs every test in a
# Release build (shared library) and again under AddressSanitizer and UBSan
# (static library, so the installed-package test sees both forms), the
# concurrency tests under ThreadSanitizer, and a short repeatable run of
# every fuzz target.
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

RELEASE_DIR  := $(BUILD)/release
DEMO_BUILD_DIR := $(BUILD)/tool
SANITIZE_DIR := $(BUILD)/asan
TSAN_DIR     := $(BUILD)/tsan
BENCH_DIR    := $(BUILD)/bench
FUZZ_DIR     := $(BUILD)/fuzz
DEB_DIR      := $(BUILD)/deb
ABI_DIR      := $(BUILD)/abi
ABI_BASELINE := abi/libVelaAudioCodec.so.1.abi
AARCH64_DIR  := $(BUILD)/aarch64
AARCH64_TOOLCHAIN := $(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake
S390X_DIR    := $(BUILD)/s390x
S390X_ROOT   := $(abspath $(BUILD)/s390x-root)
WITHOUT_GPL_DIR := $(BUILD)/without-gpl
WINDOWS_DIR  := $(abspath $(BUILD))/windows
WINDOWS_TOOLCHAIN := $(CURDIR)/cmake/toolchains/x86_64-w64-mingw32.cmake
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 1
FUZZ_TARGETS ?=
DEMO_OUT     ?= $(BUILD)/demo
# `make bench`: repetitions per benchmark (run interleaved; the report takes
# the median), the minimum time of one repetition, and a name filter.
BENCH_REPETITIONS ?= 9
BENCH_MIN_TIME    ?= 0.1
BENCH_FILTER      ?= .

# Only `make deps` and `make demo` (what the library and the tool need),
# `make test` and the Windows build (`make windows`, `make test-windows`;
# everything the tests need besides) install packages: the other targets
# build with what is installed, and configuring names whatever is missing.
# `make test` also turns warnings into errors (VELA_WERROR).
INSTALL_DEPS := $(if $(filter test windows test-windows,$(MAKECMDGOALS)),test-deps)
WERROR       ?= $(if $(filter test,$(MAKECMDGOALS)),ON,OFF)
WERROR_ARG   := -DVELA_WERROR=$(WERROR)

.PHONY: all deps test-deps release demo test test-release test-sanitize tsan bench fuzz fuzz-build fuzz-smoke install clean
.PHONY: test-aarch64 test-aarch64-sanitize test-s390x test-without-gpl bench-streams windows test-windows
.PHONY: deb deb-install-test abi-check abi-baseline

all: release

deps:
	./scripts/install-deps.sh

test-deps:
	./scripts/install-test-deps.sh

release: $(INSTALL_DEPS)
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(WERROR_ARG) $(CMAKE_ARGS)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The library and the tool only, in a build folder of their own (no tests,
# no plugin), then the tool's demo.
demo: deps
	cmake -S . -B $(DEMO_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF \
	  -DVELA_BUILD_GSTREAMER=OFF $(CMAKE_ARGS)
	cmake --build $(DEMO_BUILD_DIR) -j $(JOBS) --target vela-audio
	$(DEMO_BUILD_DIR)/tools/vela-audio/vela-audio demo --out $(DEMO_OUT)

test-release: release
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(INSTALL_DEPS)
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=address,undefined \
	  -DBUILD_SHARED_LIBS=OFF $(WERROR_ARG) $(CMAKE_ARGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

tsan: $(INSTALL_DEPS)
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=thread -DVELA_BUILD_TOOLS=OFF \
	  -DVELA_BUILD_GSTREAMER=OFF $(WERROR_ARG) $(CMAKE_ARGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L concurrency

# The build without the GPL engines (faad2, bcg729), Apache-2.0 throughout:
# the library, the tool and the test programs of the factory, the catalogue,
# the C interface and every coder's hostile-input and life-cycle checks,
# then the integration tests (the engines the library links, the package
# files, `vela-audio codecs`, the installed package).
WITHOUT_GPL_TESTS := coders_test catalogue_test c_interface_test coder_hostile_input_test coder_lifecycle_test \
  _velaaudio velaaudio_python
test-without-gpl: $(INSTALL_DEPS)
	cmake -S . -B $(WITHOUT_GPL_DIR) -DCMAKE_BUILD_TYPE=Release -DVELA_WITH_AAC=OFF -DVELA_WITH_G729=OFF \
	  -DVELA_BUILD_GSTREAMER=OFF -DVELA_FUZZ_REPLAYS=OFF $(WERROR_ARG) $(CMAKE_ARGS)
	cmake --build $(WITHOUT_GPL_DIR) -j $(JOBS) --target VelaAudioCodec vela-audio $(WITHOUT_GPL_TESTS)
	cd $(WITHOUT_GPL_DIR) && ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT$$|[.]portable$$'

# aarch64: the library, the tool and every test cross built (Release) and
# run under qemu-user, fuzz replays, CLI and installed-package tests included.
test-aarch64: $(INSTALL_DEPS)
	cmake -S . -B $(AARCH64_DIR) -DCMAKE_TOOLCHAIN_FILE=$(AARCH64_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(AARCH64_DIR) -j $(JOBS)
	cd $(AARCH64_DIR) && ctest --output-on-failure -j $(JOBS)

# The sanitizer builds under qemu-user: ASan and UBSan with leak detection
# off (LeakSanitizer does not work under qemu), then the concurrency tests
# under ThreadSanitizer, whose fixed memory layout needs qemu started with
# address randomisation off (setarch -R).
test-aarch64-sanitize: $(INSTALL_DEPS)
	cmake -S . -B $(AARCH64_DIR)-asan -DCMAKE_TOOLCHAIN_FILE=$(AARCH64_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=address,undefined -DVELA_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	# The test lists are read by running the programs while building.
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(AARCH64_DIR)-asan -j $(JOBS)
	cd $(AARCH64_DIR)-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(AARCH64_DIR)-tsan -DCMAKE_TOOLCHAIN_FILE=$(AARCH64_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=thread -DVELA_BUILD_TOOLS=OFF \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=setarch;x86_64;-R;qemu-aarch64;-L;/" $(CMAKE_ARGS)
	cmake --build $(AARCH64_DIR)-tsan -j $(JOBS)
	cd $(AARCH64_DIR)-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L concurrency

# Debian packages from a clean copy of the tree into $(DEB_DIR), checked by
# lintian (errors fail, warnings are listed); the install test puts them on
# this machine with apt (root on Debian only, else it says why it skips),
# builds and runs the consumers and the tool against them, and removes them.
deb: $(INSTALL_DEPS)
	./scripts/build-deb.sh $(DEB_DIR) $(JOBS)
	lintian --fail-on error --info $(DEB_DIR)/*.changes

deb-install-test: deb
	./scripts/deb-install-test.sh $(DEB_DIR) $(BUILD)/deb-install-test

# The shared library's ABI against the committed baseline (libabigail), then
# the check's own test on deliberately changed copies of the headers.
# abi-baseline renews the baseline (docs/releasing.md: when).
abi-check: $(INSTALL_DEPS)
	./scripts/abi-check.sh . $(ABI_DIR)/library $(ABI_BASELINE) $(JOBS)
	./scripts/abi-selftest.sh $(ABI_DIR)/selftest $(ABI_BASELINE) $(JOBS)

abi-baseline:
	./scripts/abi-check.sh --update . $(ABI_DIR)/library $(ABI_BASELINE) $(JOBS)

# s390x, a big-endian machine: the library and its tests under qemu-user,
# with Debian's s390x engine packages unpacked into the build tree. The fuzz
# replays run on aarch64 and natively; left out here to keep make test
# within its time.
test-s390x: $(INSTALL_DEPS)
	./scripts/unpack-cross-root.sh s390x $(S390X_ROOT)
	cmake -S . -B $(S390X_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/s390x-linux-gnu.cmake \
	  -DVELA_CROSS_ROOT=$(S390X_ROOT) -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TOOLS=OFF -DVELA_FUZZ_REPLAYS=OFF \
	  $(CMAKE_ARGS)
	cmake --build $(S390X_DIR) -j $(JOBS)
	cd $(S390X_DIR) && ctest --output-on-failure -j $(JOBS)

# Windows x86-64 with mingw-w64: the engines from Debian's source packages,
# then VelaAudioCodec.dll, its import library, the headers and the CMake and
# pkg-config files in $(WINDOWS_DIR)/prefix, and the test programs, which
# test-windows runs under Wine (headless, in a Wine prefix of the build's).
windows: $(INSTALL_DEPS)
	JOBS=$(JOBS) ./scripts/build-windows-engines.sh $(WINDOWS_DIR)/engines
	cmake -S . -B $(WINDOWS_DIR)/build -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	  -DVELA_WINDOWS_ENGINES=$(WINDOWS_DIR)/engines/prefix -DCMAKE_BUILD_TYPE=Release \
	  -DVELA_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(WINDOWS_DIR)/build -j $(JOBS)
	cmake --install $(WINDOWS_DIR)/build --prefix $(WINDOWS_DIR)/prefix

test-windows: windows
	cd $(WINDOWS_DIR)/build && ctest --output-on-failure -j $(JOBS)

test: test-release test-sanitize tsan fuzz-smoke test-without-gpl test-aarch64 test-s390x deb-install-test abi-check test-windows

# Runs every benchmark, then prints the comparison table of the library
# against the anchors (bench/report.py) and the Python module's cost per
# call and throughput against C++ (bench/python_bench.py); both are also
# kept in $(BENCH_DIR)/report.txt.
# scripts/install-bench-deps.sh installs the anchors and Python beforehand.
bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_BENCH=ON -DVELA_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/vela_bench --benchmark_filter='$(BENCH_FILTER)' \
	  --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=$(BENCH_MIN_TIME) --benchmark_display_aggregates_only=true \
	  --benchmark_out=$(BENCH_DIR)/results.json --benchmark_out_format=json
	python3 bench/report.py $(BENCH_DIR)/results.json | tee $(BENCH_DIR)/report.txt
	@if [ -f $(BENCH_DIR)/python/velaaudio-python ]; then \
	  sh $(BENCH_DIR)/python/velaaudio-python bench/python_bench.py $(BENCH_DIR)/results.json \
	    --repetitions $(BENCH_REPETITIONS) | tee -a $(BENCH_DIR)/report.txt; \
	else echo "The velaaudio module is not built (python3-dev, pybind11-dev): no Python rows."; fi

# Many independent streams of every codec across 1 to all cores: total
# throughput, scaling efficiency and heap bytes per coder (docs/performance.md,
# Many streams at once). STREAMS_ARGS passes options (bench/many_streams.cpp), e.g.
# STREAMS_ARGS="--threads 8 --filter g726".
STREAMS_ARGS ?=
bench-streams:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_BENCH=ON -DVELA_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target vela_streams
	$(BENCH_DIR)/bench/vela_streams $(STREAMS_ARGS) | tee $(BENCH_DIR)/streams.txt

# libFuzzer targets (clang, AddressSanitizer and UBSan). `make fuzz` runs
# each for FUZZ_SECONDS from its committed corpus (FUZZ_JOBS at once) and
# prints a summary; `make fuzz-smoke` is a short repeatable run of each.
fuzz-build: $(INSTALL_DEPS)
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DVELA_BUILD_FUZZERS=ON -DVELA_SANITIZE=address,undefined \
	  -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_TOOLS=OFF -DVELA_BUILD_GSTREAMER=OFF $(WERROR_ARG) $(CMAKE_ARGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	./scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

fuzz-smoke: fuzz-build
	./scripts/fuzz.sh $(FUZZ_DIR) 0 $(JOBS) $(FUZZ_TARGETS)

# `make install PREFIX=/opt/vela` installs there; without PREFIX, into the
# configured prefix (/usr/local unless CMAKE_INSTALL_PREFIX says otherwise).
install: release
	cmake --install $(RELEASE_DIR) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD)
