# Thin wrapper over CMake. `make test` is the command CI runs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build build-run test test-normal test-asan test-tsan test-clang test-package run install \
	package bench fuzz fuzz-build fuzz-smoke fuzz-corpus clean
SAMPLE = $(BUILD)/sample-board
CLANG_BUILD ?= build-clang
PACKAGE_BUILD ?= build-package

all: build

build:
	cmake -S . -B $(BUILD) -DKAP_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DKAP_WERROR=ON -DKAP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# kap and the test binary under ThreadSanitizer: the tests of the reader pool and the host layer,
# and the end-to-end tests against the ThreadSanitizer kap, which reads its areas on one thread
# per processor (the in-process run tests set two and four). A race found fails the test.
TSAN_TESTS = TReadAhead*:TRun*:THostFs*:EndToEnd*:Exports*:Links*:HostileNames*:CheckReport*:Archives*:SafeOutputs*
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DKAP_WERROR=ON -DKAP_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kap kap_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./kap_tests --gtest_filter='$(TSAN_TESTS)'

# kap and the board builder only: what `make run` runs.
build-run:
	cmake -S . -B $(BUILD) -DKAP_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target kap kapboard

# kap builds without a warning with clang++ too, its thread-safety analysis included: a member
# guarded by a lock and used without it does not build.
test-clang:
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DKAP_WERROR=ON -DKAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target kap

# Builds the Debian package, checks it with lintian and runs the kap it holds on the sample
# board (tests/package/check_package.sh says so and passes where a tool is missing).
test-package: package build-run
	tests/package/check_package.sh $(PACKAGE_BUILD) $(BUILD)/kapboard examples

test: test-normal test-asan test-tsan test-clang test-package fuzz-smoke

# Lays out the sample board in the build tree and runs kap on it with examples/KAP.CFG.
run: build-run
	rm -rf $(SAMPLE)
	$(BUILD)/kapboard examples/sample-board.txt $(SAMPLE)
	cd $(SAMPLE) && ../kap
	@echo
	@echo "All-files list : $(abspath $(SAMPLE))/ALLFILES.TXT"
	@echo "New-files list : $(abspath $(SAMPLE))/NEWFILES.TXT"
	@echo "HTML pages     : $(abspath $(SAMPLE))/html/allfiles.html"
	@echo "Atom feed      : $(abspath $(SAMPLE))/html/newfiles.xml"
	@echo "JSON listing   : $(abspath $(SAMPLE))/html/allfiles.json"

# A stripped kap, its manual page, the README and the example configuration; GoogleTest is
# not needed.
install:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAP_WERROR=ON -DKAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cmake --install $(PACKAGE_BUILD) --prefix $(PREFIX) --strip

# The Debian package (installing under /usr) in $(PACKAGE_BUILD).
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAP_WERROR=ON -DKAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# Release build in its own folder; lays out the benchmark boards there (kept between runs),
# prints the table of kap against the floor, then runs the micro-benchmarks.
BENCH_BUILD ?= build-bench
WALNUT ?= ../shared/realfiles/walnut-cpm-tree
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAP_BENCH=ON -DKAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kap benchboard benchtime kap_micro
	python3 bench/run.py --build $(BENCH_BUILD) --walnut $(WALNUT)
	$(BENCH_BUILD)/bench/kap_micro --benchmark_min_time=0.2

# libFuzzer targets (fuzz/), a clang build of their own. `make fuzz` runs each target for
# FUZZ_SECONDS; `make test` ends with a short smoke run of every target.
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 15
fuzz-build:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# Writes the seed corpora anew from the board builders (after a change of a file format).
fuzz-corpus: fuzz-build
	rm -rf fuzz/corpus
	$(FUZZ_BUILD)/make_corpus fuzz/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(PACKAGE_BUILD)
