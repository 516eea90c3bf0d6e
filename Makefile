# The two commands of the README. Each installs what it needs first.
#   make run    build the program and start it
#   make test   build everything and run every test (also under ASan + UBSan)

BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 30
JOBS       := $(shell nproc 2>/dev/null || echo 2)
XVFB       := xvfb-run -a -s '-screen 0 1024x768x24'

.PHONY: run test program headless plot bench screenshot fuzz clean

run: program
	./$(BUILD)/neurotank

program:
	@bash tools/install-deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEUROTANK_TESTS=OFF -DNEUROTANK_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target neurotank neurotank-headless

test:
	@bash tools/install-deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEUROTANK_TESTS=ON -DNEUROTANK_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEUROTANK_SANITIZE=ON -DNEUROTANK_TESTS=ON -DNEUROTANK_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -L unit -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -L unit -j $(JOBS)
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -L window
	$(MAKE) --no-print-directory fuzz

headless:
	@bash tools/install-deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEUROTANK_TESTS=OFF -DNEUROTANK_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target neurotank-headless

plot: headless
	@bash tools/install-deps.sh test
	bash tools/plot.sh

bench:
	@bash tools/install-deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEUROTANK_TESTS=OFF -DNEUROTANK_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target neurotank-bench neurotank-headless neurotank neurotank-windowbench
	./$(BUILD)/neurotank-bench
	./$(BUILD)/neurotank-headless --seed 1 --generations 20 --bench > /dev/null
	$(XVFB) ./$(BUILD)/neurotank-windowbench $(BUILD)/neurotank $(BUILD)/neurotank-headless 1 20

screenshot:
	@bash tools/install-deps.sh screenshot
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEUROTANK_TESTS=OFF -DNEUROTANK_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target neurotank neurotank-screenshot
	bash tools/screenshot.sh

# The tank loader under libFuzzer for FUZZ_SECONDS, from the kept inputs.
# What it finds goes to a temporary folder; a crash fails the target (keep
# the crashing input in tests/fuzz/regressions once it is fixed).
fuzz:
	@bash tools/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEUROTANK_FUZZ=ON -DNEUROTANK_TESTS=OFF -DNEUROTANK_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target neurotank-fuzz-tankfile
	bash tools/fuzz.sh $(FUZZ_BUILD)/neurotank-fuzz-tankfile $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
