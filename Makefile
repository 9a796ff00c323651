# Front door: configure with CMake/Ninja, build, test, run and benchmark.
BUILD_DIR ?= build/cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build test run bench difftest fuzz sanitize clean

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

# `make fuzz` (not part of `make test`; CI does not run it) first runs the differential tester:
# DIFFTEST_PROGRAMS seeds, each making a program of every family (integers, objects, pointers,
# loops, floats, forms, names, folding; DIFFTEST_FAMILIES chooses them) with its C twin or modelled
# output, through the corpus sweep on both backends, listing
# every program whose output differs from its twin's (kept in $(DIFFTEST_DIR)/failures; reduce one
# with `tests/difftest/difftest.py reduce SEED --backend arm64|qz6502`, a folding program with
# `--family folding` too). Then the libFuzzer
# harnesses of tests/fuzz, built with clang into their own directory, run one after the other for
# FUZZ_SECONDS each (seeded from tests/fuzz/seeds, and the whole-compile harness also from the
# generator's programs; what they learn stays in $(FUZZ_DIR)/corpus).
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZERS := preprocessor_lexer parser layout_reader ir_reader assembler simulator_loader compile
DIFFTEST_DIR ?= build/difftest
DIFFTEST_PROGRAMS ?= 300
# Fresh seeds by default, so a generator whose model went stale shows here before a user meets
# it; the run prints its seeds, and DIFFTEST_FIRST_SEED=N repeats one.
ifeq ($(origin DIFFTEST_FIRST_SEED), undefined)
DIFFTEST_FIRST_SEED := $(shell expr $$(date +%s) % 900000 + 100000)
endif
DIFFTEST_JOBS ?= 4
DIFFTEST_FAMILIES ?= int,objects,pointers,loops,floats,forms,names,folding

# Seeds DIFFTEST_FIRST_SEED onwards: a run from a new first seed tries programs not tried before.
difftest: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qzc_corpus_sweep qza qzs
	@echo "difftest: seeds $(DIFFTEST_FIRST_SEED)-$$(( $(DIFFTEST_FIRST_SEED) + $(DIFFTEST_PROGRAMS) - 1 )) (DIFFTEST_FIRST_SEED=$(DIFFTEST_FIRST_SEED) repeats them)"
	@python3 tests/difftest/difftest.py run \
	  --seeds $(DIFFTEST_FIRST_SEED)-$$(( $(DIFFTEST_FIRST_SEED) + $(DIFFTEST_PROGRAMS) - 1 )) --jobs $(DIFFTEST_JOBS) \
	  --families $(DIFFTEST_FAMILIES) \
	  --work $(DIFFTEST_DIR) --sweep $(BUILD_DIR)/src/programs/corpus_sweep/qzc_corpus_sweep

fuzz: bootstrap
	@$(MAKE) --no-print-directory difftest || echo "fuzz: the differential tester found differences (see $(DIFFTEST_DIR)/report.txt)"
	@CC=clang CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@mkdir -p $(FUZZ_DIR)/generated/compile
	@for s in $$(seq 1 64); do python3 tests/difftest/qzgen.py $$s > $(FUZZ_DIR)/generated/compile/seed$$s.qz; done
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$f $(FUZZ_DIR)/findings/$$f; \
	  echo "fuzz: $$f for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/fuzz_$$f $(FUZZ_DIR)/corpus/$$f tests/fuzz/seeds/$$f $$(test $$f = compile && echo $(FUZZ_DIR)/generated/compile) \
	    -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=65536 -timeout=20 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_DIR)/findings/$$f/ \
	    >$(FUZZ_DIR)/$$f.log 2>&1 \
	    || { tail -n 60 $(FUZZ_DIR)/$$f.log; echo "fuzz: $$f found a fault (see $(FUZZ_DIR)/findings/$$f)"; exit 1; }; \
	done; echo "fuzz: nothing found"

# `make sanitize` (not part of CI) builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into its own directory and runs every test there, leaks included.
# The tests run in $(SANITIZE_DIR)/tree, a copy of the tree made of links whose bin/osx holds this
# build's sanitized qza and qzs (the tree's own bin/osx holds whichever build linked last).
SANITIZE_DIR ?= build/asan

sanitize: bootstrap
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@for p in qza qzs; do \
	  grep -q __asan_init $(SANITIZE_DIR)/tree/bin/osx/$$p \
	    || { echo "sanitize: $(SANITIZE_DIR)/tree/bin/osx/$$p is not a sanitized build"; exit 1; }; \
	  echo "sanitize: the tests run $(SANITIZE_DIR)/tree/bin/osx/$$p (sanitized)"; \
	done
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
