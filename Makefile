# Front door: configure with CMake/Ninja, build, test, run and benchmark.
BUILD_DIR ?= build/cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build test run bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Builds only the programs the sweep runs, so a first `make run` does not wait for the tests.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qzc_corpus_sweep qza qzs
	@scripts/run $(BUILD_DIR)

bench: build
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@scripts/bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
