# Front door: `make demo` runs the main job, `make test` runs every test in a
# Release build and again under AddressSanitizer and UBSan.
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

RELEASE_DIR  := $(BUILD)/release
SANITIZE_DIR := $(BUILD)/asan
TSAN_DIR     := $(BUILD)/tsan
BENCH_DIR    := $(BUILD)/bench
DEMO_OUT     ?= $(BUILD)/demo

.PHONY: all deps release demo test test-release test-sanitize tsan bench fuzz install clean

all: release

deps:
	./scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

demo: release
	$(RELEASE_DIR)/tools/vela-audio/vela-audio demo --out $(DEMO_OUT)

test-release: release
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=address,undefined $(CMAKE_ARGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_SANITIZE=thread $(CMAKE_ARGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L concurrency

test: test-release test-sanitize tsan

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_BENCH=ON -DVELA_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/vela_bench

install: release
	cmake --install $(RELEASE_DIR)

clean:
	rm -rf $(BUILD)
