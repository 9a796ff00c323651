# Front door: configure with CMake/Ninja, build, test, run and benchmark.
BUILD_DIR ?= build/cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build test run bench fuzz clean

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

# The libFuzzer harnesses of tests/fuzz, built with clang into their own directory and run one
# after the other for FUZZ_SECONDS each (seeded from tests/fuzz/seeds; what they learn stays in
# $(FUZZ_DIR)/corpus). Not part of `make test`, and CI does not run it.
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZERS := preprocessor_lexer parser layout_reader ir_reader assembler simulator_loader

fuzz: bootstrap
	@CC=clang CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$f $(FUZZ_DIR)/findings/$$f; \
	  echo "fuzz: $$f for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/fuzz_$$f $(FUZZ_DIR)/corpus/$$f tests/fuzz/seeds/$$f -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=65536 -timeout=20 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_DIR)/findings/$$f/ \
	    >$(FUZZ_DIR)/$$f.log 2>&1 \
	    || { tail -n 60 $(FUZZ_DIR)/$$f.log; echo "fuzz: $$f found a fault (see $(FUZZ_DIR)/findings/$$f)"; exit 1; }; \
	done; echo "fuzz: nothing found"

clean:
	rm -rf $(BUILD_DIR)
