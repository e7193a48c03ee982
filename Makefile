BUILD_DIR ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
TSAN_BUILD_DIR ?= build-tsan
JOBS ?= $(shell nproc)
# WERROR=ON makes every warning of our own code stop the build (CI does so).
WERROR ?= OFF

.PHONY: all setup configure build run test test-sanitize test-tsan bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNIK_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/zarnik

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNIK_SANITIZE=ON -DZARNIK_WERROR=$(WERROR) > /dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The store, snapshot and save tests built with ThreadSanitizer, in a debug build so that the store's
# own checks run too. Qt's libraries are not instrumented: tests/sanitizer/tsan.supp names them alone.
# A store test forks children that only save until they are killed (die_after_fork=0 lets them).
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARNIK_TSAN=ON > /dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target model_tests
	cd $(TSAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
		TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/sanitizer/tsan.supp" \
		tests/model/model_tests --gtest_filter='Store*:SaveWorker*:AutoBackup*:RestoreTest.*'

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(TSAN_BUILD_DIR)
