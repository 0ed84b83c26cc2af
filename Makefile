# The two commands of the project:
#   make run    installs what is missing, builds, starts Varnolt
#   make test   installs what is missing, builds, runs every test
# Both work on a fresh Debian 12 machine, as root or through sudo.
#
# Also: make check (the quick loop: build, then every test but the
# end-to-end ones, without sanitizers or fuzzing), make bench (benchmarks, by
# hand), make fuzz (the fuzz targets for FUZZ_SECONDS each), make sanitize
# (the unit tests under ASan and UBSan), make tsan (the serial tests under
# ThreadSanitizer), make package (a Debian package), make install.

BUILD        ?= build
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake ninja-build g++ make pkg-config qt6-base-dev qt6-svg-dev qt6-serialport-dev libgtest-dev libgmock-dev \
           fonts-liberation xvfb xauth xdotool socat lrzsz x11-utils x11-apps imagemagick \
           clang libclang-rt-14-dev dpkg-dev file libx11-dev ser2net python3-serial python3 clang-format

# What only make package needs, installed by it alone.
PACKAGE_TOOLS = lintian desktop-file-utils help2man
# What the package must hold, checked in a scratch root.
PACKAGE_FILES = usr/bin/varnolt usr/lib/varnolt/varnolt usr/lib/varnolt/varnolt.txt \
                usr/share/applications/varnolt.desktop \
                usr/share/icons/hicolor/scalable/apps/varnolt.svg \
                usr/share/man/man1/varnolt.1.gz usr/share/doc/varnolt/copyright \
                usr/share/doc/varnolt/changelog.gz usr/share/doc/varnolt/README.md

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test check build deps configure bench fuzz sanitize tsan package install clean

run: build
	cd $(BUILD) && ./varnolt

# Every test of the program, then the same unit tests under the sanitizers,
# the serial tests (the threads of the port) under ThreadSanitizer, then a
# short run of every fuzz target.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory tsan
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(if $(FUZZ_SHORT),$(FUZZ_SHORT),5)

# The quick loop while working: build, then every test but the end-to-end
# suite (label e2e), without the sanitizer, ThreadSanitizer and fuzz runs.
check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -LE e2e

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

sanitize: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DVARNOLT_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target varnolt_unit_tests
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -LE 'e2e|house'

# Only the serial tests: they hold the program's threads (the comm event
# thread, each port's reading thread); the rest runs on the GUI thread alone.
TSAN_TESTS = platform_comm_test serial32_test
tsan: deps
	@[ -f $(TSAN_BUILD)/build.ninja ] || cmake -S . -B $(TSAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DVARNOLT_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^($(subst $(eval) ,|,$(TSAN_TESTS)))$$'

fuzz: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOLT_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target varnolt_fuzzers
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Installs only the packages that are not there yet.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen "$$b"; done; true

# The package, then lintian (no error or warning allowed), the desktop entry
# and the files in a scratch root.
package: configure
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_TOOLS)"
	cmake $(BUILD) > /dev/null  # again: finds help2man once it is installed
	cmake --build $(BUILD) -j $(JOBS)
	rm -f $(BUILD)/varnolt_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error,warning $(BUILD)/varnolt_*.deb
	rm -rf $(BUILD)/package-root && dpkg -x $(BUILD)/varnolt_*.deb $(BUILD)/package-root
	@for f in $(PACKAGE_FILES); do \
	  [ -e $(BUILD)/package-root/$$f ] || { echo "The package lacks $$f"; exit 1; }; \
	done
	desktop-file-validate $(BUILD)/package-root/usr/share/applications/varnolt.desktop
	@echo "Package: $$(ls $(BUILD)/varnolt_*.deb), lintian clean"

install: build
	$(SUDO) cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
