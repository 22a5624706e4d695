# Thin wrapper over CMake. `make test` is the command CI runs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build test test-normal test-asan run install bench fuzz clean
SAMPLE = $(BUILD)/sample-board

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

test: test-normal test-asan

# Lays out the sample board in the build tree and runs kap on it with examples/KAP.CFG.
run: build
	rm -rf $(SAMPLE)
	$(BUILD)/kapboard examples/sample-board.txt $(SAMPLE)
	cd $(SAMPLE) && ../kap
	@echo
	@echo "All-files list : $(abspath $(SAMPLE))/ALLFILES.TXT"
	@echo "New-files list : $(abspath $(SAMPLE))/NEWFILES.TXT"
	@echo "HTML pages     : $(abspath $(SAMPLE))/html/allfiles.html"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
