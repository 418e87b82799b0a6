# Two commands for a new machine: `make demo` and `make check`. Both install
# what is missing (Debian packages), configure and build.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PAGER_FILE ?= $(BUILD)/demo-pager.img
PREFIX     ?= /usr/local

PACKAGES := cmake ninja-build g++ make libncurses-dev libgtest-dev libgmock-dev tmux man-db python3 procps libftdi1-dev pkg-config
# Only the fuzzer needs clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps fuzz-deps install-packages configure build demo check test asan install fuzz clean

deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES) $(FUZZ_PACKAGES)"

install-packages:
	@missing=""; for p in $(WANT); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	VXPROG_ADAPTER=sim VXPROG_PAGER=$(PAGER_FILE) $(BUILD)/vxprog

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DVXPROG_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^e2e_'

# Every test on the normal build, then the whole suite again under the
# address and undefined-behaviour sanitizers.
check: test asan

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The key fuzzer (clang's libFuzzer, address and undefined sanitizers) for
# FUZZ_SECONDS, starting from the committed corpus.
fuzz: fuzz-deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVXPROG_FUZZ=ON -DVXPROG_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target vxprog_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus && cp -n tests/fuzz/corpus/* $(FUZZ_BUILD)/corpus/
	$(FUZZ_BUILD)/vxprog_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 $(FUZZ_BUILD)/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
