# The two commands of the README: `make run` and `make test`. Everything else is for developers.
JOBS  ?= $(shell nproc)
CMAKE ?= cmake

.PHONY: all run test deps build build-asan tsan install package fuzz fuzz-seeds fuzz-run bench format clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

build-asan: deps
	@$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQST_SANITIZE=ON >/dev/null
	@$(CMAKE) --build build-asan -j $(JOBS)

# The editor, built with its pictures and started from the build tree. ALSA by default;
#   make run ARGS=--midi=jack            through JACK (ARGS="--midi=jack --jack-server=NAME")
#   make run ARGS=--simulate=dravik      against the built-in simulated Dravik (or pellor)
run: deps
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target qst-control images
	@build/app/qst-control $(ARGS)

# Builds and tests build/, build-asan/ and build-tsan/ in turn; a tree that fails to build or to
# pass does not stop the others, and a summary at the end names each tree's failed tests.
# TREES=build-asan tests one tree the same way.
test: deps
	@MAKE="$(MAKE)" JOBS="$(JOBS)" bash scripts/test-trees $(TREES)

# The thread-checked tests (files whose first line is "// qst:tsan"), built with ThreadSanitizer.
tsan: deps
	@$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQST_TSAN=ON >/dev/null
	@$(CMAKE) --build build-tsan -j $(JOBS)

# Installs the programs, their data and the desktop files below PREFIX (staged under DESTDIR
# when given); the installed programs find their data from their own location.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)"

# The Debian package build/qst-control_<version>_<arch>.deb (installs below /usr).
package: build
	@$(CMAKE) --build build --target package

fuzz: deps
	@$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQST_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@$(CMAKE) --build build-fuzz -j $(JOBS)

# The committed seed corpus, made again from the program's own builders.
fuzz-seeds: fuzz
	@rm -rf fuzz/corpus && build-fuzz/fuzz/make-fuzz-seeds fuzz/corpus

# Each fuzz target for FUZZ_SECONDS on its corpus, FUZZ_PARALLEL at once.
FUZZ_SECONDS  ?= 60
FUZZ_PARALLEL ?= 1
fuzz-run: fuzz
	@bash fuzz/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

bench: build
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
