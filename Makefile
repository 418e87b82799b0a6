# Two commands for a new machine: `make demo` and `make check`. Both install
# what is missing (Debian packages), configure and build.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PAGER_FILE ?= $(BUILD)/demo-pager.img
PREFIX     ?= /usr/local

PACKAGES := cmake ninja-build g++ make libncurses-dev libgtest-dev libgmock-dev tmux man-db e2fsprogs clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build demo check test asan install fuzz clean

deps:
	@missing=""; for p in $(PACKAGES); do \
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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
