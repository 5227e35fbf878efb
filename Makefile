# Front door. The CMake presets name the builds; this file only calls them.
JOBS ?= $(shell nproc)
WINEPREFIX ?= $(CURDIR)/build/wineprefix
export WINEPREFIX
export WINEDEBUG ?= -all
export WINEDLLOVERRIDES ?= mscoree,mshtml=

.PHONY: all deps linux win32 win64 wintest asan test test-linux test-win32 test-i686 test-i686-ci demo format format-check lint fuzz bench package clean

all: linux win32

deps:
	@bash scripts/install-deps.sh

linux: deps
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux -j $(JOBS)

win32: deps
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

win64: deps
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 -j $(JOBS)

# The Windows unit tests run under Wine on the 32-bit build where this machine runs 32-bit code
# natively; on a kernel without IA-32 emulation (or where 32-bit code would only go through a
# user-mode emulator) they run on the same sources built for 64-bit Windows. The probe starts
# Wine, so it runs in the recipe that needs it (never while make reads this file) and leaves its
# answer in build/wintest-preset for the test targets.
WINTEST_PRESET_FILE := build/wintest-preset

wintest: win32
	@mkdir -p build
	@preset=$$(bash scripts/can-run-32bit.sh && echo win32 || echo win64); \
	echo $$preset >$(WINTEST_PRESET_FILE); \
	if [ $$preset = win64 ]; then \
	  echo "note: this machine cannot run 32-bit code; Windows tests run on the x86_64 build under wine64"; \
	  $(MAKE) --no-print-directory win64; \
	fi

asan: deps
	@cmake --preset linux-asan >/dev/null
	@cmake --build --preset linux-asan -j $(JOBS)

# Runs both test suites even when the first fails, prints both summaries, fails if either failed.
test: linux wintest
	@rc=0; \
	echo "== Linux tests =="; \
	ctest --preset linux -j $(JOBS) || rc=1; \
	preset=$$(cat $(WINTEST_PRESET_FILE)); \
	echo "== Windows tests under Wine ($$preset build) =="; \
	ctest --preset $$preset || rc=1; \
	exit $$rc

test-linux: linux
	ctest --preset linux -j $(JOBS)

test-win32: wintest
	ctest --preset $$(cat $(WINTEST_PRESET_FILE))

# The shipped 32-bit Windows build's own tests under the 32-bit Wine, natively or (as root)
# through qemu-user registered for this run only; see scripts/test-i686.sh. Slow under emulation.
# Where it cannot run at all it says why and is skipped (the script's exit code 77).
test-i686: linux win32 win64
	@rc=0; bash scripts/test-i686.sh || rc=$$?; \
	if [ $$rc -eq 77 ]; then echo "test-i686: SKIPPED (exit code 77)"; exit 0; fi; exit $$rc

# The bounded part of test-i686 that CI runs where 32-bit code does not run natively, through
# qemu-user as test-i686 does (test-i686.sh --ci): the i686 unit tests named in I686_CI_TESTS
# (the launcher's, the book reader's and the archive's, where the 32-bit sizes and offsets matter
# most) and the CLI book against the Linux CLI. Builds only what it runs; stopped after
# I686_CI_MINUTES. A skip (exit code 77) passes, or fails with I686_CI_SKIP_FAILS=1 (as CI runs it,
# so that the 32-bit build cannot drop out of CI unseen).
I686_CI_TESTS ?= test_launcher test_book test_archive
I686_CI_MINUTES ?= 40
I686_CI_SKIP_FAILS ?= 0
test-i686-ci: deps
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux -j $(JOBS) --target quorvelin
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS) --target quorvelin quorvelin-launcher $(I686_CI_TESTS)
	@# The x86-64 builds of those with cases that run there under emulation (i686-emulator-cases.txt).
	@moved=$$(for t in $(I686_CI_TESTS); do grep -q "^$$t " scripts/i686-emulator-cases.txt && echo $$t; done); \
	if [ -n "$$moved" ]; then \
	  cmake --preset win64 >/dev/null && cmake --build --preset win64 -j $(JOBS) --target $$moved; \
	fi
	@rc=0; QV_I686_CI_TESTS="$(I686_CI_TESTS)" timeout -k 30 $$(($(I686_CI_MINUTES) * 60)) \
	  bash scripts/test-i686.sh --ci || rc=$$?; \
	if [ $$rc -eq 124 ]; then echo "test-i686-ci: FAILED: stopped after $(I686_CI_MINUTES) min" >&2; exit 1; fi; \
	if [ $$rc -eq 77 ]; then \
	  echo "test-i686-ci: SKIPPED (exit code 77)"; \
	  [ "$(I686_CI_SKIP_FAILS)" != 1 ] || { echo "test-i686-ci: a skip fails here (I686_CI_SKIP_FAILS=1)" >&2; exit 1; }; \
	  exit 0; \
	fi; exit $$rc

demo: linux
	@bash scripts/demo.sh

# The benchmark (not part of test): our launcher and packer against tar, bsdtar, a 7-Zip
# self-extractor, makeself and cp on generated data, in its own build folder; writes
# docs/benchmarks.md and docs/benchmarks.png. BENCH_ROUNDS x BENCH_RUNS timed runs per command.
bench: deps
	@bash bench/run.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the lines, when a file differs from what make format would write.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run -Werror

# clang-tidy over every source file of ours, in parallel (scripts/lint.sh says how).
lint: linux
	@JOBS=$(JOBS) bash scripts/lint.sh

# The fuzzers: clang with libFuzzer, ASan and UBSan, in their own build folder. Each target runs
# in turn for FUZZ_SECONDS on a scratch copy of its corpus (archive: loading and extraction;
# payload: the trailer, stored password and Locate; pe: the PE reader); inputs that find faults
# belong in fuzz/corpus/<target>/. FUZZ_TARGETS picks some of them.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= archive payload pe
fuzz:
	@CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz >/dev/null
	@cmake --build build/fuzz --target $(addsuffix _fuzz,$(FUZZ_TARGETS)) -j $(JOBS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t build/fuzz/artifacts/$$t; \
	  echo "== $${t}_fuzz for $(FUZZ_SECONDS) s"; \
	  build/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 \
	    -artifact_prefix=build/fuzz/artifacts/$$t/ build/fuzz/corpus/$$t fuzz/corpus/$$t; \
	done

# The packages, in build/packages: a Debian package of the Linux build, which carries the Windows
# launcher stub of the win32 build too (so that one is built first), and a zip of the win32 build.
package: win32 linux
	@test -f build/win32/app/quorvelin-launcher.exe || { echo "package: no Windows stub in build/win32" >&2; exit 1; }
	@test -f build/win32/opener/quorvelin-opener.exe || { echo "package: no Windows opener in build/win32" >&2; exit 1; }
	@cmake -DQV_WINDOWS_STUB=$(CURDIR)/build/win32/app/quorvelin-launcher.exe \
	  -DQV_WINDOWS_OPENER=$(CURDIR)/build/win32/opener/quorvelin-opener.exe build/linux >/dev/null
	@cd build/linux && cpack -G DEB -B $(CURDIR)/build/packages
	@cd build/win32 && cpack -G ZIP -B $(CURDIR)/build/packages
	@rm -rf build/packages/_CPack_Packages
	@ls -l build/packages

clean:
	rm -rf build
