# Front door. The CMake presets name the builds; this file only calls them.
JOBS ?= $(shell nproc)
WINEPREFIX ?= $(CURDIR)/build/win32/wineprefix
export WINEPREFIX
export WINEDEBUG ?= -all
export WINEDLLOVERRIDES ?= mscoree,mshtml=

.PHONY: all deps linux win32 asan test test-linux test-win32 demo format lint fuzz bench package clean

all: linux win32

deps:
	@bash scripts/install-deps.sh

linux: deps
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux -j $(JOBS)

win32: deps
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

asan: deps
	@cmake --preset linux-asan >/dev/null
	@cmake --build --preset linux-asan -j $(JOBS)

# Runs both test suites even when the first fails, prints both summaries, fails if either failed.
test: linux win32
	@rc=0; \
	echo "== Linux tests =="; \
	ctest --preset linux -j $(JOBS) || rc=1; \
	echo "== Windows tests (Wine) =="; \
	ctest --preset win32 || rc=1; \
	exit $$rc

test-linux: linux
	ctest --preset linux -j $(JOBS)

test-win32: win32
	ctest --preset win32

demo: linux
	@bash scripts/demo.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

lint: linux
	@git ls-files 'archive/*.cpp' 'filesystem/*.cpp' 'launcher/*.cpp' 'platform/*.cpp' 'platform/posix/*.cpp' \
	  | xargs -r clang-tidy -p build/linux --quiet

clean:
	rm -rf build
