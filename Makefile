# make        build everything into build/ (Release)
# make run    compute 1M decimals of pi in the current directory
# make test   build and run every test through CTest
# make package  build the Debian package (.deb)
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-fast test-asan verify-all package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quillion-cli 1M

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L fast

# The Debian package of both programs, in $(BUILD)/quillion_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The fast tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build of their own (no window, no benchmarks).
ASAN_BUILD ?= build-asan
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUILLION_SANITIZE=address,undefined -DQUILLION_GUI=OFF -DQUILLION_BENCH=OFF; \
	fi
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L fast

# Every size computed and compared byte for byte with MPFR's digits.
verify-all: build
	bash tools/verify-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
