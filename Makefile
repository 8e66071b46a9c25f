# Corvane: the developer's entry points. See README.md.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# The fuzz targets' scratch files (the host-list target writes one file per run) go to a memory file
# system, so disk syncs do not hold the runs to a few hundred a second.
FUZZ_TMPDIR ?= /dev/shm
# A test that fails is run once more before it fails the target: under a fully parallel run, about
# one suite in ten met a hiccup in an end-to-end test (openbox unable to open the display Xvfb had
# just announced; once, the profile test), never twice in a row.
# A test that fails twice still fails, and the first failure's output stays in the log.
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --repeat until-pass:2

.PHONY: all deps deps-run build run package test test-plain test-asan tsan fuzz bench format clean

all: build

# Every package: building, running, and the tools of the tests, benchmarks, fuzzing and packaging.
deps:
	@tools/install-deps.sh --test

# Only what building and running the two programs of the demo need.
deps-run:
	@tools/install-deps.sh --run

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A build folder that make run configured has no benchmarks (their library is a test package):
# they are switched on here, now that everything is installed.
build: deps $(BUILD)/build.ninja
	@! grep -q '^CORVANE_BENCH:BOOL=OFF' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCORVANE_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# The display is checked first, before anything is installed or built; then only what running
# needs is installed and only the two programs it runs are built, not the tests and benchmarks.
# `make run MODE=5250` starts the demo host in its TN5250 mode and connects to it as tn5250:.
MODE ?=
run:
	@tools/run-demo.sh --check-display
	@$(MAKE) --no-print-directory deps-run
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target corvane corvane-demohost
	tools/run-demo.sh $(BUILD) $(MODE)

# The Debian package, $(BUILD)/package/corvane_VERSION_ARCH.deb: the installed programs and their
# files, nothing else built.
package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target corvane_installed
	cd $(BUILD) && cpack

test: build
	ctest --test-dir $(BUILD) $(CTEST_FLAGS)
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) $(CTEST_FLAGS)

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan.supp" ctest --test-dir $(TSAN_BUILD) $(CTEST_FLAGS) -L tsan

fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	TMPDIR=$(FUZZ_TMPDIR) tools/run-fuzz.sh $(FUZZ_BUILD) 60

bench: build
	tools/run-bench.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
