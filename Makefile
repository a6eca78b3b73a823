# Two commands for people and CI: `make test` and `make demo`.
# Each installs what is missing first, then configures and builds what it needs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: all deps host host-asan windows windows-x86 test test-host test-host-asan test-host-asan-x86 test-windows test-windows-x86 dist demo clean bench bench-quick fuzz soak coverage tidy format-check

all: host windows windows-x86

deps:
	@scripts/install-deps.sh

host: deps
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

host-asan: deps
	cmake --preset host-asan >/dev/null
	cmake --build --preset host-asan -j $(JOBS)

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	cmake --install build/windows >/dev/null

windows-x86: deps
	cmake --preset windows-x86 >/dev/null
	cmake --build --preset windows-x86 -j $(JOBS)
	cmake --install build/windows-x86 >/dev/null

# Builds every preset, runs every suite, prints each summary, and fails if any failed.
test: deps
	@scripts/run-tests.sh

test-host: host
	ctest --preset host -j $(JOBS)

test-host-asan: host-asan
	ctest --preset host-asan -j $(JOBS)

test-host-asan-x86: deps
	cmake --preset host-asan-x86 >/dev/null
	cmake --build --preset host-asan-x86 -j $(JOBS)
	ctest --preset host-asan-x86 -j $(JOBS)

test-windows: windows
	scripts/with-display.sh ctest --preset windows -j $(JOBS)

test-windows-x86: windows-x86
	scripts/with-display.sh ctest --preset windows-x86 -j $(JOBS)

# One zip and one MSI per bitness and SHA256SUMS in dist/, reproducibly, checked
# (scripts/check-dist.sh). Signed when TOLV_SIGN_CERT and TOLV_SIGN_KEY name PEM files.
dist:
	@scripts/dist.sh

# Builds and installs the Windows programs, then drives the real process
# through gwconsole in one X display: replies printed, demo-out/log-window.png saved.
demo:
	@scripts/demo.sh

# Every fuzz target for FUZZ_SECONDS each, one after the other, each on
# FUZZ_JOBS workers (default: every core; clang, ASan+UBSan).
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake --preset host-fuzz >/dev/null
	cmake --build --preset host-fuzz -j $(JOBS) --target fuzz_all
	fuzz/run-all.sh $(FUZZ_SECONDS)

# clang-tidy (.clang-tidy) over the product sources of the host tree; fails on any finding.
tidy: host
	@JOBS=$(JOBS) scripts/tidy.sh

# clang-format (.clang-format) over the lines changed against FORMAT_BASE
# (default: where HEAD left main); the rest of the tree is not looked at.
format-check: deps
	@scripts/format-check.sh

# Clang's source-based coverage of the host suites: lines and branches per folder.
coverage: deps
	@scripts/coverage.sh

# Runs every benchmark and rewrites the tables of docs/PERFORMANCE.md (about 17 minutes).
bench: deps
	@scripts/bench.sh

# The same pipeline in short rounds (under 5 minutes): its report goes to
# build/bench-results/PERFORMANCE-quick.md, docs/ is left alone.
bench-quick: deps
	@BENCH_QUICK=1 scripts/bench.sh

# The long load run under Wine: SOAK_COMMANDS mixed commands from one console
# (every reply checked, the process's memory read before and after).
SOAK_COMMANDS ?= 100000
# Registration and the run share one display, and so one wineserver.
soak: windows
	TOLV_RELIABILITY_COMMANDS=$(SOAK_COMMANDS) scripts/with-display.sh bash -c \
	  'agent/register-agent.sh build/windows/agent/TolvGatewayAgent.dll && \
	   scripts/wine-run.sh build/windows/tests/e2e_reliability/reliability_e2e_tests.exe \
	     --gtest_filter="ReliabilityLoad.*:ReliabilitySoak.*"'

clean:
	rm -rf build dist demo-out
