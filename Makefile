# The two commands of the Quick start: `make run` and `make check`. Both install whatever is
# missing with apt-get first, so they work on a fresh Debian 12 machine.

DEPS := cmake make g++ clang pkg-config libncurses-dev libvterm-dev libasound2-dev \
        libasound2-plugins alsa-utils libgtest-dev libgmock-dev libbenchmark-dev \
        libclang-rt-14-dev cups cups-client cups-bsd sox tmux screen time
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build build-asan build-fuzz run check fuzz-check bench fuzz install deb clean

PREFIX ?= /usr/local
DESTDIR ?=

deps:
	@missing=$$(for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNOVEX_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

# The editor in a working folder of its own (kept out of git), with the sample help.txt and
# bye.now, and NOVEX.TXT and the message copies written there.
run: build
	@mkdir -p run
	@for f in help.txt bye.now; do [ -e run/$$f ] || cp samples/$$f run/$$f; done
	cd run && ../build/novex

check: build build-asan
	cd build && ctest --output-on-failure -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS)
	$(MAKE) fuzz-check

# The fuzz targets, built with clang and the sanitizers. `fuzz-check` runs each one briefly
# (FUZZ_CHECK_SECONDS, all at once); `fuzz` runs each for FUZZ_SECONDS, keeping its corpus.
FUZZ_CHECK_SECONDS ?= 25
FUZZ_SECONDS ?= 600
build-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DNOVEX_FUZZ=ON -DNOVEX_SANITIZE=ON -DNOVEX_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build build-fuzz -j$(JOBS) --target fuzzers

fuzz-check: build-fuzz
	tests/fuzz/run_fuzzers.sh build-fuzz $(FUZZ_CHECK_SECONDS) check

fuzz: build-fuzz
	tests/fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) long

# The performance figures in one table (README, "Performance figures"); about two minutes.
# BENCH_FLAGS=--quick for a shorter look.
BENCH_FLAGS ?=
bench: build
	cd build && ./bench/novex_bench $(BENCH_FLAGS)

# `make install PREFIX=/usr DESTDIR=/tmp/stage` puts novex, novex-command, the manual pages and
# the examples under DESTDIR/PREFIX.
install: deps
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-install -j$(JOBS) --target novex novex-command novex-log
	DESTDIR=$(DESTDIR) cmake --install build-install

# A Debian package, novex_<version>_<arch>.deb, in the top folder.
deb: deps
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_FLAGS) >/dev/null
	cmake --build build-deb -j$(JOBS) --target novex novex-command novex-log
	cd build-deb && cpack -G DEB >/dev/null && cp novex_*.deb ..
	@ls novex_*.deb

# The README's picture of the menu screen, drawn from the real program's cells.
picture: build
	./build/tests/screen_picture build/novex docs/menu-screen.svg

clean:
	rm -rf build build-asan build-fuzz build-install build-deb novex_*.deb
