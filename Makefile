# Two commands for a new machine: `make demo` and `make check`. Both install
# what is missing (Debian packages), configure and build: the demo only the
# program, the check everything.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PAGER_FILE ?= $(BUILD)/demo-pager.img
PREFIX     ?= /usr/local

# Building the program needs these; the tests, the package and the fuzzer
# add theirs.
BUILD_PACKAGES := cmake ninja-build g++ make pkg-config libncurses-dev ncurses-term nlohmann-json3-dev libftdi1-dev libusb-1.0-0-dev zlib1g-dev
TEST_PACKAGES := libgtest-dev libgmock-dev tmux man-db mandoc python3 procps binutils util-linux xvfb fonts-dejavu-core xdotool x11-xserver-utils imagemagick xterm pterm rxvt-unicode stterm sakura
# The terminal lab's rows of multiplexers, terminals that keep keys, and a German layout.
TEST_PACKAGES += screen xfce4-terminal alacritty x11-xkb-utils xkb-data
# The kernel lab: QEMU, a static busybox for its initramfs, and what unpacks
# the kernel packages and builds its GPIO chip (gcc-12 builds Debian 12's kernel).
TEST_PACKAGES += qemu-system-x86 busybox-static cpio kmod gcc-12 libelf1 libssl3
# The FTDI cables of the lab reach the guest's kernel through USB/IP.
TEST_PACKAGES += usbip
# check on captures written out again by sigrok-cli.
TEST_PACKAGES += sigrok-cli
# Holding the package lists against debian/control takes dpkg-checkbuilddeps.
TEST_PACKAGES += dpkg-dev
# The terminal lab gives its clients the X server's cookie with xauth.
TEST_PACKAGES += xauth
# dpkg-buildpackage checks build-essential always, beside debian/control.
DEB_PACKAGES := build-essential debhelper dpkg-dev lintian
# Only the fuzzer needs clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The list `make install` wrote, for `make uninstall`; apart from CMake's own
# install_manifest.txt, which every `cmake --install` of the build replaces.
INSTALLED := $(BUILD)/installed-files.txt

.PHONY: all program program-deps deps deb-deps fuzz-deps install-packages configure configure-tests \
	build demo check test asan install uninstall deb fuzz clean docs

all: program

program-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(BUILD_PACKAGES)"

deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(BUILD_PACKAGES) $(TEST_PACKAGES)"

deb-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(BUILD_PACKAGES) $(DEB_PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(BUILD_PACKAGES) $(FUZZ_PACKAGES)"

install-packages:
	@if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then \
	  echo "no dpkg and apt-get here: install the packages yourself (doc/building.md)"; exit 0; \
	fi; \
	missing=""; for p in $(WANT); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  $(SUDO) DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# A new build tree builds the program alone with Ninja; `make check` turns the
# tests on. A tree configured before, with any generator (the README's plain
# `cmake -S . -B build` makes one with Unix Makefiles), is used as it is:
# CMake refuses to change the generator of a tree.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF; \
	elif [ ! -f $(BUILD)/build.ninja ] && [ ! -f $(BUILD)/Makefile ]; then cmake -S . -B $(BUILD); fi

# A tree configured with BUILD_TESTING=ON before GoogleTest was installed has
# no test target: CMake is run again, and looks for GoogleTest again.
has-tests = grep -qs -e '^build vxprog_tests ' -e '^vxprog_tests:' $(BUILD)/build.ninja $(BUILD)/Makefile

configure-tests:
	@if ! grep -qx 'BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || ! $(has-tests); then \
	  cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DBUILD_TESTING=ON || exit 1; \
	fi; \
	$(has-tests) || { echo "$(BUILD) has no tests: CMake found no GoogleTest with GoogleMock (install libgtest-dev libgmock-dev)"; exit 1; }

program: program-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target vxprog

# doc/settings.md's settings table and the manual page's synopsis, commands,
# options and adapters, from the rows.
docs: configure
	cmake --build $(BUILD) -j $(JOBS) --target docs

demo: program
	@echo "The demo pager starts erased (F4 says Read Error!): F1 writes it, then F4 reads it back."
	@echo "It is kept in $(PAGER_FILE) for the next run. Esc leaves."
	VXPROG_ADAPTER=sim VXPROG_PAGER=$(PAGER_FILE) $(BUILD)/vxprog

build: deps configure-tests
	cmake --build $(BUILD) -j $(JOBS)

# Each run ends with the tests that did not run and why (tests/skips.py, from
# CTest's JUnit file); `make check` lists both builds' at its end instead.
SHOW_SKIPS ?= yes
skips = python3 tests/skips.py $(foreach b,$(1),$(abspath $(b))/ctest-junit.xml)

test: build
	@cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) --output-junit $(abspath $(BUILD))/ctest-junit.xml; \
	  s=$$?; cd $(CURDIR); [ "$(SHOW_SKIPS)" = no ] || $(call skips,$(BUILD)); exit $$s

# The terminal runs and the packaging checks take the normal build only.
asan: deps
	@[ -f $(ASAN_BUILD)/CMakeCache.txt ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DVXPROG_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -E '^(e2e|package|kernel)_' \
	  --output-junit $(abspath $(ASAN_BUILD))/ctest-junit.xml; \
	  s=$$?; cd $(CURDIR); [ "$(SHOW_SKIPS)" = no ] || $(call skips,$(ASAN_BUILD)); exit $$s

# Every test on the normal build, then the whole suite again under the
# address and undefined-behaviour sanitizers.
# The list comes also when a build failed: that run is the one whose skips
# matter; a build whose tests did not run at all has no list to show.
check:
	@rm -f $(BUILD)/ctest-junit.xml $(ASAN_BUILD)/ctest-junit.xml; \
	  s=0; $(MAKE) --no-print-directory test asan SHOW_SKIPS=no || s=$$?; \
	  lists=""; for b in $(abspath $(BUILD) $(ASAN_BUILD)); do [ ! -f $$b/ctest-junit.xml ] || lists="$$lists $$b/ctest-junit.xml"; done; \
	  [ -z "$$lists" ] || python3 tests/skips.py $$lists; exit $$s

# The prefix is checked before anything is built, so that a refused install
# leaves the build tree alone. The list for `make uninstall` holds the
# DESTDIR of the install, the directories it made (found by a trial install
# into an empty scratch directory: CMake's manifest names files only) and
# the files, with their paths as installed under DESTDIR. A second install
# with the same DESTDIR keeps the directories that the first one made.
install:
	@dir="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$dir" ]; do dir=$$(dirname "$$dir"); done; \
	if [ ! -w "$$dir" ]; then \
	  echo "cannot write to $$dir: run \`make\` first, then \`sudo make install\`, or choose PREFIX=\$$HOME/.local" >&2; exit 1; \
	fi
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target vxprog
	@destdir="$(DESTDIR)"; destdir=$${destdir%/}; \
	trial=$$(mktemp -d) || exit 1; \
	DESTDIR="$$trial" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null || { rm -rf "$$trial"; exit 1; }; \
	{ d="$$destdir"; while [ -n "$$d" ] && [ ! -e "$$d" ]; do echo "dir=$$d"; d=$$(dirname "$$d"); done; \
	  (cd "$$trial" && find . -mindepth 1 -type d -printf '/%P\n') | while IFS= read -r d; do \
	    [ -e "$$destdir$$d" ] || echo "dir=$$destdir$$d"; done; \
	  [ "$$(sed -n 1p $(INSTALLED) 2>/dev/null)" = "destdir=$$destdir" ] && grep '^dir=' $(INSTALLED); \
	} | sort -u > $(INSTALLED).new; \
	rm -rf "$$trial"
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@destdir="$(DESTDIR)"; destdir=$${destdir%/}; \
	{ echo "destdir=$$destdir"; cat $(INSTALLED).new; \
	  while IFS= read -r f || [ -n "$$f" ]; do printf '%s%s\n' "$$destdir" "$$f"; done < $(BUILD)/install_manifest.txt; echo; } | \
	  sed '/^$$/d' > $(INSTALLED) && rm -f $(INSTALLED).new

# Only with the DESTDIR of the install: the same paths without it are the
# files of another install (a Debian package's, say).
uninstall:
	@[ -f $(INSTALLED) ] || { echo "$(INSTALLED) is missing: nothing was installed from $(BUILD) by make install" >&2; exit 1; }
	@destdir="$(DESTDIR)"; destdir=$${destdir%/}; recorded=$$(sed -n '1s/^destdir=//p' $(INSTALLED)); \
	if [ "$$recorded" != "$$destdir" ]; then \
	  if [ -n "$$recorded" ]; then \
	    echo "$(INSTALLED) lists an install with DESTDIR=$$recorded: run \`make uninstall DESTDIR=$$recorded\`" >&2; \
	  else \
	    echo "$(INSTALLED) lists an install without DESTDIR: run \`make uninstall\` without DESTDIR" >&2; \
	  fi; exit 1; \
	fi; \
	grep -v -e '^destdir=' -e '^dir=' $(INSTALLED) | while IFS= read -r f; do \
	  [ -e "$$f" ] || [ -L "$$f" ] || continue; \
	  if [ ! -w "$$(dirname "$$f")" ]; then echo "cannot remove $$f: run \`sudo make uninstall\`" >&2; exit 1; fi; \
	  rm -f "$$f" && echo "removed $$f"; \
	done || exit 1; \
	sed -n 's/^dir=//p' $(INSTALLED) | sort -r | while IFS= read -r d; do rmdir "$$d" 2>/dev/null && echo "removed $$d/"; done; \
	rm -f $(INSTALLED)

# The source package and the binary package from the tree as it is
# (committed or not), built by debhelper in a copy under $(DEB_BUILD); the
# commit goes into the copy's .commit; lintian checks both. The tests run in
# `make check`: add DEB_BUILD_OPTIONS= to run them in the package build as
# well. dpkg-buildpackage -j puts parallel=$(JOBS) into DEB_BUILD_OPTIONS;
# MAKEFLAGS is cleared for it, because a DEB_BUILD_OPTIONS given to this
# make would reach debian/rules through MAKEFLAGS and override that.
DEB_BUILD_OPTIONS ?= nocheck
deb: deb-deps
	rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/vxprog
	git ls-files -z --cached --others --exclude-standard | \
	  tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C $(DEB_BUILD)/vxprog
	git describe --always --dirty > $(DEB_BUILD)/vxprog/.commit
	cd $(DEB_BUILD)/vxprog && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS)" \
	  DEB_BUILD_PROFILES="$(filter nocheck,$(DEB_BUILD_OPTIONS))" dpkg-buildpackage -us -uc -j$(JOBS)
	lintian $(DEB_BUILD)/*.changes
	@ls -l $(DEB_BUILD)/*.dsc $(DEB_BUILD)/*.tar.* $(DEB_BUILD)/*.deb

# The key fuzzer (clang's libFuzzer, address and undefined sanitizers) for
# FUZZ_SECONDS on one core, starting from the committed corpus, with the
# program's keys as its dictionary; inputs long enough for many exchanges
# from the start (libFuzzer would otherwise hold them to a few dozen bytes
# for minutes).
fuzz: fuzz-deps
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVXPROG_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) --target vxprog_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus && cp -n tests/fuzz/corpus/* $(FUZZ_BUILD)/corpus/
	$(FUZZ_BUILD)/vxprog_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -len_control=0 -dict=tests/fuzz/keys.dict $(FUZZ_BUILD)/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
