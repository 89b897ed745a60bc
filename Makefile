# The README's two commands: `make run` and `make check`. Both install whatever is
# missing with apt-get first, so they work on a fresh Debian 12 machine.

# What building the programs needs (`make install`, `make deb`), what making the Debian package
# needs besides, and what the tests, fuzzers, benchmarks and checks need on top.
BUILD_DEPS := cmake make g++ pkg-config libncurses-dev libvterm-dev libasound2-dev \
              libcairo2-dev fonts-dejavu-core
DEB_DEPS := dpkg-dev file
TEST_DEPS := clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
             libasound2-plugins alsa-utils cups cups-client cups-bsd sox tmux screen \
             time groff-base man-db mandoc lintian strace valgrind pat bash-completion poppler-utils flmsg xvfb \
             xdotool
# `make format` and the format check of `make check`.
FORMAT_DEPS := clang-format
DEPS := $(BUILD_DEPS) $(DEB_DEPS) $(TEST_DEPS) $(FORMAT_DEPS)
# make's own "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc)
CMAKE_FLAGS ?=
# ON in the builds of `make check`: a warning fails the build. Unset, a build folder keeps what
# it was configured with last.
WERROR ?=
WERROR_FLAG = $(if $(WERROR),-DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR))

.PHONY: deps deps-build deps-deb build programs build-asan build-fuzz run check test-unit fuzz-check bench \
        fuzz install deb check-manual check-deb format check-format picture clean

PREFIX ?= /usr/local
DESTDIR ?=

# $(call install_missing,packages): apt-get installs those of them that are not installed.
define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEPS))
deps-build:
	$(call install_missing,$(BUILD_DEPS))
deps-deb:
	$(call install_missing,$(BUILD_DEPS) $(DEB_DEPS))

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOVEX_TESTS=ON $(WERROR_FLAG) \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j$(JOBS)

# The three programs alone, needing only the build dependencies: a build folder made here first
# is made without the tests (`make build` and `make check` add them), one made before keeps them.
PROGRAMS := novex novex-command novex-log
programs: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard build/CMakeCache.txt),,-DNOVEX_TESTS=OFF) $(WERROR_FLAG) $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j$(JOBS) --target $(PROGRAMS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNOVEX_SANITIZE=ON $(WERROR_FLAG) \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

# The editor in a working folder of its own (kept out of git), with the sample help.txt and
# bye.now, and NOVEX.TXT and the message copies written there.
run: programs
	@mkdir -p run
	@for f in help.txt bye.now; do [ -e run/$$f ] || cp samples/$$f run/$$f; done
	cd run && ../build/novex

# Everything, every build with warnings as errors. The format check comes first: it takes
# seconds and names the files that differ. The tests of both builds run even when the first has
# failures; the names of the failed tests, under the build that ran them, come last.
check: WERROR = ON
check: check-format build build-asan
	@tests/ctest_builds.sh $(JOBS) build build-asan
	$(MAKE) fuzz-check WERROR=ON
	$(MAKE) check-manual
	$(MAKE) check-deb WERROR=ON

# The fast loop: the unit tests alone (label `unit`), about ten seconds after the build. The
# end-to-end tests carry the label `e2e`, and the few that wait out a real 30-second timeout
# `slow`: `cd build && ctest -LE slow` runs all but those.
test-unit: build
	cd build && ctest -L unit --output-on-failure -j$(JOBS)

# The C++ sources git tracks, formatted as .clang-format says (`make format`), or only checked:
# `make check-format` names every file that differs and fails.
CXX_SOURCES = git ls-files -z -- '*.cpp' '*.h'
format:
	$(call install_missing,$(FORMAT_DEPS))
	$(CXX_SOURCES) | xargs -0 clang-format -i
check-format:
	$(call install_missing,$(FORMAT_DEPS))
	@differ=$$($(CXX_SOURCES) | xargs -0 -n 16 -P $(JOBS) sh -c \
	  'for f; do clang-format --dry-run -Werror "$$f" >/dev/null 2>&1 || echo "$$f"; done' sh); \
	if [ -n "$$differ" ]; then \
	  echo "Not formatted as .clang-format says (make format mends them):"; \
	  echo "$$differ" | sort | sed 's/^/  /'; exit 1; \
	fi; echo "Formatting: every C++ source as .clang-format says"

# Every manual page through mandoc's linter (its warnings and errors; its style notes, such as
# source lines over 80 bytes, left out) and rendered with all of groff's warnings on; any
# message fails.
check-manual: deps
	@for page in docs/*.1; do \
	  warnings=$$(mandoc -Tlint -W warning $$page 2>&1; groff -ww -b -z -t -man -Tutf8 $$page 2>&1); \
	  if [ -n "$$warnings" ]; then echo "$$page:"; echo "$$warnings"; exit 1; fi; \
	done; echo "Manual pages: no warnings from mandoc -Tlint or groff"

# The Debian package built afresh and checked by lintian (an error or a warning fails), and the
# README's dependency lines and the description's commands against the package built.
check-deb: deps
	$(MAKE) deb
	lintian --fail-on error,warning --display-info novex_*.deb
	packaging/check_package_docs.sh novex_*.deb README.md

# The fuzz targets, built with clang and the sanitizers. `fuzz-check` runs each one briefly
# (FUZZ_CHECK_SECONDS, all at once); `fuzz` runs each for FUZZ_SECONDS, keeping its corpus.
FUZZ_CHECK_SECONDS ?= 25
FUZZ_SECONDS ?= 600
build-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DNOVEX_FUZZ=ON -DNOVEX_SANITIZE=ON -DNOVEX_BENCH=OFF \
	  $(WERROR_FLAG) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-fuzz -j$(JOBS) --target fuzzers

fuzz-check: build-fuzz
	tests/fuzz/run_fuzzers.sh build-fuzz $(FUZZ_CHECK_SECONDS) check

fuzz: build-fuzz
	tests/fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) long

# The performance figures in one table (docs/performance.md); about ten minutes.
# BENCH_FLAGS=--quick for a shorter look.
BENCH_FLAGS ?=
bench: build
	cd build && ./bench/novex_bench $(BENCH_FLAGS)

# `make install PREFIX=/usr DESTDIR=/tmp/stage` puts the programs, the manual pages, the examples
# and the copyright under DESTDIR/PREFIX. Only the installed programs are built (no tests), so
# only the build dependencies are needed.
install: deps-build
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DNOVEX_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-install -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build-install

# A Debian package, novex_<version>-<revision>_<arch>.deb, in the top folder: the installed
# programs built with Debian's hardening flags, in parallel, then packed by CPack.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DEB_CXXFLAGS = $(shell $(DEB_FLAGS) CXXFLAGS) $(shell $(DEB_FLAGS) CPPFLAGS)
DEB_LDFLAGS = $(shell $(DEB_FLAGS) LDFLAGS)
deb: deps-deb
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DNOVEX_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$(DEB_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(DEB_LDFLAGS)" \
	  $(WERROR_FLAG) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-deb -j$(JOBS)
	rm -f novex_*.deb build-deb/novex_*.deb
	cd build-deb && cpack -G DEB
	cp build-deb/novex_*.deb .
	@ls novex_*.deb

# The README's pictures: the menu screen, drawn from the real program's cells, and the
# radiogram form of the worked example, drawn by novex-log and rendered by pdftoppm.
picture: build
	./build/tests/screen_picture build/novex docs/menu-screen.svg
	./build/tests/form_picture build/novex-log docs/radiogram-form.png

clean:
	rm -rf build build-asan build-fuzz build-install build-deb novex_*.deb
