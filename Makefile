# make demo: the main job on the embedded default.  make test: build, then every
# test plainly and under AddressSanitizer (leaks too, but for tests/lsan.supp)
# + UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
PLAIN := build/plain
ASAN  := build/asan

.PHONY: all bootstrap build build-asan test demo bench clean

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

clean:
	rm -rf build
