# make        build everything into build/ (Release)
# make run    compute 1M decimals of pi in the current directory
# make test   build and run every test through CTest
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-fast verify-all clean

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

# Every size computed and compared byte for byte with MPFR's digits.
verify-all: build
	bash tools/verify-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
