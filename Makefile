# Quick start: `make demo` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
PACKAGE_DIR ?= build-package
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all setup programs build test test-build demo install package bench sanitize-test tsan-test fuzz clean

all: build

setup:
	@scripts/setup.sh

# The libraries, the plug-in and the host, without tests or benchmarks: what the demo and the
# installed tree need. A build folder configured for tests before keeps its settings.
programs:
	@scripts/setup.sh demo
	@test -f $(BUILD_DIR)/CMakeCache.txt || \
		cmake -S . -B $(BUILD_DIR) -DLUMENTA_TESTS=OFF -DLUMENTA_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumenta-host man-pages

# Everything, tests and benchmarks included.
build:
	@scripts/setup.sh test
	cmake -S . -B $(BUILD_DIR) -DLUMENTA_TESTS=ON -DLUMENTA_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The unit and end-to-end tests: what to run after every change.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L 'unit|e2e'

# The tests that build or package another tree (the installed tree used by a consumer, the
# Debian package, the sources as another project's subproject): after changing the build,
# the install rules or the package.
test-build: build
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) ctest --test-dir $(BUILD_DIR) --output-on-failure -L build

demo: programs
	$(BUILD_DIR)/bin/lumenta-host demo --out-dir demo-out

# Into PREFIX (default /usr/local), below DESTDIR when it is set.
install: programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package for /usr in PACKAGE_DIR, then its contents run from a scratch root.
package:
	@scripts/setup.sh package
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_INSTALL_PREFIX=/usr -DLUMENTA_TESTS=OFF -DLUMENTA_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	rm -f $(PACKAGE_DIR)/*.deb
	cd $(PACKAGE_DIR) && cpack -G DEB
	tests/package/deb_contents_test.sh $(PACKAGE_DIR)/*.deb $(PACKAGE_DIR)/package-test

# Release builds without and with the FMA instruction under build/, raw JSON results beside them.
bench:
	@scripts/setup.sh bench
	JOBS=$(JOBS) bench/run_benchmarks.sh

# The checking builds below compile their sources in batches (CMake's unity build): each batch
# compiles the JSON and test headers once instead of once a file, which takes about a third
# off their compile time. The plain build above compiles file by file, so a file that does not
# include what it uses still fails there.
CHECK_BUILD_FLAGS = -DCMAKE_UNITY_BUILD=ON -DLUMENTA_BENCHMARKS=OFF

# The unit and end-to-end tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test:
	@scripts/setup.sh sanitize
	cmake -S . -B $(SANITIZE_DIR) -DLUMENTA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CHECK_BUILD_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -L 'unit|e2e'

# The tests that run threads, built with ThreadSanitizer (pipelines run on several threads at
# once) at -O1, which it is made for and which compiles in two thirds of -O2's time; line
# tables only, which is all a report's stacks need.
tsan-test:
	@scripts/setup.sh sanitize
	cmake -S . -B $(TSAN_DIR) -DLUMENTA_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CHECK_BUILD_FLAGS) \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DLUMENTA_LINE_TABLES=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L threads

# Each fuzz target for FUZZ_SECONDS (its default and the other settings are in fuzz/run.sh),
# built at -O1 as libFuzzer recommends; fails on any finding.
fuzz:
	@scripts/setup.sh fuzz
	cmake -S . -B $(FUZZ_DIR) -DLUMENTA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CHECK_BUILD_FLAGS) \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DLUMENTA_LINE_TABLES=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	fuzz/run.sh $(FUZZ_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(PACKAGE_DIR) demo-out
