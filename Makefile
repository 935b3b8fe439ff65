# The two commands that matter: `make run` and `make test`. Both install what
# is missing first, so a fresh Debian 12 machine needs nothing else.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: install build test run bench package clean

install:
	@bash scripts/install.sh

build: install
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/test.sh $(BUILD)

run: build
	@bash scripts/run.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

# The Debian package and a portable tarball, in $(BUILD)/packages.
package: build
	@cd $(BUILD) && cpack -G "DEB;TGZ" -B packages >/dev/null && ls -1 $(CURDIR)/$(BUILD)/packages/*.deb $(CURDIR)/$(BUILD)/packages/*.tar.gz

clean:
	rm -rf $(BUILD) apps/studio/interface/dist
