# The two set-up commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test fuzz bench install

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDIK_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-shell.sh $(BUILD)

# The fuzzers get a short run here; `make fuzz` runs them longer. A test that fails is run once
# more before it counts as failed, and named in the summary if it then passes (scripts/run-tests.sh).
test: build
	FUZZ_SECONDS=$${FUZZ_SECONDS:-20} bash scripts/fuzz.sh
	JOBS=$(JOBS) bash scripts/run-tests.sh $(BUILD)

fuzz: deps
	bash scripts/fuzz.sh

bench: build
	cmake --build $(BUILD) --target bench -j $(JOBS)
	bash bench/run.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)
