# Front door over the CMake presets. `make run` and `make test` are all a fresh
# Debian 12 machine needs: both install what is missing first.
.PHONY: deps run build test bench deb format clean

JOBS ?= $(shell nproc)

deps:
	bash scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/bin/corvelle $(ARGS)

test: deps
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS) || { bash scripts/show-failed-tests build/test; exit 1; }

# The Debian package of the release build, for `sudo apt-get install ./build/release/corvelle_*.deb`.
deb: build
	cd build/release && cpack -G DEB
	bash scripts/check-deb build/release/corvelle_*.deb

bench: build
	@for b in build/release/Benchmarks/*Benchmark; do echo "== $$b"; "$$b" || exit 1; done

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
