# make demo: the main job on the embedded default.  make test: build, then every
# test plainly and under AddressSanitizer (leaks too, but for tests/lsan.supp)
# + UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
PLAIN := build/plain
ASAN  := build/asan

.PHONY: all bootstrap build build-asan test demo bench fuzz clean

all: build

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(PLAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(PLAIN) -j $(JOBS) -- --no-print-directory

build-asan: bootstrap
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) -- --no-print-directory

test: build build-asan
	cd $(PLAIN) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo $(PLAIN)

bench: build
	@bash scripts/bench $(PLAIN)

# Every fuzz harness for FUZZ_SECONDS each (FUZZ_TARGETS picks some), built
# with clang, libFuzzer and the sanitizers in build/fuzz.
FUZZ := build/fuzz
FUZZ_SECONDS ?= 30
FUZZ_TARGETS ?=
fuzz:
	@bash scripts/bootstrap --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@bash scripts/fuzz $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
