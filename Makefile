# The two commands of the README:
#   make run   installs what is missing, builds and starts tocka
#   make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test test-tsan bench fuzz clean

deps:
	@scripts/setup-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-tocka $(BUILD)/bin/tocka

# The tests run against one build, with AddressSanitizer and UndefinedBehaviorSanitizer: the
# unit and app tests, and the end-to-end tests driving that build of the app.
test: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOCKA_SANITIZE=ON -DTOCKA_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 600

# The unit and app tests once more with ThreadSanitizer, in their own build (not part of CI: it
# takes long). tests/tsan.supp names the reports inside uninstrumented system libraries.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOCKA_SANITIZE_THREAD=ON -DTOCKA_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target tocka_unit_tests tocka_app_tests tocka
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest -LE e2e --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@scripts/setup-deps bench
	@scripts/run-bench $(BUILD)

# Every libFuzzer target in fuzz/ for FUZZ_SECONDS seconds each (clang, ASan, UBSan); see fuzz/README.md.
FUZZ_SECONDS ?= 3600
fuzz:
	@scripts/setup-deps fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTOCKA_BUILD_FUZZ=ON -DTOCKA_BUILD_TESTS=OFF -DTOCKA_BUILD_BENCH=OFF
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build build-fuzz -j $(JOBS) --target fuzz

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
